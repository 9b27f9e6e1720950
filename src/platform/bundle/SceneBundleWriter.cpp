/*
 * Turns live scenes into the bytes of one bundle: a header, a JSON table of contents and a data
 * section of aligned chunks. A walk down each root's tree writes objects and components as JSON
 * records and pulls in the assets they refer to. Records refer to one another by index into the
 * table's arrays, while bulk arrays become chunks appended to one shared buffer. Maps keyed by
 * asset address hand a repeated use the index of the first. The table is complete only after the
 * whole walk, so assembly comes last.
 */
#include "platform/bundle/SceneBundleWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <span>

#include "platform/audio/AudioSource.h"
#include "platform/bundle/ComponentTypes.h"
#include "platform/bundle/SceneBundleFormat.h"
#include "platform/bundle/internal/ChunkCodec.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"
#include "platform/graphics/Renderer.h"

namespace Engine {
namespace {

using nlohmann::json;

// Views the values as raw bytes without copying, so the array behind `values` must outlive the
// result. The bytes are T's layout in memory, which makes that layout part of what a bundle
// stores.
template <class T>
std::span<const uint8_t> BytesOf(std::span<const T> values) {
    static_assert(std::is_trivially_copyable_v<T>);
    return {reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()};
}

// Copies rather than casts, so `at` needs no alignment, only room for the four bytes.
void PutUint32(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);  // the host is little-endian (SceneBundleFormat.cpp)
}
void PutUint64(uint8_t* at, uint64_t value) {
    std::memcpy(at, &value, sizeof value);
}

// JSON for the values of the format; `what` names the value when it is not finite.
json Number(float value, const std::string& what) {
    // JSON has no NaN or infinity, and nlohmann would dump either as null without complaint, so
    // the write stops here instead.
    if (!std::isfinite(value))
        throw ArgumentException(what + " is not a finite number.", "scenes");
    return value;
}
// The array tells its numbers apart by position alone, so the order in which the Encode overloads
// list them is part of the format.
json Numbers(std::initializer_list<float> values, const std::string& what) {
    json array = json::array();
    for (float value : values)
        array.push_back(Number(value, what));
    return array;
}
json Encode(Vector2 v, const std::string& what) {
    return Numbers({v.x, v.y}, what);
}
json Encode(Vector3 v, const std::string& what) {
    return Numbers({v.x, v.y, v.z}, what);
}
// w comes last: the identity rotation is [0, 0, 0, 1].
json Encode(Quaternion q, const std::string& what) {
    return Numbers({q.x, q.y, q.z, q.w}, what);
}
json Encode(Color c, const std::string& what) {
    return Numbers({c.r, c.g, c.b, c.a}, what);
}

// Gives an object with a single key, the name of the value's type, so that the type travels with
// the value. `what` serves only the error messages.
json EncodeField(const FieldValue& value, const std::string& what) {
    json encoded = std::visit(
        [&](const auto& typed) -> json {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, float>) {
                return Number(typed, what);
            } else if constexpr (std::is_same_v<T, double>) {
                // Number takes a float and would round a double, so the check is repeated here at
                // full precision.
                if (!std::isfinite(typed))
                    throw ArgumentException(what + " is not a finite number.", "scenes");
                return typed;
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                                 std::is_same_v<T, std::string> || std::is_same_v<T, StringList>) {
                return typed;
            } else {
                // The remaining alternatives need an Encode overload; one added to FieldValue
                // without it fails to compile here.
                return Encode(typed, what);
            }
        },
        value);
    // The type name is looked up by the variant's index, so kBundleFieldTypes has to list its
    // names in the order of FieldValue's alternatives.
    return {{std::string(kBundleFieldTypes[value.index()]), std::move(encoded)}};
}

