// Damaged and hostile glTF files: each is refused with a FormatException naming the file and what
// is wrong, before the packer reads outside its buffers or takes the machine's memory and stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <nlohmann/json.hpp>

#include "GltfImporter.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneManager.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"

namespace {

using nlohmann::json;
using Quillmere::Pack::GltfFormat;
using Quillmere::Pack::ImportGltf;
using Quillmere::Pack::ImportOptions;

// Encodes the bytes as base64 behind a fixed prefix of 37 characters, a length Textured relies on.
// Three bytes make 24 bits, cut into four digits of 6 bits from the top down. A short last group
// counts its absent bytes as zero and writes '=' for the digits they would fill: the triangle's 44
// bytes give 14 full groups and one of two bytes, so 60 characters ending in one '='. No bytes
// give the bare prefix.
std::string DataUri(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = "data:application/octet-stream;base64,";
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t triple = uint32_t(bytes[i]) << 16 |
                                (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += kDigits[(triple >> 18) & 63];
        text += kDigits[(triple >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(triple >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[triple & 63] : '=';
    }
    return text;
}

// A PNG in memory, three channels with the value 200 throughout. The writer hands its output to
// the callback through an untyped pointer, which is the vector below, and the callback appends, so
// the result is whole even if it comes in pieces.
std::vector<uint8_t> Png(int width, int height) {
    const std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3, 200);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* out, void* data, int size) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            static_cast<std::vector<uint8_t>*>(out)->insert(
                static_cast<std::vector<uint8_t>*>(out)->end(), bytes, bytes + size);
        },
        &png, width, height, 3, pixels.data(), width * 3);
    return png;
}

// One triangle (three positions, then three 16-bit indices) in an embedded buffer, one node, one
// plain material: a model the packer takes, which each case damages in one place.
json Triangle() {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The fourth index is filler that rounds the buffer up to 44 bytes. The index view covers only
    // the first three, bytes 36 to 41.
    const uint16_t indices[4] = {0, 1, 2, 0};
    std::vector<uint8_t> buffer(sizeof positions + sizeof indices);
    std::memcpy(buffer.data(), positions, sizeof positions);
    std::memcpy(buffer.data() + sizeof positions, indices, sizeof indices);
    // In these braces a list made up of pairs that begin with a string becomes an object, so one
    // more pair of braces is what makes an array holding one object. The accessors fill their
    // views exactly, 3 * 12 = 36 bytes and 3 * 2 = 6 bytes, so a larger offset or count in a
    // damaged copy runs past the end at once.
    return {
        {"asset", {{"version", "2.0"}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes",
         {{{"primitives",
            {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}, {"material", 0}}}}}}},
        {"materials", {json::object()}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 3},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {1, 1, 0}}},
          {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}}}},
        {"buffers", {{{"byteLength", buffer.size()}, {"uri", DataUri(buffer)}}}},
    };
}

// The triangle with a texture of that size on its material.
json Textured(int width, int height) {
    json model = Triangle();
    const std::vector<uint8_t> png = Png(width, height);
    // The triangle has no images yet: push_back turns the missing value into an array. DataUri
    // labels its text as plain bytes, so its 37-character prefix is cut off and one for PNG put in
    // its place.
    model["images"].push_back({{"uri", "data:image/png;base64," + DataUri(png).substr(37)}});
    model["textures"].push_back({{"source", model["images"].size() - 1}});
    // Indexing creates the objects missing on the way down, since the triangle's material is
    // empty. The index is that of the texture just added, here 0.
    model["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"] =
        model["textures"].size() - 1;
    return model;
}

// The same JSON as a binary file: header, then its one JSON chunk.
std::vector<uint8_t> Glb(const std::string& text) {
    std::string padded = text;
    // A chunk's length must be a multiple of four, and spaces after the JSON do not change its
    // meaning: 10 characters become 12.
    while (padded.size() % 4)
        padded += ' ';
    // The third word is the length of the whole file, these 20 bytes included, and the fourth that
    // of the padded text alone: for 12 characters, 32 and 12. There is no binary chunk, so the
    // model's buffers have to be embedded in the JSON or lie in files.
    const uint32_t header[5] = {0x46546C67, 2, uint32_t(20 + padded.size()),
                                uint32_t(padded.size()), 0x4E4F534A};
    std::vector<uint8_t> bytes(sizeof header + padded.size());
    std::memcpy(bytes.data(), header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, padded.data(), padded.size());
    return bytes;
}

