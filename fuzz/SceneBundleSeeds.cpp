// Writes a few small, valid scene bundles into the folder given, as the fuzzer's starting corpus:
// between them they hold images of every kind of format (pixels, blocks, files), chunks stored as
// they are and through each codec, 16-bit indices, and audio clips of both kinds.

#include <stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/AudioDecoding.h"
#include "platform/audio/AudioSource.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Runtime.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"

namespace {

// Replaces whatever the file held. A stream that failed to open ignores the write and stays
// failed, so the one test after the write also catches a failed open.
void Save(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("could not write " + file.string());
}

// What stb's writers hand over, gathered.
void Append(void* out, void* data, int size) {
    // `out` is the context pointer handed to stb, here the vector that collects the file. stb may
    // call back several times for one image, so each piece goes at the end and never replaces what
    // came before.
    const auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(),
                                                    bytes, bytes + size);
}

// Returns `width * height * 4` bytes, row by row, with alpha always 255. Red and green step by 8
// per pixel, so they stay in a byte up to 32 pixels a side (31 * 8 = 248) and wrap beyond that.
std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8),
                                     static_cast<uint8_t>(x ^ y), 255});
    }
    return rgba;
}

// An image of `format` with a full mip chain of made-up blocks: the reader checks sizes, not
// what the blocks draw.
std::shared_ptr<Engine::TextureImage> BlockImage(const std::string& name,
                                                 Engine::TextureFormat format, int width,
                                                 int height) {
    std::vector<std::vector<uint8_t>> levels;
    // Each side halves, rounding down, and is held at 1 once it gets there. The loop has no
    // condition because the end is tested after the push, so the 1x1 level is included: 12x8 gives
    // 12x8, 6x4, 3x2 and 1x1.
    for (int w = width, h = height;; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        std::vector<uint8_t> level(Engine::TextureLevelBytes(format, w, h));
        // A pattern that repeats every seven bytes and peaks at 6 * 31 = 186, so the cast loses
        // nothing.
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = static_cast<uint8_t>(i % 7 * 31);
        levels.push_back(std::move(level));
        if (w == 1 && h == 1)
            break;
    }
    return Engine::TextureImage::FromOwnedLevels(name, format, width, height, std::move(levels));
}

// The image has a single level, whose bytes are a whole encoded file and not pixels. Every format
// but PNG is written as JPEG, so only those two may be passed.
std::shared_ptr<Engine::TextureImage> FileImage(const std::string& name,
                                                Engine::TextureFormat format) {
    const std::vector<uint8_t> rgba = Gradient(8, 8);
    std::vector<uint8_t> file;
    // The last argument differs between the two writers: PNG takes the bytes from one row to the
    // next (8 pixels of 4 bytes), JPEG takes a quality, here 90, and drops the alpha.
    if (format == Engine::TextureFormat::PNG)
        stbi_write_png_to_func(Append, &file, 8, 8, 4, rgba.data(), 8 * 4);
    else
        stbi_write_jpg_to_func(Append, &file, 8, 8, 4, rgba.data(), 90);
    return Engine::TextureImage::FromOwnedLevels(name, format, 8, 8, {std::move(file)});
}

