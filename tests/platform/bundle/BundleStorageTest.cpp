// How a bundle stores what it holds: each image once, chunks compressed where that pays, indices
// in 16 bits where they fit, and each decoded chunk in a buffer that goes with its asset.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BundleFile.h"
#include "FrameTest.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/SceneBundleFormat.h"
#include "platform/bundle/SceneBundleReader.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/bundle/internal/ChunkCodec.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneManager.h"
#include "platform/graphics/Renderer.h"
#include "support/Errors.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested #if is needed because a compiler without __has_feature could not parse the call in
// the same condition.
#define QUILLMERE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer through this macro. Should both branches apply, defining the name
// twice with the same value is allowed.
#define QUILLMERE_TEST_ASAN 1
#endif
#ifdef QUILLMERE_TEST_ASAN
// The sanitizer's allocator counts the heap itself (GCC ships no header declaring this).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace EngineTests {
namespace {

using Engine::SceneObject;
using Engine::TextureFormat;
using Engine::TextureImage;
using Engine::Vector2;
using Engine::Vector3;
using nlohmann::json;

// The bytes the heap holds for the program now, however the allocator is built.
size_t HeapBytesInUse() {
#ifdef QUILLMERE_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // glibc counts ordinary blocks in uordblks and blocks it maps separately in hblkhd. Large
    // buffers such as a 1 MiB texture may be of the second kind, so leaving it out could hide
    // their release.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Bytes that compress well but are not constant: the base steps by 7 every 64 bytes, with a small
// cycle of five on top. With seed 2, byte 0 is 14, byte 1 is 15 and byte 64 is 3 * 7 + 4 = 25.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i / 64 + seed) * 7 + i % 5);
    return bytes;
}

// Bytes that do not compress. The generator's sequence is fixed by the standard for a given seed,
// so each run sees the same data.
Bytes Noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// A full mip chain of `format` at that size, each level made by `fill`.
std::shared_ptr<TextureImage> Chain(const std::string& name, TextureFormat format, int width,
                                    int height, const std::function<Bytes(size_t)>& fill) {
    std::vector<Bytes> levels;
    // Both sides are halved, rounding down but not below 1, and the loop ends after the 1 x 1
    // level has been added. A 16 x 8 image gives 16x8, 8x4, 4x2, 2x1 and 1x1.
    for (int w = width, h = height;; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        levels.push_back(fill(Engine::TextureLevelBytes(format, w, h)));
        if (w == 1 && h == 1)
            break;
    }
    return TextureImage::FromOwnedLevels(name, format, width, height, std::move(levels));
}

// The write callback for stb_image_write, which may hand over a file in several pieces; each is
// added to the end of the Bytes passed as context.
void Append(void* out, void* data, int size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + size);
}

Bytes PngFile(int width, int height) {
    const Bytes rgba = Pattern(static_cast<size_t>(width) * height * 4, 3);
    Bytes file;
    stbi_write_png_to_func(Append, &file, width, height, 4, rgba.data(), width * 4);
    return file;
}

// JPEG loses detail, so a test can compare these file bytes but should not expect the pattern back
// from the decoded picture.
Bytes JpegFile(int width, int height) {
    const Bytes rgb = Pattern(static_cast<size_t>(width) * height * 3, 5);
    Bytes file;
    stbi_write_jpg_to_func(Append, &file, width, height, 3, rgb.data(), 90);
    return file;
}

// A strip of `count` vertices (a gentle wave, so its values are alike the way a model's are) and
// triangles over it that use the last vertex.
std::shared_ptr<Engine::Mesh> Strip(const std::string& name, size_t count) {
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    for (size_t i = 0; i < count; ++i) {
        // Integer division puts two vertices at each x: vertices 4 and 5 are both at x = 2, with z
        // = 0 and z = 1.
        const float x = static_cast<float>(i / 2);
        vertices.push_back({x, std::sin(x * 0.1f), static_cast<float>(i % 2)});
        normals.push_back({0, 1, 0});
        uv.push_back({x / 64.0f, static_cast<float>(i % 2)});
    }
    std::vector<uint32_t> indices;
    // Written as i + 2 < count so that a small count does not wrap below zero. This gives count -
    // 2 triangles.
    for (uint32_t i = 0; i + 2 < count; ++i)
        indices.insert(indices.end(), {i, i + 1, i + 2});
    const auto last = static_cast<uint32_t>(count - 1);
    // The last triangle starts with the highest index, so a test can find that index three places
    // from the end. With count = 3 it is {2, 0, 1}. The count has to be at least 3 for the three
    // corners to differ.
    indices.insert(indices.end(), {last, 0, last / 2});
    auto mesh = std::make_shared<Engine::Mesh>(name);
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUv(std::move(uv));
    mesh->SetSubMeshes({std::move(indices)});
    mesh->RecalculateBounds();
    return mesh;
}