// Collects the fields a component declares, as the table of contents stores them.
class FieldWriter final : public FieldVisitor {
  public:
    explicit FieldWriter(std::string owner) : _owner(std::move(owner)) {}
    void Field(std::string_view name, FieldRef field) override { Put(name, ReadField(field)); }
    void Property(std::string_view name, const PropertyAccess& property) override {
        if (!property.set)
            return;  // a read-only property cannot be set when loading
        // Put runs inside the try along with the getter, so the handlers below see both a getter
        // that throws and a value that cannot be encoded.
        try {
            Put(name, property.get());
        } catch (const ArgumentException&) {
            // A value that is not finite must fail the whole write, so this handler stands before
            // the general one, which would turn it into a skipped property.
            throw;
        } catch (const std::exception& error) {
            Log::Warning("Skipped the property " + std::string(name) + " of " + _owner + ": " +
                         error.what());
        }
    }
    // Moves the fields out, so it is called once, after the component has visited them all.
    json Take() { return std::move(_fields); }

  private:
    void Put(std::string_view name, const FieldValue& value) {
        // Fields and properties share one object: a name that comes twice keeps the value put
        // last.
        _fields[std::string(name)] = EncodeField(value, _owner + " field " + std::string(name));
    }
    std::string _owner;
    json _fields = json::object();
};

// Holds the state of a single bundle. Write moves the collected sections out, so an instance
// serves one call; an exception midway leaves half-filled sections, which are dropped with the
// instance.
class BundleWriter {
  public:
    // Walks all scenes before building the table, because any object may still add chunks and
    // assets. Two scenes that use the same mesh share its record, since the sections and maps span
    // the whole call.
    std::vector<uint8_t> Write(const std::vector<BundleScene>& scenes) {
        json sceneList = json::array();
        for (const BundleScene& scene : scenes) {
            if (scene.path.empty())
                throw ArgumentException("A bundle scene needs a path.", "scenes");
            json roots = json::array();
            for (SceneObject* root : scene.roots) {
                if (!root)
                    throw ArgumentNullException("roots");
                // Roots count as level 1. Objects, unlike assets, are not looked up by address, so
                // one listed twice is written twice.
                roots.push_back(AddObject(*root, 1));
            }
            sceneList.push_back({{"path", scene.path}, {"roots", std::move(roots)}});
        }
        json toc = {{"chunks", std::move(_chunks)},       {"images", std::move(_images)},
                    {"textures", std::move(_textures)},   {"meshes", std::move(_meshes)},
                    {"materials", std::move(_materials)}, {"objects", std::move(_objects)},
                    {"scenes", std::move(sceneList)}};
        // Only bundles with sound have the section, so those without read as they always did.
        if (!_audioClips.empty())
            toc["audioClips"] = std::move(_audioClips);
        return Assemble(toc.dump());
    }

  private:
    // Lays out header, table, padding and data, in that order. The table goes in compressed only
    // when EncodeChunk finds that worthwhile, and a header flag tells which form was stored.
    std::vector<uint8_t> Assemble(const std::string& text) const {
        const auto* textBytes = reinterpret_cast<const uint8_t*>(text.data());
        // Bytes content lets EncodeChunk choose only between zstd and nothing, which is why a
        // single zstd flag is enough to describe the result.
        const std::optional<EncodedChunk> compressed =
            EncodeChunk({textBytes, text.size()}, ChunkContent::Bytes, 0);
        // `toc` only views `compressed` or `text`, so both must stay alive until the copy below.
        const std::span<const uint8_t> toc = compressed
                                                 ? std::span<const uint8_t>(compressed->bytes)
                                                 : std::span<const uint8_t>(textBytes, text.size());
        const size_t tocEnd = kSceneBundleHeaderSize + toc.size();
        // Chunk offsets are aligned within the data section, so the section itself has to start on
        // an aligned offset for the chunks to be aligned in the file.
        const size_t dataOffset = AlignUp(tocEnd);
        std::vector<uint8_t> bytes(dataOffset + _data.size(), 0);
        std::memcpy(bytes.data(), kSceneBundleMagic, sizeof kSceneBundleMagic);
        PutUint32(&bytes[8], kSceneBundleVersion);
        PutUint32(&bytes[12], compressed ? kSceneBundleTableZstd : 0);
        // This is the stored size, after any compression, and not the length of the JSON text.
        PutUint64(&bytes[16], toc.size());
        PutUint64(&bytes[24], dataOffset);
        PutUint64(&bytes[32], _data.size());
        std::memcpy(&bytes[kSceneBundleHeaderSize], toc.data(), toc.size());
        if (!_data.empty())
            std::memcpy(&bytes[dataOffset], _data.data(), _data.size());
        BundleChecksum checksum;
        // Covers everything after the header, padding included, so the table and data must be in
        // place first. The header's own fields are outside the sum, which can therefore be written
        // into it afterwards.
        checksum.Add(std::span(bytes).subspan(kSceneBundleHeaderSize));
        PutUint64(&bytes[40], checksum.Value());
        return bytes;
    }