// A wavy grid of `side` x `side` vertices with every per-vertex array: large enough for the
// meshoptimizer codecs to pay.
std::shared_ptr<Engine::Mesh> Grid(const std::string& name, int side) {
    using namespace Engine;
    std::vector<Vector3> vertices, normals;
    std::vector<Vector4> tangents;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            vertices.push_back(
                {static_cast<float>(x), std::sin(x * 0.3f) * 0.5f, static_cast<float>(z)});
            normals.push_back({0, 1, 0});
            tangents.push_back({1, 0, 0, 1});
            // Dividing by `side - 1` makes the last row and column land exactly on 1. It also
            // means `side` must be at least 2, since 1 would give 0 / 0.
            uv.push_back({x / float(side - 1), z / float(side - 1)});
            colors.push_back({1, x / float(side), 0.5f, 1});
            // The last column and row have no neighbour to form a cell with. A side of 24 gives
            // 576 vertices and 23 * 23 cells of six indices, 3174 in all, with every index small
            // enough for 16 bits.
            if (x + 1 < side && z + 1 < side) {
                const auto at = static_cast<uint32_t>(z * side + x);
                const auto side32 = static_cast<uint32_t>(side);
                // Two triangles share the cell's diagonal. With a side of 24 the first cell gives
                // 0, 24, 1 and 1, 24, 25; ignoring the wave, the cross product of their edges
                // points along +y, as the normals do.
                indices.insert(indices.end(),
                               {at, at + side32, at + 1, at + 1, at + side32, at + side32 + 1});
            }
        }
    }
    auto mesh = std::make_shared<Mesh>(name);
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetTangents(std::move(tangents));
    mesh->SetUv(std::move(uv));
    mesh->SetColors(std::move(colors));
    mesh->SetSubMeshes({std::move(indices)});
    // Bounds are derived from the vertices, so this comes after they are set.
    mesh->RecalculateBounds();
    return mesh;
}