template <class T>
std::span<const uint8_t> BytesOf(std::span<const T> values) {
    // A view, not a copy, so the values must outlive it. The template cannot deduce T from a
    // vector, so callers holding one wrap it in a span first.
    return {reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()};
}

class BundleStorageTest : public FrameTest {
  protected:
    // An object drawing `mesh` with one material whose slots sample the textures.
    static SceneObject* Showing(const std::string& name, std::shared_ptr<Engine::Mesh> mesh,
                                const std::vector<std::shared_ptr<Engine::Texture2D>>& textures) {
        auto material = std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), name);
        // Texture i goes to slot i, so at most four can be given. Tests find the first again under
        // "_MainTex" and the second under "_DetailAlbedoMap".
        const char* slots[] = {"_MainTex", "_DetailAlbedoMap", "_BumpMap", "_EmissionMap"};
        for (size_t i = 0; i < textures.size(); ++i)
            material->SetTexture(slots[i], textures[i]);
        SceneObject* object = SceneObject::Create(name);
        object->AddComponent<Engine::MeshFilter>()->SetSharedMesh(std::move(mesh));
        object->AddComponent<Engine::MeshRenderer>()->SetSharedMaterials({material});
        return object;
    }

    static Bytes Write(std::vector<SceneObject*> roots) {
        // Open loads the scene by the name "Stored", so the two must change together.
        return Engine::WriteSceneBundle({{"Assets/Scenes/Stored.unity", std::move(roots)}});
    }

    // The bundle loaded as the player loads it, and its scene opened.
    std::shared_ptr<Engine::AssetBundle> Open(const Bytes& bytes) {
        auto request =
            Engine::AssetBundle::LoadFromMemoryAsync(std::make_shared<const Bytes>(bytes));
        // Reading is spread over frames. The limit turns a read that does not finish into a failed
        // expectation rather than a hang.
        for (int frame = 0; frame < 100 && !request->IsDone(); ++frame)
            Frame();
        EXPECT_TRUE(request->IsDone());
        EXPECT_FALSE(request->Error()) << TestSupport::MessageOf(request->Error());
        // Comes after the read has finished, as the scene to open is in that bundle.
        auto operation = Engine::SceneManager::LoadSceneAsync("Stored");
        for (int frame = 0; frame < 100 && !operation->IsDone(); ++frame)
            Frame();
        // The expectations above do not stop the test, so callers check the returned bundle before
        // they use it.
        return request->GetAssetBundle();
    }

    static const Engine::Material& MaterialOf(const std::string& object) {
        for (auto* renderer : Engine::SceneManager::FindObjectsOfType<Engine::MeshRenderer>(true)) {
            if (renderer->Owner()->Name() == object)
                return *renderer->SharedMaterial();
        }
        throw std::logic_error("no renderer on " + object);
    }

    // Gives the reader's message, or a fixed sentence when the read succeeds, so a case that is
    // wrongly accepted shows up as a plain string mismatch. Exceptions of other types pass through
    // and fail the test.
    static std::string ReadError(const Bytes& bytes) {
        try {
            Engine::SceneBundleReader::Read(std::make_shared<const Bytes>(bytes));
        } catch (const Engine::FormatException& error) {
            return error.what();
        }
        return "read without an error";
    }
};

