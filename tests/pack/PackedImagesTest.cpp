// A model's images as the import stores them and its bundle holds them: one image for every
// texture that samples it, in the format asked for, or the model's own file byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <nlohmann/json.hpp>

#include "GltfImporter.h"
#include "platform/bundle/SceneBundleReader.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Texture2D.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"

namespace {

using Engine::TextureFormat;
using nlohmann::json;
using Quillmere::Pack::ImportGltf;
using Quillmere::Pack::ImportOptions;
using Quillmere::Pack::TextureChoice;
using Quillmere::Pack::TextureEncoding;

// Reads the file unformatted, so bytes that look like white space are kept. A file that cannot be
// opened gives an empty vector, not an error.
std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels of `channels` bytes each, top row first as image files hold them: flat, or noise that
// no file compresses.
std::vector<uint8_t> Pixels(int width, int height, int channels, bool noisy) {
    // The generator's seed is fixed, so the noise is the same in every run and the file sizes made
    // from it do not drift.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels), 180);
    std::mt19937 random(7);
    // Noise replaces all the bytes, alpha included. Flat pixels keep 180 in their colours, and
    // with four channels the alpha bytes, each the fourth of its pixel, are set apart: bytes 3 and
    // 7 become 10 and the later ones 255. With three channels no byte is alpha and all stay 180.
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (noisy)
            pixels[i] = uint8_t(random());
        else if (channels == 4 && i % 4 == 3)
            pixels[i] = i < 8 ? 10 : 255;  // the first pixel translucent
    }
    return pixels;
}

// The rows are packed without gaps, so the stride is the width times the channels. A failed
// assertion leaves this helper only: the test is marked as failed but goes on.
void WritePng(const std::filesystem::path& file, int width, int height, int channels,
              bool noisy = false) {
    const auto pixels = Pixels(width, height, channels, noisy);
    ASSERT_TRUE(
        stbi_write_png(file.c_str(), width, height, channels, pixels.data(), width * channels));
}

// JPEG has no alpha, so the pixels always have three channels.
void WriteJpeg(const std::filesystem::path& file, int width, int height) {
    const auto pixels = Pixels(width, height, 3, false);
    ASSERT_TRUE(stbi_write_jpg(file.c_str(), width, height, 3, pixels.data(), 90));
}

// A triangle with texture coordinates whose one material samples, by slot: the base colour
// (texture 0) and normal map (texture 1) the same image with other wrap modes, the emission
// (texture 2) a second image entry naming the same file, the occlusion (texture 3) another file.
std::filesystem::path WriteModel(const std::filesystem::path& folder, const std::string& sharedFile,
                                 const std::string& otherFile) {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    // The positions take the first 36 bytes and the coordinates the next 24. The two buffer views
    // below are cut at the same place.
    std::vector<char> buffer(sizeof positions + sizeof uv);
    std::memcpy(buffer.data(), positions, sizeof positions);
    std::memcpy(buffer.data() + sizeof positions, uv, sizeof uv);
    // The buffer is a file beside the model, not embedded. The temporary stream closes with the
    // statement, so the file is complete before an import reads it.
    std::ofstream(folder / "model.bin", std::ios::binary).write(buffer.data(), buffer.size());
    // Textures 0 and 1 share an image entry but not a sampler: the first sampler repeats, the
    // second clamps and sets a magnifying filter of its own. Textures 2 and 3 name no sampler and
    // take the defaults. The image URIs are relative to the model's folder, so the caller must
    // have written those files there before importing.
    const json model = {
        {"asset", {{"version", "2.0"}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes",
         {{{"primitives",
            {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"material", 0}}}}}}},
        {"materials",
         {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
           {"normalTexture", {{"index", 1}}},
           {"emissiveTexture", {{"index", 2}}},
           {"occlusionTexture", {{"index", 3}}}}}},
        {"textures",
         {{{"source", 0}, {"sampler", 0}},
          {{"source", 0}, {"sampler", 1}},
          {{"source", 1}},
          {{"source", 2}}}},
        {"samplers", {{{"wrapS", 10497}}, {{"wrapS", 33071}, {"magFilter", 9728}}}},
        {"images", {{{"uri", sharedFile}}, {{"uri", sharedFile}}, {{"uri", otherFile}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 3},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {1, 1, 0}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC2"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", sizeof positions}},
          {{"buffer", 0}, {"byteOffset", sizeof positions}, {"byteLength", sizeof uv}}}},
        {"buffers", {{{"byteLength", buffer.size()}, {"uri", "model.bin"}}}},
    };
    const auto file = folder / "model.gltf";
    std::ofstream(file) << model.dump();
    return file;
}