    // Rounds up to the next multiple and leaves exact multiples alone: with a unit of 16, 20
    // becomes 32 and 32 stays 32.
    static size_t AlignUp(size_t offset) {
        return (offset + kSceneBundleChunkAlignment - 1) / kSceneBundleChunkAlignment *
               kSceneBundleChunkAlignment;
    }

    // A chunk of `raw`, stored in the smallest form that pays for its decoding.
    size_t AddChunk(std::span<const uint8_t> raw, ChunkContent content = ChunkContent::Bytes,
                    size_t stride = 0) {
        const std::optional<EncodedChunk> encoded = EncodeChunk(raw, content, stride);
        const std::span<const uint8_t> stored = encoded ? encoded->bytes : raw;
        // Offsets count from the start of the data section, whose place in the file is not known
        // until the table has its final size. The resize below fills the gap before the chunk with
        // zeros.
        const size_t offset = AlignUp(_data.size());
        _data.resize(offset + stored.size(), 0);
        // An empty chunk still gets a record, with size 0, but its offset may equal the buffer's
        // size, where there is no element to take the address of.
        if (!stored.empty())
            std::memcpy(&_data[offset], stored.data(), stored.size());
        json record = {{"offset", offset},
                       {"size", stored.size()},
                       {"codec", ChunkCodecName(encoded ? encoded->codec : ChunkCodec::None)},
                       {"rawSize", raw.size()}};
        // The stride is needed to undo the meshoptimizer codecs and means nothing to the others,
        // so only those records carry it.
        if (encoded && UsesStride(encoded->codec))
            record["stride"] = encoded->stride;
        _chunks.push_back(std::move(record));
        // This index is how meshes, images and clips refer to the chunk, so records must stay in
        // the order they were added.
        return _chunks.size() - 1;
    }

    // One attribute per vertex, each of T's size.
    template <class T>
    size_t AddVertexChunk(std::span<const T> values) {
        // The stride tells the encoder where one vertex ends and the next begins; a Vector3 of
        // three floats gives 12.
        return AddChunk(BytesOf(values), ChunkContent::VertexStream, sizeof(T));
    }

    // Triangle indices as `indexSize`-byte values.
    size_t AddIndexChunk(std::span<const uint32_t> indices, size_t indexSize) {
        if (indexSize == sizeof(uint32_t))
            return AddChunk(BytesOf(indices), ChunkContent::Indices, indexSize);
        // The cast drops the high bits, so the caller must have checked the range: 65539 would
        // turn into 3. The copy may die on return because AddChunk has put its bytes into _data by
        // then.
        const std::vector<uint16_t> narrow(indices.begin(), indices.end());
        return AddChunk(BytesOf(std::span(narrow)), ChunkContent::Indices, indexSize);
    }