TEST_F(BundleStorageTest, AnImageSampledByTwoTexturesIsStoredOnceAndSharedAgain) {
    // The level's size serves as the seed, so the levels differ in content as well as in length
    // and a mix-up would show.
    auto stone = Chain("Stone", TextureFormat::RGBA8, 16, 8,
                       [](size_t size) { return Pattern(size, static_cast<uint32_t>(size)); });
    // Two textures over one image with different settings: the settings must stay with each
    // texture while the pixels are stored once. The second sets no filter or mip setting, so the
    // values expected for it further down are those a new texture has.
    auto plain = std::make_shared<Engine::Texture2D>("Stone", stone);
    plain->SetWrapMode(Engine::TextureWrapMode::Clamp);
    plain->SetFilter(Engine::FilterMode::Point);
    plain->SetMipMaps(false);
    auto tiled = std::make_shared<Engine::Texture2D>("Stone tiled", stone);
    tiled->SetWrapMode(Engine::TextureWrapMode::Mirror);
    const Bytes bytes = Write({Showing("Wall", Strip("Wall", 8), {plain, tiled})});

    const BundleFile file = BundleFile::Parse(bytes);
    ASSERT_EQ(file.table["images"].size(), 1u);
    EXPECT_EQ(file.table["images"][0]["format"], "rgba8");
    EXPECT_EQ(file.table["images"][0]["levels"].size(), 5u);
    ASSERT_EQ(file.table["textures"].size(), 2u);
    EXPECT_EQ(file.table["textures"][0]["image"], 0);
    EXPECT_EQ(file.table["textures"][1]["image"], 0);
    // Only the image's levels and the mesh's arrays have chunks, each its own.
    std::set<size_t> used;
    for (const json& level : file.table["images"][0]["levels"])
        used.insert(level.get<size_t>());
    const json& mesh = file.table["meshes"][0];
    for (const char* key : {"vertices", "normals", "uv"})
        used.insert(mesh[key].get<size_t>());
    used.insert(mesh["subMeshes"][0].get<size_t>());
    // Five levels, three vertex arrays and one index list make nine. A smaller set would mean that
    // two of them share a chunk.
    EXPECT_EQ(used.size(), 9u);
    // Equal to the chunks referred to, so the bundle holds none that nothing uses.
    EXPECT_EQ(file.table["chunks"].size(), 9u);

    auto bundle = Open(bytes);
    ASSERT_TRUE(bundle);
    const Engine::Material& material = MaterialOf("Wall");
    auto loadedPlain = material.GetTexture("_MainTex");
    auto loadedTiled = material.GetTexture("_DetailAlbedoMap");
    ASSERT_TRUE(loadedPlain && loadedTiled);
    // The same image object, not two images with equal bytes.
    EXPECT_EQ(loadedPlain->Image(), loadedTiled->Image());
    EXPECT_EQ(loadedPlain->Name(), "Stone");
    EXPECT_EQ(loadedTiled->Name(), "Stone tiled");
    EXPECT_EQ(loadedPlain->WrapMode(), Engine::TextureWrapMode::Clamp);
    EXPECT_EQ(loadedPlain->Filter(), Engine::FilterMode::Point);
    EXPECT_FALSE(loadedPlain->MipMaps());
    EXPECT_EQ(loadedTiled->WrapMode(), Engine::TextureWrapMode::Mirror);
    EXPECT_EQ(loadedTiled->Filter(), Engine::FilterMode::Trilinear);
    EXPECT_TRUE(loadedTiled->MipMaps());
    const TextureImage& image = *loadedPlain->Image();
    EXPECT_EQ(image.Name(), "Stone");
    EXPECT_EQ(image.Format(), TextureFormat::RGBA8);
    ASSERT_EQ(image.LevelCount(), stone->LevelCount());
    for (size_t i = 0; i < image.LevelCount(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        EXPECT_EQ(image.Level(i).width, stone->Level(i).width);
        EXPECT_EQ(image.Level(i).height, stone->Level(i).height);
        EXPECT_TRUE(std::ranges::equal(image.Level(i).bytes, stone->Level(i).bytes));
    }
    // Their bytes are there to be uploaded, then to go.
    EXPECT_FALSE(loadedPlain->IsReadable());
    EXPECT_FALSE(loadedTiled->IsReadable());
    auto* filter = Engine::SceneManager::FindObjectOfType<Engine::MeshFilter>();
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->SharedMesh()->IsReadable());
}

// One image of a format, as the writer stores it, and a change to its record.
struct LevelCase {
    // A case without an edit and with a null `expected` is a valid image that must read back
    // unchanged.
    const char* name;
    TextureFormat format;
    std::function<void(json& image, json& chunks)> edit;
    const char* expected;  // the end of the error, after "image 0 'Picture' "
};

