/*
 * Keeps device copies of meshes and images in two maps keyed by the asset's address, each entry
 * pairing a weak pointer with its GL objects. Get and Bind compare that pointer with the asset
 * they are handed and, on a mismatch, release the old copy and fill the entry again. An image the
 * device can sample goes up inside Bind; another passes through the decoder and is uploaded by
 * TakeDecoded during a later Sweep. The uploads and Release keep the two byte totals in step with
 * what the entries record.
 */
#include "platform/render/internal/GpuResourceCache.h"

#include <algorithm>

#include "platform/engine/Log.h"

namespace Engine {
namespace {

// GL_TEXTURE_MAX_ANISOTROPY and its limit: core in 4.6, an extension everywhere before.
constexpr GLenum kMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxAnisotropyLimit = 0x84FF;

// Leaves the new texture bound. The filters must be set: GL's default minifying filter wants
// mipmaps, and a texture with one level would be incomplete under it.
GLuint OnePixel(const uint8_t (&rgba)[4]) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return id;
}

GLint Wrap(TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Clamp:
            return GL_CLAMP_TO_EDGE;
        case TextureWrapMode::Mirror:
            return GL_MIRRORED_REPEAT;
        case TextureWrapMode::Repeat:
            break;
    }
    return GL_REPEAT;
}

// Leaves the buffer bound to `target`, which the callers rely on, and adds its size to `bytes`.
template <class T>
GLuint Buffer(GLenum target, std::span<const T> values, size_t& bytes) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(target, id);
    glBufferData(target, static_cast<GLsizeiptr>(values.size_bytes()), values.data(),
                 GL_STATIC_DRAW);
    bytes += values.size_bytes();
    return id;
}

// Halves each side per level, never below 1, as GL does: 4x2 with 3 levels is 32 + 8 + 4 = 44
// bytes.
size_t RgbaChainBytes(int width, int height, int levels) {
    size_t bytes = 0;
    for (int i = 0; i < levels; ++i) {
        bytes += TextureLevelBytes(TextureFormat::RGBA8, width, height);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return bytes;
}

}  // namespace