// A 16-bit mono WAV file of a short square wave, written out by hand.
std::vector<uint8_t> SquareWav() {
    std::vector<uint8_t> wav;
    // Writes the low `bytes` bytes of the value, lowest first, as RIFF wants them: 8000 (0x1F40)
    // in four bytes becomes 40 1F 00 00.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // Copies exactly four characters without the terminator, which is why "fmt " carries its
    // trailing space.
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<uint8_t>(text[i]));
    };
    constexpr uint32_t kFrames = 64;
    tag("RIFF");
    // The RIFF size counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for
    // the data chunk's header, then two bytes a frame. With 64 frames that is 164, in a file of
    // 172 bytes.
    put(36 + 2 * kFrames, 4);
    tag("WAVE");
    tag("fmt ");
    // The length of the format fields that follow, up to the bits per sample.
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(8000, 4);
    // Bytes per second, which must agree with its neighbours: 8000 frames of 2 bytes. The next two
    // fields are the bytes per frame and the bits per sample.
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(2 * kFrames, 4);
    // The sign flips every 8 frames, so 64 frames hold four full periods of 16. Read as signed
    // 16-bit samples, 0x4000 is 16384 and 0xC000 is -16384.
    for (uint32_t frame = 0; frame < kFrames; ++frame)
        put(frame / 8 % 2 ? 0xC000u : 0x4000u, 2);
    return wav;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Made before the first scene object and, as a local of main, kept until the last bundle is
    // written.
    Engine::Runtime runtime(std::make_unique<Engine::DrivenClock>());
    using namespace Engine;

    Save(folder / "empty.unity3d", WriteSceneBundle({}));

    SceneObject* eye = SceneObject::Create("Eye");
    eye->SetTag("MainCamera");
    eye->AddComponent<Camera>()->SetFieldOfView(70);
    eye->AddComponent<Light>()->SetType(LightType::Point);
    Save(folder / "camera.unity3d", WriteSceneBundle({{"Assets/Scenes/Eye.unity", {eye}}}));

    // Both kinds of stored clip: a file as it came and samples.
    SceneObject* speaker = SceneObject::Create("Speaker");
    auto* hum = speaker->AddComponent<AudioSource>();
    hum->SetClip(DecodeAudioClipKeepingFile("hum", SquareWav(), AudioType::WAV));
    hum->SetLoop(true);
    // A child of the speaker, so it reaches the bundle through the one root listed for the scene.
    auto* click = SceneObject::Create("Click", speaker)->AddComponent<AudioSource>();
    // The four samples make two whole frames; a count that left a frame unfilled would not be a
    // valid clip.
    click->SetClip(AudioClip::FromSamples("click", 2, 1000, {0.5f, -0.5f, 0.25f, -0.25f}));
    click->SetSpatialBlend(1);
    Save(folder / "sound.unity3d", WriteSceneBundle({{"Assets/Scenes/Sound.unity", {speaker}}}));

    auto mesh = std::make_shared<Mesh>("Quad");
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh->SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    mesh->SetUv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Each inner list is a submesh of its own, so the quad is two one-triangle submeshes that meet
    // along the edge from 0 to 2.
    mesh->SetSubMeshes({{0, 1, 2}, {0, 2, 3}});
    mesh->RecalculateBounds();
    auto texture = std::make_shared<Texture2D>("Dot", 1, 1, std::vector<uint8_t>{1, 2, 3, 4});
    auto material = std::make_shared<Material>(Shader::Find("Standard"), "Paint");
    material->SetTexture("_MainTex", texture);
    material->SetTextureScale("_MainTex", {2, 2});
    material->SetFloat("_Glossiness", 0.5f);
    SceneObject* room = SceneObject::Create("Room");
    SceneObject* wall = SceneObject::Create("Wall", room);
    wall->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    // One entry for each of the quad's two submeshes, both naming the same material, so the bundle
    // has a shared reference to record.
    wall->AddComponent<MeshRenderer>()->SetSharedMaterials({material, material});
    SceneObject::Create("Hidden", wall)->SetActive(false);
    // The only bundle here with two scenes; the second reuses the camera object made earlier.
    Save(folder / "room.unity3d", WriteSceneBundle({{"Assets/Scenes/Room.unity", {room}},
                                                    {"Assets/Scenes/Eye.unity", {eye}}}));

    // Images of each kind, one of them sampled by two textures with samplers of their own, on a
    // grid whose arrays go through the codecs.
    SceneObject* gallery = SceneObject::Create("Gallery");
    // The sizes vary the block layouts: 13x7 is no multiple of the 6x6 ASTC block, so its top
    // level needs 3 by 2 blocks with the edge ones partly filled, and the BC chains run down to
    // levels smaller than one 4x4 block.
    std::vector<std::shared_ptr<TextureImage>> images = {
        TextureImage::FromOwnedLevels("Pixels", TextureFormat::RGBA8, 32, 16, {Gradient(32, 16)}),
        BlockImage("Blocks1", TextureFormat::BC1, 12, 8),
        BlockImage("Blocks3", TextureFormat::BC3, 16, 16),
        BlockImage("Astc", TextureFormat::ASTC6x6, 13, 7),
        FileImage("Png", TextureFormat::PNG),
        FileImage("Jpeg", TextureFormat::JPEG)};
    // Built once and shared by all six frames below.
    auto grid = Grid("Grid", 24);
    for (size_t i = 0; i < images.size(); ++i) {
        auto paint = std::make_shared<Material>(Shader::Find("Standard"), images[i]->Name());
        paint->SetTexture("_MainTex", std::make_shared<Texture2D>(images[i]->Name(), images[i]));
        // A new texture each time round, but always over the first image. That image thus serves
        // seven textures: its own main one and six details.
        auto detail = std::make_shared<Texture2D>(images[i]->Name() + " detail", images.front());
        // Wrap and filter are set on the detail texture alone; the main texture over the same
        // image keeps its defaults, so the two samplers differ.
        detail->SetWrapMode(TextureWrapMode::Mirror);
        detail->SetFilter(FilterMode::Point);
        paint->SetTexture("_DetailAlbedoMap", detail);
        SceneObject* frame = SceneObject::Create(images[i]->Name(), gallery);
        frame->AddComponent<MeshFilter>()->SetSharedMesh(grid);
        frame->AddComponent<MeshRenderer>()->SetSharedMaterials({paint});
    }
    Save(folder / "gallery.unity3d",
         WriteSceneBundle({{"Assets/Scenes/Gallery.unity", {gallery}}}));
    return 0;
}