std::vector<LevelCase> LevelCases() {
    // The inner lambda copies the width, as it is called long after this one has returned.
    auto width = [](int claimed) {
        return [claimed](json& image, json&) { image["width"] = claimed; };
    };
    // The sizes follow from whole blocks, rounded up. BC1 takes 8 bytes per 4 x 4 block: 17 x 6 is
    // 5 x 2 blocks, 80 bytes, while the 10 x 6 chunk has 3 x 2 blocks, 48 bytes. BC3 and ASTC take
    // 16 bytes per block, so ASTC 6x6 needs 3 x 1 blocks, 48 bytes, against 2 x 1, 32 bytes. RGBA8
    // takes 4 bytes per pixel: 17 * 6 * 4 = 408 against 240.
    return {
        // A 10 x 6 chain (10x6, 5x3, 2x1, 1x1) whose width is claimed as 17.
        {"rgba8 wider", TextureFormat::RGBA8, width(17),
         "level 0 is 17 x 6 rgba8 and needs 408 bytes, its chunk has 240"},
        {"bc1 wider", TextureFormat::BC1, width(17),
         "level 0 is 17 x 6 bc1 and needs 80 bytes, its chunk has 48"},
        {"bc3 wider", TextureFormat::BC3, width(17),
         "level 0 is 17 x 6 bc3 and needs 160 bytes, its chunk has 96"},
        {"astc4x4 wider", TextureFormat::ASTC4x4, width(17),
         "level 0 is 17 x 6 astc4x4 and needs 160 bytes, its chunk has 96"},
        {"astc6x6 wider", TextureFormat::ASTC6x6, width(17),
         "level 0 is 17 x 6 astc6x6 and needs 48 bytes, its chunk has 32"},
        {"astc8x8 wider", TextureFormat::ASTC8x8, width(17),
         "level 0 is 17 x 6 astc8x8 and needs 48 bytes, its chunk has 32"},
        {"bc1 level out of order", TextureFormat::BC1,
         [](json& image, json&) { std::swap(image["levels"][1], image["levels"][2]); },
         "level 1 is 5 x 3 bc1 and needs 16 bytes, its chunk has 8"},
        {"rgba8 level beyond the chain", TextureFormat::RGBA8,
         [](json& image, json&) { image["levels"].push_back(image["levels"][3]); },
         "has 5 levels, not 1 to 4 for rgba8 at 10 x 6"},
        {"bc3 without levels", TextureFormat::BC3,
         [](json& image, json&) { image["levels"] = json::array(); },
         "has 0 levels, not 1 to 4 for bc3 at 10 x 6"},
        {"unknown format", TextureFormat::BC1, [](json& image, json&) { image["format"] = "etc2"; },
         "has the unknown format 'etc2'"},
        // The encoded formats: one 8 x 8 file.
        {"png", TextureFormat::PNG, {}, nullptr},
        {"jpeg", TextureFormat::JPEG, {}, nullptr},
        {"png claimed as jpeg", TextureFormat::PNG,
         [](json& image, json&) { image["format"] = "jpeg"; },
         "is not a jpeg file (its signature is missing)"},
        {"jpeg claimed as png", TextureFormat::JPEG,
         [](json& image, json&) { image["format"] = "png"; },
         "is not a png file (its signature is missing)"},
        {"png of another size", TextureFormat::PNG, width(9), "is 9 x 8 but its PNG file is 8 x 8"},
        {"png with two levels", TextureFormat::PNG,
         [](json& image, json&) { image["levels"].push_back(image["levels"][0]); },
         "has 2 levels, not 1 to 1 for png at 8 x 8"},
        {"empty jpeg", TextureFormat::JPEG,
         [](json& image, json& chunks) {
             json& chunk = chunks[image["levels"][0].get<size_t>()];
             // Both sizes are set to zero so that they still agree; otherwise the chunk would be
             // refused for the mismatch and not for being an empty file.
             chunk["size"] = 0;
             chunk["rawSize"] = 0;
         },
         "level 0 is 8 x 8 jpeg and needs a file, its chunk has 0"},
    };
}

TEST_F(BundleStorageTest, EachFormatsLevelsMustHaveTheSizesOfItsBlocks) {
    for (const LevelCase& test : LevelCases()) {
        SCOPED_TRACE(test.name);
        std::shared_ptr<TextureImage> image;
        // PNG and JPEG images hold one whole file as their single level, so they are not made by
        // Chain.
        if (test.format == TextureFormat::PNG)
            image = TextureImage::FromOwnedLevels("Picture", test.format, 8, 8, {PngFile(8, 8)});
        else if (test.format == TextureFormat::JPEG)
            image = TextureImage::FromOwnedLevels("Picture", test.format, 8, 8, {JpegFile(8, 8)});
        else
            image =
                Chain("Picture", test.format, 10, 6, [](size_t size) { return Noise(size, 9); });
        auto texture = std::make_shared<Engine::Texture2D>("Picture", image);
        // Chunks are stored decoded here, so the sizes in the messages are the plain level sizes
        // and the edits need not deal with a codec.
        BundleFile file = BundleFile::Parse(Write({Showing("Frame", Strip("Frame", 4), {texture})}))
                              .Uncompressed();
        if (test.edit)
            test.edit(file.table["images"][0], file.table["chunks"]);
        const Bytes bytes = file.Assemble();
        // The valid cases are read in full and compared level by level, then skip the error check
        // below.
        if (!test.expected) {
            auto contents = Engine::SceneBundleReader::Read(std::make_shared<const Bytes>(bytes));
            ASSERT_EQ(contents->images.size(), 1u);
            const auto& read = contents->images[0];
            EXPECT_EQ(read.format, test.format);
            ASSERT_EQ(read.levels.size(), image->LevelCount());
            for (size_t i = 0; i < read.levels.size(); ++i) {
                EXPECT_EQ(read.levels[i].width, image->Level(i).width);
                EXPECT_TRUE(std::ranges::equal(read.levels[i].bytes, image->Level(i).bytes));
            }
            continue;
        }
        EXPECT_EQ(ReadError(bytes),
                  std::string("Invalid scene bundle: image 0 'Picture' ") + test.expected + ".");
    }
}