GpuResourceCache::GpuResourceCache(SceneTextures scenes)
    : _formats(DeviceTextureFormats::OfCurrentContext()) {
    if (scenes == SceneTextures::FitToBudget)
        _budget.emplace(_formats);
    const uint8_t white[4] = {255, 255, 255, 255};
    // The direction (0, 0, 1) packed into bytes: 128 unpacks to about 0 and 255 to 1.
    const uint8_t flat[4] = {128, 128, 255, 255};
    _white = OnePixel(white);
    _flatNormal = OnePixel(flat);
    // Without either extension the limit stays 0, which tells ApplySampling to leave anisotropy
    // alone.
    if (HasGlExtension("GL_ARB_texture_filter_anisotropic") ||
        HasGlExtension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(kMaxAnisotropyLimit, &_maxAnisotropy);
}

GpuResourceCache::~GpuResourceCache() {
    for (auto& [key, entry] : _meshes)
        Release(entry.gpu);
    for (auto& [key, entry] : _textures)
        Release(entry.gpu);
    glDeleteTextures(1, &_white);
    glDeleteTextures(1, &_flatNormal);
}

// Works on an entry that was never filled too, since GL ignores the name 0 and the byte count is
// 0. The reset keeps a second call from subtracting the same bytes again.
void GpuResourceCache::Release(GpuMesh& gpu) {
    glDeleteVertexArrays(1, &gpu.vertexArray);
    glDeleteBuffers(static_cast<GLsizei>(gpu.buffers.size()), gpu.buffers.data());
    _meshBytes -= gpu.bytes;
    gpu = {};
}

// The reset also clears the decode ticket, so a result still on its way for the old image finds no
// entry in TakeDecoded.
void GpuResourceCache::Release(GpuTexture& gpu) {
    glDeleteTextures(1, &gpu.id);
    _textureBytes -= gpu.bytes;
    gpu = {};
}

const GpuMesh& GpuResourceCache::Get(const std::shared_ptr<Mesh>& mesh) {
    auto& entry = _meshes[mesh.get()];
    // A new mesh at a freed mesh's address fails the first test, because the old weak pointer
    // locks to null. The vertex array test catches an entry just created by the lookup. The
    // reference returned stays good until Sweep erases the entry, as map nodes do not move.
    if (entry.asset.lock() != mesh || entry.gpu.version != mesh->Version() ||
        !entry.gpu.vertexArray) {
        Release(entry.gpu);
        entry.asset = mesh;
        Upload(*mesh, entry.gpu);
    }
    return entry.gpu;
}

void GpuResourceCache::Upload(Mesh& mesh, GpuMesh& gpu) {
    // Recorded even when there is nothing to upload. Together with the vertex array made below, it
    // keeps Get from coming back here, and warning again, on every call.
    gpu.version = mesh.Version();
    if (!mesh.HasCpuData() && mesh.VertexCount() > 0)
        Log::Warning("Mesh '" + mesh.Name() +
                     "' has no arrays left to upload (an earlier upload took them); it is not "
                     "drawn here");
    glGenVertexArrays(1, &gpu.vertexArray);
    glBindVertexArray(gpu.vertexArray);
    const size_t vertexCount = mesh.Vertices().size();
    // An array shorter or longer than the vertices is left out; the attribute then reads its
    // constant value (set once per context by the renderer).
    auto attribute = [&](GLuint location, GLint components, auto values) {
        if (values.empty() || values.size() != vertexCount)
            return false;
        // glVertexAttribPointer takes its data from whichever buffer is bound to GL_ARRAY_BUFFER
        // at that moment, so Buffer has to come right before it.
        gpu.buffers.push_back(Buffer(GL_ARRAY_BUFFER, values, gpu.bytes));
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
        return true;
    };
    attribute(0, 3, mesh.Vertices());
    attribute(1, 3, mesh.Normals());
    gpu.hasTangents = attribute(2, 4, mesh.Tangents());
    attribute(3, 2, mesh.Uv());

    std::vector<uint32_t> indices;
    for (size_t i = 0; i < mesh.SubMeshCount(); ++i) {
        std::span<const uint32_t> subMesh = mesh.Indices(i);
        const bool valid = std::all_of(subMesh.begin(), subMesh.end(),
                                       [&](uint32_t index) { return index < vertexCount; });
        // One bad index drops the whole sub-mesh, but its range is still pushed, so positions in
        // `subMeshes` keep matching the mesh's own sub-mesh numbers.
        if (!valid)
            Log::Warning("Mesh '" + mesh.Name() + "' sub-mesh " + std::to_string(i) +
                         " has an index past its vertices; it is not drawn");
        // The offset is taken before the indices are appended. Sub-meshes of 7, an invalid one and
        // 9 indices give offsets 0, 7, 7 and counts 6, 0, 9: the count is cut to whole triangles,
        // while the odd index still takes up room.
        gpu.subMeshes.push_back({static_cast<GLsizei>(indices.size()),
                                 valid ? static_cast<GLsizei>(subMesh.size() / 3 * 3) : 0});
        if (valid)
            indices.insert(indices.end(), subMesh.begin(), subMesh.end());
    }
    // The index buffer's binding belongs to the vertex array, so this must happen before the
    // vertex array is unbound.
    gpu.buffers.push_back(
        Buffer(GL_ELEMENT_ARRAY_BUFFER, std::span<const uint32_t>(indices), gpu.bytes));
    glBindVertexArray(0);
    _meshBytes += gpu.bytes;
    // Last, because the arrays are read up to the buffer uploads above.
    if (!mesh.IsReadable())
        mesh.ReleaseCpuData();
}

void GpuResourceCache::Bind(const std::shared_ptr<const Texture2D>& texture, int limit,
                            float anisotropy) {
    const std::shared_ptr<TextureImage>& image = texture->Image();
    auto& entry = _textures[image.get()];
    GpuTexture& gpu = entry.gpu;
    // Textures sharing an image share this entry, and the test does not look at the texture
    // itself. A failed or pending image keeps its `asset`, so it is not started again on each
    // bind.
    if (entry.asset.lock() != image) {
        Release(gpu);
        entry.asset = image;
        Start(image, texture->IsReadable(), gpu);
    }
    // Without a device copy there is no limit or sampling state to set; doing it here would change
    // the shared white texture instead.
    if (!gpu.id) {
        glBindTexture(GL_TEXTURE_2D, _white);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    ApplyLimit(*texture, limit, gpu);
    ApplySampling(*texture, anisotropy, gpu);
}

void GpuResourceCache::Start(const std::shared_ptr<TextureImage>& image, bool readable,
                             GpuTexture& gpu) {
    // Kept in the entry because a decoded image is uploaded in a later call, where the texture
    // that asked for it is no longer at hand.
    gpu.releaseCpu = !readable;
    if (!image->HasCpuData()) {
        Log::Warning("Image '" + image->Name() +
                     "' has no bytes left to upload (an earlier upload took them); it is drawn "
                     "white here");
        return;
    }
    if (!_formats.Samples(image->Format())) {
        // The image keeps its bytes for now; TakeDecoded releases them after the upload.
        gpu.decode = _decoder.Submit(image);
        return;
    }
    UploadStored(*image, gpu);
    if (gpu.releaseCpu)
        image->ReleaseCpuData();
}

void GpuResourceCache::UploadStored(const TextureImage& image, GpuTexture& gpu) {
    const int count = static_cast<int>(image.LevelCount());
    // At least the smallest level stays: with 10 levels and 2 skipped, levels 2 to 9 become the
    // device's 0 to 7; with 1 level and 2 skipped, that level goes up and ApplyLimit makes up the
    // difference.
    gpu.firstLevel = std::min(image.SkippedLevels(), count - 1);
    gpu.levels = count - gpu.firstLevel;
    gpu.width = image.Level(static_cast<size_t>(gpu.firstLevel)).width;
    gpu.height = image.Level(static_cast<size_t>(gpu.firstLevel)).height;
    gpu.rgba = image.Format() == TextureFormat::RGBA8;
    glGenTextures(1, &gpu.id);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum compressed = CompressedInternalFormat(image.Format());
    for (int i = 0; i < gpu.levels; ++i) {
        const TextureLevel& level = image.Level(static_cast<size_t>(gpu.firstLevel + i));
        if (gpu.rgba)
            glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, level.width, level.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, level.bytes.data());
        else
            glCompressedTexImage2D(GL_TEXTURE_2D, i, compressed, level.width, level.height, 0,
                                   static_cast<GLsizei>(level.bytes.size()), level.bytes.data());
        gpu.bytes += level.bytes.size();
    }
    // GL's default range runs to level 1000. With a shorter chain a mipmap filter would find the
    // texture incomplete, so the range ends at the last level uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, gpu.levels - 1);
    _textureBytes += gpu.bytes;
}

void GpuResourceCache::UploadRgba(const RgbaLevels& decoded, int skipped, GpuTexture& gpu) {
    const int count = static_cast<int>(decoded.levels.size());
    gpu.firstLevel = std::min(skipped, count - 1);
    gpu.levels = count - gpu.firstLevel;
    // The decoded sizes are those of the full image, so they are shifted down to the first level
    // kept: 1024 wide with 2 levels left out is 256.
    gpu.width = std::max(1, decoded.width >> gpu.firstLevel);
    gpu.height = std::max(1, decoded.height >> gpu.firstLevel);
    gpu.rgba = true;
    glGenTextures(1, &gpu.id);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int width = gpu.width, height = gpu.height;
    for (int i = 0; i < gpu.levels; ++i) {
        const std::vector<uint8_t>& level = decoded.levels[static_cast<size_t>(gpu.firstLevel + i)];
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     level.data());
        gpu.bytes += level.size();
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, gpu.levels - 1);
    _textureBytes += gpu.bytes;
}

