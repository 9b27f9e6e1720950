// Feeds arbitrary bytes to the packer's glTF import. A FormatException is the expected answer to
// a damaged model; anything else (a crash, a sanitizer report, another exception, memory or time
// past libFuzzer's limits) is a fault. Input that is not a binary glTF is read twice: as a
// ".gltf", and as the JSON chunk of a ".glb", so that the binary container is fuzzed from the
// same text seeds. Buffers and images the model names are looked for in the folder that
// QUILLMERE_FUZZ_GLTF_FOLDER names (the current folder without it), where the seeds' files lie.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "GltfImporter.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace {

using Quillmere::Pack::GltfFormat;

// Budgets small enough for one input to take milliseconds, large enough for the seeds.
Quillmere::Pack::ImportOptions FuzzOptions() {
    Quillmere::Pack::ImportOptions options;
    options.limits.texturePixels = 1 << 20;
    options.limits.totalPixels = 4 << 20;
    options.limits.vertices = 1 << 18;
    options.limits.nodes = 1 << 12;
    return options;
}

void Import(std::span<const uint8_t> bytes, GltfFormat format) {
    static Engine::Runtime runtime(std::make_unique<Engine::DrivenClock>());
    static const std::filesystem::path folder = [] {
        const char* given = std::getenv("QUILLMERE_FUZZ_GLTF_FOLDER");
        return std::filesystem::path(given ? given : ".");
    }();
    static const Quillmere::Pack::ImportOptions options = FuzzOptions();
    try {
        const auto scene = Quillmere::Pack::ImportGltf(bytes, format, "fuzz", folder, options);
        for (auto* root : scene.Roots())
            Engine::Destroy(root);
    } catch (const Engine::FormatException&) {
    }
    // Destroyed objects go at the end of the frame.
    runtime.RunFrame();
}

// A binary glTF: its 12-byte header, then the one JSON chunk, padded to four bytes with spaces.
std::vector<uint8_t> AsGlb(std::span<const uint8_t> json) {
    const size_t padded = (json.size() + 3) / 4 * 4;
    std::vector<uint8_t> glb(20, 0);
    const uint32_t header[5] = {0x46546C67, 2, uint32_t(20 + padded), uint32_t(padded), 0x4E4F534A};
    std::memcpy(glb.data(), header, sizeof header);
    glb.insert(glb.end(), json.begin(), json.end());
    glb.resize(20 + padded, ' ');
    return glb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (size >= 4 && std::memcmp(data, "glTF", 4) == 0) {
        Import(bytes, GltfFormat::Binary);
        return 0;
    }
    Import(bytes, GltfFormat::Text);
    Import(AsGlb(bytes), GltfFormat::Binary);
    return 0;
}