// What the writer chose for a chunk of each kind, and that it comes back as it went in.
struct CodecCase {
    const char* name;
    Bytes raw;
    Engine::ChunkContent content;
    size_t stride;
    std::string_view expected;  // the codec's name, or the start of it
};

TEST(ChunkCodec, EachKindOfChunkIsStoredTheSmallestWayThatPaysAndComesBackExactly) {
    const auto strip = Strip("Strip", 3000);
    std::vector<uint32_t> wide(strip->Indices(0).begin(), strip->Indices(0).end());
    // The strip has 3000 vertices, so its highest index, 2999, fits in 16 bits and nothing is lost
    // in narrowing.
    std::vector<uint16_t> narrow(wide.begin(), wide.end());
    // The strides are the element sizes: 12 bytes for three floats, 8 for two, and 2 or 4 for an
    // index. The 16 zero bytes would compress, but chunks start on multiples of 16, so a shorter
    // one would save no room.
    const std::vector<CodecCase> cases = {
        {"noise stays as it is", Noise(5000, 1), Engine::ChunkContent::Bytes, 0, "none"},
        {"a chunk of one alignment unit", Bytes(16, 0), Engine::ChunkContent::Bytes, 0, "none"},
        {"repeating bytes", Pattern(5000, 2), Engine::ChunkContent::Bytes, 0, "zstd"},
        {"positions", Bytes(BytesOf(strip->Vertices()).begin(), BytesOf(strip->Vertices()).end()),
         Engine::ChunkContent::VertexStream, 12, "meshopt-vertex"},
        {"texture coordinates", Bytes(BytesOf(strip->Uv()).begin(), BytesOf(strip->Uv()).end()),
         Engine::ChunkContent::VertexStream, 8, "meshopt-vertex"},
        {"noise as a vertex stream", Noise(4800, 3), Engine::ChunkContent::VertexStream, 16,
         "none"},
        {"16-bit indices",
         Bytes(BytesOf(std::span<const uint16_t>(narrow)).begin(),
               BytesOf(std::span<const uint16_t>(narrow)).end()),
         Engine::ChunkContent::Indices, 2, "meshopt-index"},
        {"32-bit indices",
         Bytes(BytesOf(std::span<const uint32_t>(wide)).begin(),
               BytesOf(std::span<const uint32_t>(wide)).end()),
         Engine::ChunkContent::Indices, 4, "meshopt-index"},
    };
    for (const CodecCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto encoded = Engine::EncodeChunk(test.raw, test.content, test.stride);
        // No result from EncodeChunk means that the bytes are stored as they are, which the table
        // calls "none".
        const std::string_view codec =
            Engine::ChunkCodecName(encoded ? encoded->codec : Engine::ChunkCodec::None);
        // Compares just the start of the name, so "meshopt-vertex" also accepts
        // "meshopt-vertex+zstd". The case does not depend on whether the second step paid.
        EXPECT_EQ(codec.substr(0, test.expected.size()), test.expected) << codec;
        if (!encoded)
            continue;
        // An encoding has to save at least a 32nd of the chunk: 5000 bytes may come out as 4844 at
        // most, as 5000 / 32 is 156.
        EXPECT_LE(encoded->bytes.size(), test.raw.size() - test.raw.size() / 32);
        // The buffer must have the exact decoded size before the call, since DecodeChunk fills it
        // and does not grow it.
        Bytes decoded(test.raw.size());
        EXPECT_EQ(Engine::DecodeChunk(encoded->codec, encoded->stride, encoded->bytes, decoded),
                  std::nullopt);
        EXPECT_EQ(decoded, test.raw);
    }
}