// Holds one imported model at a time. Import fills the scene, Slot and the tests read from it, and
// Clear empties it again, so an image taken from the scene should not be used after the next
// Import.
class PackedImagesTest : public testing::Test {
  protected:
    // The material's texture in a slot.
    std::shared_ptr<const Engine::Texture2D> Slot(const char* slot) const {
        // The model has one node with one mesh, so the first renderer is the one wanted. If the
        // import made none, at() throws instead of reading past the end.
        const auto renderers = scene.container->GetComponentsInChildren<Engine::MeshRenderer>(true);
        return renderers.at(0)->SharedMaterial()->GetTexture(slot);
    }

    // The model imported again, in place of the last.
    void Import(const std::filesystem::path& file, TextureChoice choice) {
        // The old model's objects are destroyed while the scene still lists them; once it is
        // overwritten, their roots could no longer be found through it.
        Clear();
        ImportOptions options;
        options.textures = choice;
        scene = ImportGltf(file, options);
    }

    void Clear() {
        // Empty entries among the roots are skipped. The scene is then reset, so a second call,
        // such as TearDown's after a test that cleared already, finds nothing to destroy twice.
        for (auto* root : scene.Roots()) {
            if (root)
                Engine::Destroy(root);
        }
        scene = {};
    }

    // This runs before the fixture's members are destroyed, so the engine is still there when the
    // objects are handed to Destroy.
    void TearDown() override { Clear(); }

    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder folder;
    Quillmere::Pack::ImportedScene scene;
};

// Sharing must not depend on the encoding, so the same model goes through all four. The image
// files are written once, and the model file again for each round.
TEST_F(PackedImagesTest, TexturesOfOneFileShareOneImageWithTheirOwnSampling) {
    WritePng(folder / "shared.png", 8, 4, 3);
    WriteJpeg(folder / "other.jpg", 4, 4);
    for (const TextureEncoding encoding : {TextureEncoding::Rgba, TextureEncoding::Bc,
                                           TextureEncoding::Astc, TextureEncoding::Source}) {
        SCOPED_TRACE(std::string(Quillmere::Pack::TextureEncodingName(encoding)));
        Import(WriteModel(folder.Path(), "shared.png", "other.jpg"), {encoding, false});
        const auto base = Slot("_MainTex"), normal = Slot("_BumpMap"),
                   emission = Slot("_EmissionMap"), occlusion = Slot("_OcclusionMap");
        // The four are checked before use, because the lines below follow the pointers.
        ASSERT_TRUE(base && normal && emission && occlusion);
        // These compare which image object is held, not its pixels: two equal copies would fail.
        // The normal map shares the image entry, while the emission has its own entry with the
        // same file, so that the second line shows sharing by file.
        EXPECT_EQ(base->Image(), normal->Image());
        EXPECT_EQ(base->Image(), emission->Image());
        EXPECT_NE(base->Image(), occlusion->Image());
        // The base colour and the normal map hold the same image, so the different wrap modes and
        // filters must be kept by the texture and not by the image.
        EXPECT_EQ(base->WrapMode(), Engine::TextureWrapMode::Repeat);
        EXPECT_EQ(normal->WrapMode(), Engine::TextureWrapMode::Clamp);
        // The base colour's sampler sets no filter and gets trilinear; the normal map's asks for
        // the nearest texel and gets Point.
        EXPECT_EQ(base->Filter(), Engine::FilterMode::Trilinear);
        EXPECT_EQ(normal->Filter(), Engine::FilterMode::Point);
        // Three image entries come down to two images, as two entries name one file. They are
        // listed in the order the model first names them.
        ASSERT_EQ(scene.images.size(), 2u);
        EXPECT_EQ(scene.images[0].name, "shared.png");
        EXPECT_EQ(scene.images[1].name, "other.jpg");
    }
}