    // Writes the object and then its subtree depth first, and returns the object's index. A root
    // with children A and B, where A has one child C, gets 0 for the root, 1 for A, 2 for C and 3
    // for B.
    size_t AddObject(const SceneObject& object, size_t depth) {
        // Checked before anything is added, which also bounds the recursion.
        if (depth > kMaxSceneBundleDepth)
            throw ArgumentException(object.Description() + " lies deeper than " +
                                        std::to_string(kMaxSceneBundleDepth) + " levels.",
                                    "scenes");
        const size_t index = _objects.size();
        // Holds the slot while the recursion appends the descendants. The finished record is
        // assigned by index later, since a reference into the array could dangle once it grows.
        _objects.push_back(nullptr);  // children come after their parent
        const std::string what = object.Description();
        const Transform& transform = object.GetTransform();
        json record = {{"name", object.Name()},
                       {"tag", object.Tag()},
                       {"active", object.ActiveSelf()},
                       {"position", Encode(transform.LocalPosition(), what + " position")},
                       {"rotation", Encode(transform.LocalRotation(), what + " rotation")},
                       {"scale", Encode(transform.LocalScale(), what + " scale")}};
        json components = json::array();
        for (const auto& component : object.Components()) {
            // The transform is already in the record as position, rotation and scale, and a
            // destroyed component is no longer part of the object.
            if (dynamic_cast<const Transform*>(component.get()) || component->IsDestroyed())
                continue;
            components.push_back(EncodeComponent(*component, what));
        }
        record["components"] = std::move(components);
        json children = json::array();
        for (size_t i = 0; i < object.ChildCount(); ++i)
            children.push_back(AddObject(*object.Child(i), depth + 1));
        record["children"] = std::move(children);
        _objects[index] = std::move(record);
        return index;
    }

    // The declared fields go in first; references to assets and a few built-in settings follow
    // under keys of their own. The casts are separate tests, so a component gains the keys of
    // every kind it matches.
    json EncodeComponent(Component& component, const std::string& owner) {
        const std::string type = ComponentTypes::NameOf(component);
        // Without a registered name the record could not say which type to create, so the write
        // fails rather than lose the component.
        if (type.empty())
            throw ArgumentException("The component " + FullTypeName(typeid(component)) + " of " +
                                        owner + " has no type registered with ComponentTypes.",
                                    "scenes");
        FieldWriter fields(type + " of " + owner);
        component.VisitOwnFields(fields);
        json record = {{"type", type}, {"fields", fields.Take()}};
        if (const auto* behaviour = dynamic_cast<const Behaviour*>(&component))
            record["enabled"] = behaviour->Enabled();
        if (const auto* source = dynamic_cast<const AudioSource*>(&component)) {
            // No clip leaves the key out, and the same holds for a mesh filter without a mesh.
            if (source->Clip())
                record["clip"] = AddAudioClip(*source->Clip(), owner);
        }
        if (const auto* filter = dynamic_cast<const MeshFilter*>(&component)) {
            if (filter->SharedMesh())
                record["mesh"] = AddMesh(*filter->SharedMesh(), owner);
        }
        if (const auto* renderer = dynamic_cast<const MeshRenderer*>(&component)) {
            json materials = json::array();
            for (const auto& material : renderer->SharedMaterials()) {
                // Unlike a missing clip or mesh, an empty slot is refused: leaving it out would
                // shift the later materials onto other slots.
                if (!material)
                    throw ArgumentException(owner + " has a renderer with an empty material slot.",
                                            "scenes");
                materials.push_back(AddMaterial(*material, owner));
            }
            record["materials"] = std::move(materials);
            record["castShadows"] = renderer->CastShadows();
        }
        return record;
    }