void GpuResourceCache::ApplyLimit(const Texture2D& texture, int limit, GpuTexture& gpu) {
    // Both count from the full size: a limit of one on an image held from its second level on
    // draws that level.
    const int wanted = std::max({limit, texture.Image()->SkippedLevels(), 0}) - gpu.firstLevel;
    // Reached at most once per upload, since the new chain has more than one level. A lone
    // 1024x1024 level with a limit of 1 gets its chain here, and its 512x512 level becomes the
    // base below.
    if (gpu.levels == 1 && gpu.rgba && (texture.MipMaps() || wanted > 0) &&
        (gpu.width > 1 || gpu.height > 1)) {
        // Made from the single level (the base level is still 0) up to the range's end.
        gpu.levels = FullChainLength(gpu.width, gpu.height);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, gpu.levels - 1);
        glGenerateMipmap(GL_TEXTURE_2D);
        const size_t bytes = RgbaChainBytes(gpu.width, gpu.height, gpu.levels);
        // Adds just the growth, since the first level was counted when it was uploaded.
        _textureBytes += bytes - gpu.bytes;
        gpu.bytes = bytes;
    }
    // `wanted` is now counted in device levels. With a limit of 3 and 1 level left out, the base
    // is 2; a limit past the chain's end draws the smallest level.
    const int base = std::clamp(wanted, 0, gpu.levels - 1);
    if (base != gpu.baseLevel) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
        gpu.baseLevel = base;
    }
}