// Indices take 16 bits up to 65,536 vertices and 32 bits beyond, and read back as 32-bit values.
TEST_F(BundleStorageTest, IndicesAreStoredIn16BitsWhereTheyFit) {
    struct Case {
        size_t vertices;
        size_t indexSize;
    };
    // The highest index is one less than the vertex count. 65536 vertices reach index 65535, the
    // largest 16-bit value, and one vertex more needs 32 bits.
    for (const Case& test : {Case{3, 2}, Case{65536, 2}, Case{65537, 4}}) {
        SCOPED_TRACE(std::to_string(test.vertices) + " vertices");
        auto mesh = Strip("Strip", test.vertices);
        const Bytes bytes = Write({Showing("Strip", mesh, {})});
        const BundleFile file = BundleFile::Parse(bytes);
        const json& record = file.table["meshes"][0];
        EXPECT_EQ(record["indexSize"], test.indexSize);
        const size_t chunk = record["subMeshes"][0];
        EXPECT_EQ(file.table["chunks"][chunk]["rawSize"], mesh->IndexCount(0) * test.indexSize);
        const Bytes stored = file.DecodedChunk(chunk);
        ASSERT_EQ(stored.size(), mesh->IndexCount(0) * test.indexSize);
        // Starts at zero because just two bytes are copied in the 16-bit case; the upper half must
        // already be clear.
        uint32_t last = 0;
        // Strip's last triangle begins with the highest index, three indices from the end. With 3
        // vertices there are 6 indices in 12 bytes, so it is read at byte 6 and is 2.
        std::memcpy(&last, &stored[stored.size() - 3 * test.indexSize], test.indexSize);
        EXPECT_EQ(last, test.vertices - 1);  // the highest index fits its width

        auto contents = Engine::SceneBundleReader::Read(std::make_shared<const Bytes>(bytes));
        ASSERT_EQ(contents->meshes.size(), 1u);
        const auto& read = contents->meshes[0];
        ASSERT_EQ(read.subMeshes.size(), 1u);
        // The reader hands out 32-bit values whichever width was stored, so they compare directly
        // with the mesh's own.
        EXPECT_TRUE(std::ranges::equal(read.subMeshes[0].values, mesh->Indices(0)));
        EXPECT_TRUE(std::ranges::equal(BytesOf(read.vertices.values), BytesOf(mesh->Vertices())));
        EXPECT_TRUE(std::ranges::equal(BytesOf(read.uv.values), BytesOf(mesh->Uv())));
    }
}

TEST_F(BundleStorageTest, SixteenBitIndicesAreCheckedAgainstTheirVertices) {
    const Bytes good = Write({Showing("Strip", Strip("Strip", 300), {})});
    // The index is overwritten in place below, which needs the chunk's bytes as plain 16-bit
    // values.
    const BundleFile file = BundleFile::Parse(good).Uncompressed();
    const size_t chunk = file.table["meshes"][0]["subMeshes"][0];
    BundleFile pastTheEnd = file;
    // The 300 vertices are numbered 0 to 299, so this is the smallest index that is out of range.
    const uint16_t index = 300;
    std::memcpy(&pastTheEnd.data[file.table["chunks"][chunk]["offset"].get<size_t>()], &index, 2);
    EXPECT_EQ(ReadError(pastTheEnd.Assemble()),
              "Invalid scene bundle: mesh 0 'Strip' sub-mesh 0 has the triangle index 300, past "
              "its 300 vertices.");
    // Starts again from the intact file, so the bad index above does not reach this case.
    BundleFile odd = file;
    odd.table["meshes"][0]["indexSize"] = 3;
    EXPECT_EQ(ReadError(odd.Assemble()),
              "Invalid scene bundle: mesh 0 'Strip' indexSize is 3, not 2 or 4.");
}

TEST_F(BundleStorageTest, SixteenBitIndicesAreRefusedForMoreVerticesThanTheyReach) {
    const Bytes good = Write({Showing("Strip", Strip("Strip", 65537), {})});
    BundleFile file = BundleFile::Parse(good);
    // Changes the record alone and leaves the chunk holding 32-bit indices. The expected message
    // shows that the vertex count is what gets reported, not the chunk's size.
    file.table["meshes"][0]["indexSize"] = 2;
    EXPECT_EQ(ReadError(file.Assemble()),
              "Invalid scene bundle: mesh 0 'Strip' has 65537 vertices, too many for 16-bit "
              "indices.");
}

// A damage to one compressed chunk's record or bytes, and what the error says after the chunk's
// name.
struct ChunkDamage {
    const char* name;
    std::string codec;  // the kind of chunk damaged: the start of its codec's name
    // Gets the chunk's record and a copy of its stored bytes, and may change either. The copy must
    // keep its length, as it is written back over the original place.
    std::function<void(json& chunk, Bytes& stored)> apply;
    std::string expected;
};