// Googletest builds a new fixture for each test, so a test starts with its own engine and folder.
// Cases inside one test share both, which is why Refusal cleans up after a model that was wrongly
// taken.
class HostileGltfTest : public testing::Test {
  protected:
    // The name may hold subfolders, which are created first. A file of the same name is replaced,
    // so the cases of a table can reuse one name. The stream is a temporary that closes at the end
    // of its statement, so the file is complete before its path is returned.
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const auto file = folder.Path() / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Imports the file and answers the error's message, or fails the test when it is taken.
    std::string Refusal(const std::filesystem::path& file, const ImportOptions& options = {}) {
        // Only a FormatException counts as a refusal. An exception of another type passes through
        // and fails the test.
        try {
            const auto scene = ImportGltf(file, options);
            // This records the failure without leaving the function, so the objects of the
            // accepted model are still destroyed and do not reach the next case. The empty answer
            // then fails the caller's search for its message too.
            ADD_FAILURE() << "accepted";
            for (auto* root : scene.Roots())
                Engine::Destroy(root);
            return {};
        } catch (const Engine::FormatException& error) {
            const std::string message = error.what();
            // The path is checked here, once for all callers, so the tables list only the words
            // that say what is wrong.
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            return message;
        }
    }

    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder folder;
};

// The control for the tests below: it shows that the models they start from are accepted both as
// text and as binary, so a refusal there comes from the damage or the limit and not from the base
// model.
TEST_F(HostileGltfTest, TheUndamagedTriangleIsTaken) {
    for (const json& model : {Triangle(), Textured(2, 2)}) {
        const auto scene = ImportGltf(Write("triangle.gltf", model.dump()), {});
        EXPECT_NE(scene.container, nullptr);
        const std::vector<uint8_t> glb = Glb(model.dump());
        // The binary form is given as bytes in memory. No file called triangle.glb is written; the
        // name is just a string passed along with the folder.
        const auto binary = ImportGltf(glb, GltfFormat::Binary, "triangle.glb", folder.Path(), {});
        EXPECT_NE(binary.container, nullptr);
    }
}