// In the block-compressed case alpha decides the format: an opaque image takes BC1 and a
// translucent one BC3. The choice is made for each image alone, since the JPEG stays BC1 beside a
// translucent PNG.
TEST_F(PackedImagesTest, EachEncodingStoresItsFormatsWithTheirLevels) {
    const struct {
        const char* name;
        int channels;  // of the PNG: 4 with one translucent pixel
        TextureEncoding encoding;
        TextureFormat png, jpeg;
    } cases[] = {
        {"rgba", 3, TextureEncoding::Rgba, TextureFormat::RGBA8, TextureFormat::RGBA8},
        {"bc, opaque", 3, TextureEncoding::Bc, TextureFormat::BC1, TextureFormat::BC1},
        {"bc, translucent", 4, TextureEncoding::Bc, TextureFormat::BC3, TextureFormat::BC1},
        {"astc", 4, TextureEncoding::Astc, TextureFormat::ASTC6x6, TextureFormat::ASTC6x6},
        {"source", 4, TextureEncoding::Source, TextureFormat::PNG, TextureFormat::JPEG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written again under the same name with the case's channels, so the import
        // has to read it afresh and not reuse the last case's image.
        WritePng(folder / "shared.png", 8, 4, c.channels);
        WriteJpeg(folder / "other.jpg", 4, 4);
        Import(WriteModel(folder.Path(), "shared.png", "other.jpg"), {c.encoding, false});
        // Slot's pointer is a temporary, but the scene's material keeps the texture and its image
        // alive, so these references hold until the next Import.
        const auto& png = *Slot("_MainTex")->Image();
        const auto& jpeg = *Slot("_OcclusionMap")->Image();
        EXPECT_EQ(png.Format(), c.png);
        EXPECT_EQ(jpeg.Format(), c.jpeg);
        EXPECT_EQ(png.Width(), 8);
        EXPECT_EQ(png.Height(), 4);
        // 8x4, 4x2, 2x1, 1x1; a file is one level.
        EXPECT_EQ(png.LevelCount(), c.encoding == TextureEncoding::Source ? 1u : 4u);
        EXPECT_EQ(scene.images[0].format, c.png);
        // The scene's record of an image must agree with the image itself. The size covers all
        // levels: in ASTC 6x6 the 8x4 level takes two blocks and the three smaller ones a block
        // each, so 5 * 16 = 80 bytes.
        EXPECT_EQ(scene.images[0].bytes, png.CpuBytes());
        // The source size is that of the file on disk, whatever it was turned into.
        EXPECT_EQ(scene.images[0].sourceBytes, FileBytes(folder / "shared.png").size());
        // The note stays empty when an image is stored as asked. The reason is printed if it is
        // not.
        EXPECT_TRUE(scene.images[0].note.empty()) << scene.images[0].note;
    }
}

TEST_F(PackedImagesTest, ASourceImageIsTheFileByteForByte) {
    // Noise in all four channels makes the PNG's contents hard to reproduce by chance.
    WritePng(folder / "shared.png", 8, 4, 4, true);
    WriteJpeg(folder / "other.jpg", 4, 4);
    Import(WriteModel(folder.Path(), "shared.png", "other.jpg"), {TextureEncoding::Source, false});
    const struct {
        const char* slot;
        const char* file;
        TextureFormat format;
        int width, height;
    } cases[] = {
        {"_MainTex", "shared.png", TextureFormat::PNG, 8, 4},
        {"_OcclusionMap", "other.jpg", TextureFormat::JPEG, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto& image = *Slot(c.slot)->Image();
        ASSERT_EQ(image.Format(), c.format);
        ASSERT_EQ(image.LevelCount(), 1u);
        // The level holds a compressed file, yet its width and height are still those of the
        // picture.
        EXPECT_EQ(image.Level(0).width, c.width);
        EXPECT_EQ(image.Level(0).height, c.height);
        const auto bytes = image.Level(0).bytes;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), FileBytes(folder / c.file));
    }
}