TEST_F(BundleStorageTest, DamagedCompressedChunksAreRefusedNamingTheChunk) {
    // The scene has to offer a chunk of each kind the cases name: the smooth image for zstd, its
    // smallest levels for "none", and a strip long enough for both meshopt codecs.
    auto image =
        Chain("Smooth", TextureFormat::RGBA8, 64, 64, [](size_t size) { return Pattern(size, 4); });
    const Bytes good = Write({Showing("Strip", Strip("Strip", 2000),
                                      {std::make_shared<Engine::Texture2D>("Smooth", image)})});
    const BundleFile file = BundleFile::Parse(good);
    // Matches the start of the codec's name, so it finds a meshopt chunk with or without zstd on
    // top. That is why two of the expected messages stop before saying which step failed.
    auto first = [&](const std::string& codec) -> std::optional<size_t> {
        const json& chunks = file.table["chunks"];
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i]["codec"].get<std::string>().starts_with(codec))
                return i;
        }
        return std::nullopt;
    };
    const std::vector<ChunkDamage> damages = {
        {"zstd frame cut short", "zstd",
         [](json& c, Bytes&) { c["size"] = c["size"].get<size_t>() - 1; },
         "cannot be decoded: its zstd data is damaged"},
        {"zstd frame with a broken magic", "zstd", [](json&, Bytes& stored) { stored[0] ^= 0xff; },
         "cannot be decoded: its zstd data is damaged"},
        {"zstd frame smaller than its rawSize", "zstd",
         [](json& c, Bytes&) { c["rawSize"] = c["rawSize"].get<size_t>() + 1; },
         "cannot be decoded: its zstd frame holds"},
        {"meshopt vertices cut short", "meshopt-vertex",
         [](json& c, Bytes&) { c["size"] = c["size"].get<size_t>() - 8; },
         "cannot be decoded: its "},
        {"meshopt indices with half an index", "meshopt-index",
         [](json& c, Bytes&) { c["rawSize"] = c["rawSize"].get<size_t>() + 1; },
         "is not a whole number of 2-byte elements"},
        {"meshopt indices with one more index", "meshopt-index",
         [](json& c, Bytes&) {
             // Adds one whole element, so the size still divides by the stride and the damage gets
             // as far as the decoder, unlike the case above that adds a single byte.
             c["rawSize"] = c["rawSize"].get<size_t>() + c["stride"].get<size_t>();
         },
         "cannot be decoded: its "},
        {"vertex stride not a multiple of 4", "meshopt-vertex",
         [](json& c, Bytes&) { c["stride"] = 6; }, "stride 6 is not a multiple of 4 from 4 to 256"},
        {"index stride of 3 bytes", "meshopt-index", [](json& c, Bytes&) { c["stride"] = 3; },
         "stride 3 is not 2 or 4"},
        {"stride missing", "meshopt-index", [](json& c, Bytes&) { c.erase("stride"); },
         "has no \"stride\""},
        {"unknown codec", "zstd", [](json& c, Bytes&) { c["codec"] = "lz4"; },
         "codec is 'lz4', not one of none, zstd, meshopt-vertex, meshopt-vertex+zstd, "
         "meshopt-index, meshopt-index+zstd"},
        {"rawSize beyond what a chunk may hold", "zstd",
         [](json& c, Bytes&) { c["rawSize"] = uint64_t{1} << 31; },
         "rawSize is 2147483648, more than the 1073741824 a chunk may hold"},
        {"raw chunk whose rawSize is not its size", "none",
         [](json& c, Bytes&) { c["rawSize"] = c["size"].get<size_t>() + 16; },
         "is stored as it is, yet its rawSize"},
    };
    for (const ChunkDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::optional<size_t> chunk = first(damage.codec);
        ASSERT_TRUE(chunk) << "the bundle has no " << damage.codec << " chunk";
        // A fresh copy for each case, so the damages do not add up.
        BundleFile damaged = file;
        json& record = damaged.table["chunks"][*chunk];
        // Taken from the intact file, so it has the chunk's full length even when the case
        // shortens the size in the record.
        Bytes stored = file.StoredChunk(*chunk);
        damage.apply(record, stored);
        std::copy(stored.begin(), stored.end(),
                  damaged.data.begin() + record["offset"].get<std::ptrdiff_t>());
        const std::string error = ReadError(damaged.Assemble());
        // The space after the number matters: without it, chunk 1 would also match a message about
        // chunk 12.
        EXPECT_TRUE(
            error.starts_with("Invalid scene bundle: chunk " + std::to_string(*chunk) + " "))
            << error;
        EXPECT_NE(error.find(damage.expected), std::string::npos) << error;
    }
    // The same file put together without damage is read, so the errors above come from the edits
    // and not from taking the bundle apart.
    EXPECT_EQ(ReadError(file.Assemble()), "read without an error");
}