// Each case makes one kind of damage to a fresh triangle and names a part of the message it must
// bring. The damage leaves the rest of the model usable where it can, so that the expected check
// is the one that fails.
TEST_F(HostileGltfTest, DamagedFilesAreRefusedWithWhatIsWrong) {
    const struct {
        const char* what;
        std::function<void(json&)> damage;
        const char* message;
    } cases[] = {
        // The view's end wraps past 2^64 back into the buffer, and so does the accessor's.
        {"a view whose offset wraps",
         [](json& m) {
             // The offset is 2^64 - 16, so adding the length of 40 wraps round to 24, which is
             // below the buffer's 44 bytes. A check that merely compared the sum with the buffer's
             // size would let it pass.
             m["bufferViews"][0]["byteOffset"] = UINT64_MAX - 15;
             m["bufferViews"][0]["byteLength"] = 40;
         },
         "buffer view 0 reaches past its buffer"},
        // (count - 1) * 12 wraps to nothing, so the last element seemed to be the first.
        {"an accessor whose count wraps",
         [](json& m) { m["accessors"][0]["count"] = (uint64_t{1} << 62) + 1; },
         "the accessor reaches past its buffer"},
        {"an accessor past its view", [](json& m) { m["accessors"][0]["byteOffset"] = 4; },
         "the accessor reaches past its buffer"},
        {"a stride shorter than an element", [](json& m) { m["bufferViews"][0]["byteStride"] = 4; },
         "stride is shorter"},
        {"positions read from a scalar accessor",
         [](json& m) {
             // Accessor 1 is the index accessor, whole and inside its view, so its type is all
             // that is wrong. The indices are erased so that it is not read in both roles.
             m["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 1;
             m["meshes"][0]["primitives"][0].erase("indices");
         },
         "accessor 1 holds SCALAR of component type 5123"},
        {"texture coordinates read from a scalar accessor",
         [](json& m) { m["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = 1; },
         "TEXCOORD_0: accessor 1 holds SCALAR"},
        {"colours read from a scalar accessor",
         [](json& m) { m["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 1; },
         "COLOR_0: accessor 1 holds SCALAR"},
        {"indices of floats", [](json& m) { m["meshes"][0]["primitives"][0]["indices"] = 0; },
         "indices: accessor 0 holds VEC3 of component type 5126"},
        {"joints of floats",
         [](json& m) {
             // Two elements of 16 bytes take 32 of the view's 36, so the accessor passes the
             // bounds check and is refused for its type; three would need 48 and fail for their
             // size instead.
             m["accessors"].push_back(
                 {{"bufferView", 0}, {"componentType", 5126}, {"count", 2}, {"type", "VEC4"}});
             auto& attributes = m["meshes"][0]["primitives"][0]["attributes"];
             // Floats are allowed for weights but not for joints, so one accessor can serve both
             // and the message must still name JOINTS_0.
             attributes["JOINTS_0"] = 2;
             attributes["WEIGHTS_0"] = 2;
             // The node gets a skin whose one joint is the node itself, so that the joints and
             // weights belong to a skinned mesh.
             m["nodes"][0]["skin"] = 0;
             m["skins"] = {{{"joints", {0}}}};
         },
         "JOINTS_0: accessor 2 holds VEC4 of component type 5126"},
        {"inverse bind matrices of vectors",
         [](json& m) {
             m["nodes"][0]["skin"] = 0;
             // Accessor 0 holds the positions, three floats an element, where an inverse bind
             // matrix needs sixteen.
             m["skins"] = {{{"joints", {0}}, {"inverseBindMatrices", 0}}};
         },
         "inverse bind matrices: accessor 0 holds VEC3"},
        {"a specular factor of one number",
         [](json& m) {
             // A lone number stands where an array of three belongs. The message counts it as 1.
             m["materials"][0]["extensions"]["KHR_materials_pbrSpecularGlossiness"] = {
                 {"specularFactor", 0.5}};
         },
         "material 0's specularFactor should hold 3 numbers, not 1"},
        {"a node listed twice by its parent",
         [](json& m) {
             // Node 1 is added by the next line, so both entries name a node that exists and the
             // repeat is the only damage.
             m["nodes"][0]["children"] = {1, 1};
             m["nodes"].push_back({{"mesh", 0}});
         },
         "node 1 is reached twice"},
        {"a node that is its own child", [](json& m) { m["nodes"][0]["children"] = {0}; },
         "node 0 is reached twice"},
        {"an image whose view lies outside its buffer",
         [](json& m) {
             // The view starts inside the 44 bytes of the buffer, at 40, but ends at 4136. No
             // texture uses the image, so the case also shows that an image is checked without
             // being sampled.
             m["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 40}, {"byteLength", 4096}});
             m["images"] = {{{"bufferView", 2}, {"mimeType", "image/png"}}};
         },
         "image 0's buffer view reaches past its buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The model is built anew for each case, so that damage does not add up from one to the
        // next.
        json model = Triangle();
        c.damage(model);
        const std::string message = Refusal(Write("damaged.gltf", model.dump()));
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // A frame runs after each refusal, before the next model is imported.
        engine.Frame();
    }
}

// The JSON reader recurses once a level: nesting this deep would overflow the stack.
TEST_F(HostileGltfTest, DeeplyNestedJsonIsRefusedBeforeItIsParsed) {
    const int depth = 1'000'000;
    std::string model = Triangle().dump();
    // The nesting is added as text, so the test never has to build or walk such a deep value
    // itself. Dropping the last brace reopens the root object, "extras" goes in as one more
    // member, and the brace is put back after it.
    model.pop_back();
    model += R"(,"extras":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_NE(Refusal(Write("deep.gltf", model)).find("nests deeper than"), std::string::npos);
    // The same text goes in through the binary entry as well, which has to make the check for
    // itself or share it.
    const std::vector<uint8_t> glb = Glb(model);
    EXPECT_THROW(ImportGltf(glb, GltfFormat::Binary, "deep.glb", folder.Path(), {}),
                 Engine::FormatException);
}

// The limits are set one below what the model holds, so each case stands just past the edge: 4
// pixels against 3, two images of 4 pixels against 7, 3 vertices against 2, 1 node against 0.
TEST_F(HostileGltfTest, EachBudgetIsAClearErrorNamingItsLimit) {
    // Answers default options with one limit changed by the function it is given, so that no other
    // limit can be the cause of the refusal.
    const auto limited = [](auto set) {
        ImportOptions options;
        set(options.limits);
        return options;
    };
    json twoTextures = Textured(2, 2);
    // The copy is a second image entry with the same data, and no texture names it. It still
    // counts: 4 + 4 = 8 pixels go over 7, where one image alone would fit.
    twoTextures["images"].push_back(twoTextures["images"][0]);
    const struct {
        const char* what;
        json model;
        ImportOptions options;
        const char* message;
    } cases[] = {
        {"one texture", Textured(2, 2), limited([](auto& l) { l.texturePixels = 3; }),
         "image 0 is 2 x 2 pixels, over the limit of 3 for one texture (--max-texture-pixels)"},
        {"all textures", twoTextures, limited([](auto& l) { l.totalPixels = 7; }),
         "more than 7 pixels, the limit for all textures (--max-pixels)"},
        {"vertices", Triangle(), limited([](auto& l) { l.vertices = 2; }),
         "more than 2 vertices, the limit (--max-vertices)"},
        {"nodes", Triangle(), limited([](auto& l) { l.nodes = 0; }),
         "holds 1 nodes, over the limit of 0 (--max-nodes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refusal gets the path from Write, so the file is left on disk for the second import
        // below, which reads the same model under the default limits.
        const std::string message = Refusal(Write("big.gltf", c.model.dump()), c.options);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Raised above the model, the same limit lets it through.
        const auto scene = ImportGltf(folder.Path() / "big.gltf", {});
        EXPECT_NE(scene.container, nullptr);
    }

    // The bundle's size is known only once it is packed, so this limit belongs to PackBundle and
    // the import has to succeed first. Packing with default options shows that the scene itself
    // can be packed.
    const auto scene = ImportGltf(Write("triangle.gltf", Triangle().dump()), {});
    EXPECT_FALSE(Quillmere::Pack::PackBundle(scene, "Triangle", {}).empty());
    try {
        Quillmere::Pack::PackBundle(scene, "Triangle", {.bundleBytes = 100});
        ADD_FAILURE() << "a bundle over the limit was packed";
    } catch (const Engine::FormatException& error) {
        const std::string message = error.what();
        // The message names the source file, though the bundle is called "Triangle": the imported
        // scene carries the name along.
        EXPECT_NE(message.find("triangle.gltf packs into"), std::string::npos) << message;
        EXPECT_NE(message.find("limit of 100 (--max-bundle-bytes)"), std::string::npos) << message;
    }
}

// Buffers and images come from the model's folder: a URI leading out of it, or naming a folder,
// is refused with the URI in the message.
TEST_F(HostileGltfTest, URIsOutsideTheModelsFolderAreRefused) {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The outside files are real ones with usable contents, so a refusal comes from where they lie
    // and not from their being absent or damaged.
    std::ofstream(folder.Path() / "outside.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(positions), sizeof positions);
    // The model lives one level down, so ".." from it lands in the test's own folder. The textures
    // folder serves twice: as a step in the winding path and as the folder named in place of a
    // file.
    std::filesystem::create_directories(folder.Path() / "model" / "textures");
    const std::vector<uint8_t> png = Png(2, 2);
    std::ofstream(folder.Path() / "outside.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // The outside file holds the 36 bytes of positions and nothing else, so the indices and their
    // view are dropped and the triangle is drawn from its three vertices in order.
    const auto withBuffer = [](const std::string& uri) {
        json model = Triangle();
        model["meshes"][0]["primitives"][0].erase("indices");
        model["bufferViews"] = {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}}};
        model["buffers"] = {{{"byteLength", 36}, {"uri", uri}}};
        return model;
    };
    // The buffer stays embedded here, which leaves the image's URI as the only one that leads out.
    json withImage = Triangle();
    withImage["images"] = {{{"uri", "../outside.png"}}};
    // The winding path begins inside the folder: down into textures, back up to model, then up
    // once more. Looking for ".." at the front alone would miss it.
    const struct {
        const char* what;
        json model;
        const char* message;
    } cases[] = {
        {"a buffer up a folder", withBuffer("../outside.bin"),
         "the URI '../outside.bin' leads out of the model's folder"},
        {"a buffer by a winding path", withBuffer("textures/../../outside.bin"),
         "the URI 'textures/../../outside.bin' leads out of the model's folder"},
        {"an image up a folder", withImage, "the URI '../outside.png' leads out"},
        {"a buffer that is a folder", withBuffer("textures"), "the URI 'textures' names a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = Write("model/model.gltf", c.model.dump());
        const std::string message = Refusal(file);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Asked for, the files outside are read.
    ImportOptions outside;
    // The flag is off by default, as the cases above show. With it on, the very model refused in
    // the first case is accepted.
    outside.allowUrisOutsideFolder = true;
    const auto scene =
        ImportGltf(Write("model/model.gltf", withBuffer("../outside.bin").dump()), outside);
    EXPECT_NE(scene.container, nullptr);
}

// What a refused model had built so far is taken out of the scene again.
TEST_F(HostileGltfTest, ARefusedModelLeavesNothingInTheScene) {
    json model = Triangle();
    model["nodes"][0]["children"] = {1, 1};
    model["nodes"].push_back({{"mesh", 0}});
    const auto file = Write("twice.gltf", model.dump());
    // Reads the list afresh at each call. It is compared with what was there before the import and
    // not with an empty list, so objects the engine itself may keep in the scene do not matter.
    const auto roots = [] { return Engine::SceneManager::GetActiveScene().GetRootObjects(); };
    const auto before = roots();
    EXPECT_THROW(ImportGltf(file, {}), Engine::FormatException);
    // A frame runs before the roots are read again, so removal that waits for the frame has been
    // done by then.
    engine.Frame();
    EXPECT_EQ(roots(), before);
}

}  // namespace