    // Validates and stores the mesh on first use; later uses return at the lookup. `owner` is thus
    // the first user found and appears only in messages.
    size_t AddMesh(const Mesh& mesh, const std::string& owner) {
        if (auto known = _meshIndex.find(&mesh); known != _meshIndex.end())
            return known->second;
        const std::string what = "the mesh '" + mesh.Name() + "' of " + owner;
        // A mesh without vertices passes, as it has no arrays to lose, and is written as an empty
        // one.
        if (!mesh.HasCpuData() && mesh.VertexCount() > 0)
            throw ArgumentException(what +
                                        " let go of its arrays once on the device; a bundle "
                                        "needs a mesh that keeps them.",
                                    "scenes");
        const size_t vertexCount = mesh.Vertices().size();
        json record = {{"name", mesh.Name()}, {"vertices", AddVertexChunk(mesh.Vertices())}};
        // Leaves the key out for an attribute the mesh lacks. One that is present must match the
        // vertex count, as the streams are paired by position: 24 vertices with 20 normals is an
        // error.
        auto optional = [&](const char* key, auto values) {
            if (values.empty())
                return;
            if (values.size() != vertexCount)
                throw ArgumentException(
                    std::string(key) + " of " + what + " are not one per vertex.", "scenes");
            record[key] = AddVertexChunk(values);
        };
        optional("normals", mesh.Normals());
        optional("tangents", mesh.Tangents());
        optional("uv", mesh.Uv());
        optional("colors", mesh.Colors());
        // Small meshes, the most by far, take half the index bytes.
        const size_t indexSize = vertexCount <= kMaxShortIndexVertices ? 2 : 4;
        record["indexSize"] = indexSize;
        json subMeshes = json::array();
        for (size_t i = 0; i < mesh.SubMeshCount(); ++i) {
            // Narrowing would hide an index past the vertices behind one that fits.
            const std::span<const uint32_t> indices = mesh.Indices(i);
            // With 24 vertices the highest valid index is 23. A mesh with no vertices rejects any
            // index at all.
            if (std::ranges::any_of(indices, [&](uint32_t index) { return index >= vertexCount; }))
                throw ArgumentException("Sub-mesh " + std::to_string(i) + " of " + what +
                                            " has a triangle index past its " +
                                            std::to_string(vertexCount) + " vertices.",
                                        "scenes");
            subMeshes.push_back(AddIndexChunk(indices, indexSize));
        }
        record["subMeshes"] = std::move(subMeshes);
        const Bounds& bounds = mesh.GetBounds();
        record["bounds"] = {{"center", Encode(bounds.center, what + " bounds")},
                            {"extents", Encode(bounds.extents, what + " bounds")}};
        // Added only now, when its chunks exist and its checks have passed, so a mesh in the map
        // always has a complete record.
        _meshes.push_back(std::move(record));
        return _meshIndex[&mesh] = _meshes.size() - 1;
    }

    size_t AddMaterial(const Material& material, const std::string& owner) {
        if (auto known = _materialIndex.find(&material); known != _materialIndex.end())
            return known->second;
        const std::string what = "the material '" + material.Name() + "' of " + owner;
        json colors = json::object();
        for (const auto& [name, color] : material.Colors())
            colors[name] = Encode(color, what + " " + name);
        json floats = json::object();
        for (const auto& [name, value] : material.Floats())
            floats[name] = Number(value, what + " " + name);
        json textures = json::object();
        for (const auto& [name, slot] : material.Textures()) {
            // A slot without a texture is kept with null in its place, so that its name, scale and
            // offset are not lost.
            textures[name] = {
                {"texture", slot.texture ? json(AddTexture(*slot.texture)) : json(nullptr)},
                {"scale", Encode(slot.scale, what + " " + name + " scale")},
                {"offset", Encode(slot.offset, what + " " + name + " offset")}};
        }
        const auto& shader = material.GetShader();
        // A material without a shader is written with an empty shader name instead of failing.
        _materials.push_back({{"name", material.Name()},
                              {"shader", shader ? shader->Name() : std::string()},
                              {"colors", std::move(colors)},
                              {"floats", std::move(floats)},
                              {"textures", std::move(textures)}});
        return _materialIndex[&material] = _materials.size() - 1;
    }