TEST_F(BundleStorageTest, ChunksThatWouldDecodeToMoreThanABundleMayHoldAreRefusedBeforeDecoding) {
    const Bytes good = Write({Showing("Strip", Strip("Strip", 40), {})});
    BundleFile file = BundleFile::Parse(good);
    json& chunks = file.table["chunks"];
    // The sum below counts on exactly four chunks, so the test stops here if the writer stores
    // another number.
    ASSERT_EQ(chunks.size(), 4u);  // positions, normals, uv and indices
    // Four chunks of the most a chunk may hold fill the budget; one byte more is refused.
    for (json& chunk : chunks) {
        // A chunk stored as it is must have equal sizes, so the codec is changed to one whose
        // decoded size may differ. The bytes no longer fit their records, yet the expected error
        // is about the total, which shows that the total is checked before any decoding.
        chunk["codec"] = "zstd";
        chunk["rawSize"] = Engine::kMaxChunkRawSize;
    }
    // The added chunk is empty but still gets an offset on a multiple of 16. Its claimed single
    // byte takes the total from 4 * 1073741824 = 4294967296 to one more.
    const size_t end = (file.data.size() + 15) / 16 * 16;
    file.data.resize(end, 0);
    chunks.push_back({{"offset", end}, {"size", 0}, {"codec", "zstd"}, {"rawSize", 1}});
    EXPECT_EQ(ReadError(file.Assemble()),
              "Invalid scene bundle: the chunks up to chunk " + std::to_string(chunks.size() - 1) +
                  " decode to 4294967297 bytes, more than the 4294967296 a bundle may decode to.");
}

// Each image's and mesh's decoded bytes are their own: one texture letting go of its image's
// bytes (as it does once the device holds a copy) frees them while another's stay.
TEST_F(BundleStorageTest, ATexturesBytesGoWhileAnothersStay) {
    auto first = TextureImage::FromOwnedLevels("First", TextureFormat::RGBA8, 512, 512,
                                               {Pattern(512 * 512 * 4, 1)});
    auto second = TextureImage::FromOwnedLevels("Second", TextureFormat::RGBA8, 512, 512,
                                                {Pattern(512 * 512 * 4, 2)});
    const Bytes bytes = Write({Showing("Strip", Strip("Strip", 8),
                                       {std::make_shared<Engine::Texture2D>("First", first),
                                        std::make_shared<Engine::Texture2D>("Second", second)})});
    const BundleFile file = BundleFile::Parse(bytes);
    // Both images must have gone through decoding, as it is the decoded bytes in a buffer of their
    // own whose release is measured below.
    for (const json& image : file.table["images"])
        ASSERT_EQ(file.table["chunks"][image["levels"][0].get<size_t>()]["codec"], "zstd");

    auto bundle = Open(bytes);
    ASSERT_TRUE(bundle);
    const Engine::Material& material = MaterialOf("Strip");
    // Holding the images here keeps the objects alive, so any drop in the heap comes from
    // ReleaseCpuData and not from an image being destroyed.
    const auto loadedFirst = material.GetTexture("_MainTex")->Image();
    const auto loadedSecond = material.GetTexture("_DetailAlbedoMap")->Image();
    ASSERT_EQ(loadedFirst->CpuBytes(), 512u * 512 * 4);

    // Nothing else may allocate or free between the two measurements, or the difference would no
    // longer be the image's alone.
    const size_t before = HeapBytesInUse();
    loadedFirst->ReleaseCpuData();
    const size_t after = HeapBytesInUse();
    // The sizes are unsigned, so had the heap grown, a plain difference would wrap to a huge
    // number and pass. With min it becomes 0 and fails. The freed amount must be at least 512 *
    // 512 * 4 = 1048576 bytes.
    EXPECT_GE(before - std::min(before, after), 512u * 512 * 4);
    EXPECT_FALSE(loadedFirst->HasCpuData());
    ASSERT_TRUE(loadedSecond->HasCpuData());
    // Compared with the original pixels, so a buffer shared with the first image and freed along
    // with it would not go unnoticed.
    EXPECT_TRUE(std::ranges::equal(loadedSecond->Level(0).bytes, second->Level(0).bytes));

    loadedSecond->ReleaseCpuData();
    // Measured from the level after the first release, so the second image has to free a full
    // buffer of its own.
    EXPECT_GE(after - std::min(after, HeapBytesInUse()), 512u * 512 * 4);
}

}  // namespace
}  // namespace EngineTests