void GpuResourceCache::ApplySampling(const Texture2D& texture, float anisotropy, GpuTexture& gpu) {
    // Sampling state lives on the GL texture, so two textures sharing an image with different
    // settings set it anew each time they alternate.
    if (gpu.wrap == texture.WrapMode() && gpu.filter == texture.Filter() &&
        gpu.mipMaps == texture.MipMaps() && gpu.anisotropy == anisotropy)
        return;
    gpu.wrap = texture.WrapMode();
    gpu.filter = texture.Filter();
    gpu.mipMaps = texture.MipMaps();
    gpu.anisotropy = anisotropy;
    GLint minFilter = GL_NEAREST;
    if (gpu.filter == FilterMode::Point)
        minFilter = gpu.mipMaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    else if (gpu.filter == FilterMode::Bilinear)
        minFilter = gpu.mipMaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    else
        minFilter = gpu.mipMaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    gpu.filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Wrap(gpu.wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Wrap(gpu.wrap));
    // Point-filtered textures stay sharp: anisotropy would blend their texels.
    if (_maxAnisotropy > 0)
        glTexParameterf(
            GL_TEXTURE_2D, kMaxAnisotropy,
            gpu.filter == FilterMode::Point ? 1.0f : std::clamp(anisotropy, 1.0f, _maxAnisotropy));
}

void GpuResourceCache::BindWhite() {
    glBindTexture(GL_TEXTURE_2D, _white);
}

void GpuResourceCache::BindFlatNormal() {
    glBindTexture(GL_TEXTURE_2D, _flatNormal);
}

void GpuResourceCache::TakeDecoded() {
    std::vector<TextureDecodePool::Result> finished = _decoder.TakeFinished();
    if (finished.empty())
        return;
    // UploadRgba binds each texture it makes, so the caller's binding on the current unit is saved
    // here and put back at the end.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (TextureDecodePool::Result& result : finished) {
        const auto entry = std::find_if(_textures.begin(), _textures.end(), [&](const auto& e) {
            return e.second.gpu.decode == result.ticket;
        });
        if (entry == _textures.end())
            continue;  // its image went while it was decoded
        GpuTexture& gpu = entry->second.gpu;
        // Cleared before the checks below, so a failed decode no longer counts as under way. Its
        // id stays 0 and Bind goes on drawing it white.
        gpu.decode = 0;
        const std::shared_ptr<TextureImage> image = entry->second.asset.lock();
        if (!image)
            continue;
        if (!result.levels) {
            Log::Warning(result.error + " It is drawn white.");
            continue;
        }
        UploadRgba(*result.levels, image->SkippedLevels(), gpu);
        if (gpu.releaseCpu)
            image->ReleaseCpuData();
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void GpuResourceCache::Sweep() {
    // Done before the loops, so results for images already gone are dropped while their entries
    // still exist, and the entries are erased after.
    TakeDecoded();
    for (auto it = _meshes.begin(); it != _meshes.end();) {
        if (!it->second.asset.expired()) {
            ++it;
            continue;
        }
        Release(it->second.gpu);
        it = _meshes.erase(it);
    }
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (!it->second.asset.expired()) {
            ++it;
            continue;
        }
        Release(it->second.gpu);
        it = _textures.erase(it);
    }
}

}  // namespace Engine