    // The sampling settings belong to the texture and the pixels to the image, so two textures
    // that filter one image differently add two records here but a single image.
    size_t AddTexture(const Texture2D& texture) {
        if (auto known = _textureIndex.find(&texture); known != _textureIndex.end())
            return known->second;
        _textures.push_back({{"name", texture.Name()},
                             {"image", AddImage(*texture.Image(), texture.Name())},
                             {"wrap", static_cast<int>(texture.WrapMode())},
                             {"filter", static_cast<int>(texture.Filter())},
                             {"mipmaps", texture.MipMaps()}});
        return _textureIndex[&texture] = _textures.size() - 1;
    }

    // Each clip once, as the file it was decoded from when it kept it, else as its samples.
    size_t AddAudioClip(const AudioClip& clip, const std::string& owner) {
        if (auto known = _audioClipIndex.find(&clip); known != _audioClipIndex.end())
            return known->second;
        json record = {{"name", clip.Name()}};
        // The file's bytes go in unchanged, with its type as the encoding. Channels and frequency
        // are recorded only for bare samples, which have no file header to carry them.
        if (const auto& file = clip.EncodedFile()) {
            record["encoding"] = std::string(AudioTypeName(file->type));
            record["data"] = AddChunk(file->bytes);
        } else {
            const std::span<const float> samples = clip.Samples();
            // The samples bypass Number, since they are stored as bytes and not as JSON, so they
            // need their own check.
            if (!std::all_of(samples.begin(), samples.end(),
                             [](float s) { return std::isfinite(s); }))
                throw ArgumentException("The audio clip '" + clip.Name() + "' of " + owner +
                                            " holds a sample that is not finite.",
                                        "scenes");
            record["encoding"] = std::string(kPcmAudioEncoding);
            record["channels"] = clip.Channels();
            record["frequency"] = clip.Frequency();
            record["data"] = AddChunk(BytesOf(clip.Samples()));
        }
        _audioClips.push_back(std::move(record));
        return _audioClipIndex[&clip] = _audioClips.size() - 1;
    }

    // Each image once, however many textures sample it.
    size_t AddImage(const TextureImage& image, const std::string& texture) {
        if (auto known = _imageIndex.find(&image); known != _imageIndex.end())
            return known->second;
        if (!image.HasCpuData())
            throw ArgumentException("The image '" + image.Name() + "' of the texture '" + texture +
                                        "' let go of its bytes once on the device; a bundle "
                                        "needs an image that keeps them.",
                                    "scenes");
        // Each level is a chunk of its own, so the position in this list is the level's number.
        json levels = json::array();
        for (size_t i = 0; i < image.LevelCount(); ++i)
            levels.push_back(AddChunk(image.Level(i).bytes));
        _images.push_back({{"name", image.Name()},
                           {"format", TextureFormatName(image.Format())},
                           {"width", image.Width()},
                           {"height", image.Height()},
                           {"levels", std::move(levels)}});
        return _imageIndex[&image] = _images.size() - 1;
    }

    std::vector<uint8_t> _data;
    json _chunks = json::array();
    json _images = json::array();
    json _textures = json::array();
    json _meshes = json::array();
    json _materials = json::array();
    json _objects = json::array();
    // Keyed by address, so the assets must stay alive during the whole write, and two equal but
    // separate meshes are stored twice.
    std::map<const Mesh*, size_t> _meshIndex;
    std::map<const Material*, size_t> _materialIndex;
    std::map<const Texture2D*, size_t> _textureIndex;
    std::map<const TextureImage*, size_t> _imageIndex;
    json _audioClips = json::array();
    std::map<const AudioClip*, size_t> _audioClipIndex;
};

}  // namespace

// A fresh writer for each call keeps indices and chunks of one bundle out of the next.
std::vector<uint8_t> WriteSceneBundle(const std::vector<BundleScene>& scenes) {
    return BundleWriter().Write(scenes);
}

}  // namespace Engine