TEST_F(PackedImagesTest, PhonesKeepAFileSmallerThanItsAstcLevels) {
    // 64x64 in ASTC 6x6 with its levels: 173 blocks, 2768 bytes. A flat PNG is far smaller, a
    // noisy one (12 KiB of noise at least) far larger.
    WritePng(folder / "flat.png", 64, 64, 3);
    WritePng(folder / "noise.png", 64, 64, 3, true);
    // The levels run 64, 32, 16, 8, 4, 2, 1, and a side takes a block for every 6 pixels, rounded
    // up: 11, 6, 3, 2, 1, 1, 1. Squared and added, 121 + 36 + 9 + 4 + 1 + 1 + 1 = 173 blocks of 16
    // bytes. These two lines make sure that the files really lie on either side of that size,
    // without which the checks below would prove nothing.
    ASSERT_LT(FileBytes(folder / "flat.png").size(), 2768u);
    ASSERT_GT(FileBytes(folder / "noise.png").size(), 2768u);
    // The choice under test is the platform's default one, not one built here as in the other
    // tests.
    Import(WriteModel(folder.Path(), "flat.png", "noise.png"),
           Quillmere::Pack::DefaultTextureChoice(Quillmere::Pack::Platform::Droid));
    EXPECT_EQ(Slot("_MainTex")->Image()->Format(), TextureFormat::PNG);
    EXPECT_EQ(Slot("_OcclusionMap")->Image()->Format(), TextureFormat::ASTC6x6);
    ASSERT_EQ(scene.images.size(), 2u);
    // The image that departs from the usual format must say why; the one stored as ASTC, below,
    // says nothing.
    EXPECT_NE(scene.images[0].note.find("smaller than its astc levels"), std::string::npos)
        << scene.images[0].note;
    EXPECT_EQ(scene.images[1].bytes, 2768u);
    EXPECT_TRUE(scene.images[1].note.empty());
}

TEST_F(PackedImagesTest, TheBundleHoldsEachImageOnceForTheTexturesThatSampleIt) {
    WritePng(folder / "shared.png", 8, 4, 3);
    WriteJpeg(folder / "other.jpg", 4, 4);
    for (const TextureEncoding encoding : {TextureEncoding::Rgba, TextureEncoding::Bc,
                                           TextureEncoding::Astc, TextureEncoding::Source}) {
        SCOPED_TRACE(std::string(Quillmere::Pack::TextureEncodingName(encoding)));
        Import(WriteModel(folder.Path(), "shared.png", "other.jpg"), {encoding, false});
        // Packs the scene and reads the result back from memory, so the checks below compare what
        // a reader gets with what the import made. The bytes are put in a shared pointer because
        // that is what Read takes.
        const auto contents =
            Engine::SceneBundleReader::Read(std::make_shared<const std::vector<uint8_t>>(
                Quillmere::Pack::PackBundle(scene, "model", {})));
        ASSERT_EQ(contents->images.size(), 2u);
        // The images as the import made them, level for level, byte for byte.
        for (const auto& [slot, name] :
             {std::pair{"_MainTex", "shared.png"}, std::pair{"_OcclusionMap", "other.jpg"}}) {
            SCOPED_TRACE(name);
            const Engine::TextureImage& made = *Slot(slot)->Image();
            const std::string wanted = name;  // a lambda may not capture a structured binding
            // The image is looked up by name, so the test does not fix the order of images in the
            // bundle.
            const auto read = std::find_if(contents->images.begin(), contents->images.end(),
                                           [&](const auto& image) { return image.name == wanted; });
            ASSERT_NE(read, contents->images.end());
            EXPECT_EQ(read->format, made.Format());
            // Must stop the test on a difference, since the loop below uses one count to index
            // both lists.
            ASSERT_EQ(read->levels.size(), made.LevelCount());
            for (size_t i = 0; i < made.LevelCount(); ++i) {
                EXPECT_EQ(read->levels[i].width, made.Level(i).width);
                EXPECT_EQ(read->levels[i].height, made.Level(i).height);
                // Compares the lengths as well as the bytes, so a level cut short does not pass.
                EXPECT_TRUE(std::ranges::equal(read->levels[i].bytes, made.Level(i).bytes));
            }
        }
        // Four textures, three of them sampling the shared image, each its own way.
        ASSERT_EQ(contents->textures.size(), 4u);
        // A multiset keeps repeats, so it can count how many textures sample each image. The wrap
        // modes go into a plain set, where the base colour's and the emission's repeat fall
        // together and leave two values for three textures.
        std::multiset<std::string> sampled;
        std::set<Engine::TextureWrapMode> sharedWraps;
        for (const auto& texture : contents->textures) {
            // A texture refers to its image by position in the bundle's list. An index outside the
            // list throws here.
            const auto& image = contents->images.at(texture.image);
            sampled.insert(image.name);
            if (image.name == "shared.png")
                sharedWraps.insert(texture.wrap);
        }
        EXPECT_EQ(sampled.count("shared.png"), 3u);
        EXPECT_EQ(sampled.count("other.jpg"), 1u);
        // The outer parentheses keep the macro from taking the comma between the two modes as the
        // start of another argument.
        EXPECT_EQ(sharedWraps,
                  (std::set{Engine::TextureWrapMode::Repeat, Engine::TextureWrapMode::Clamp}));
    }
}

}  // namespace
