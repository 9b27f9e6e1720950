// Feeds arbitrary bytes to the scene bundle reader. A FormatException is the expected answer to
// damaged bytes; anything else (a crash, a sanitizer report, another exception) is a fault. Each
// input is read twice: as it is, and with its checksum made right, since random changes almost
// never keep the checksum and would otherwise never reach the table of contents.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/bundle/SceneBundleFormat.h"
#include "platform/bundle/SceneBundleReader.h"
#include "platform/engine/Errors.h"
#include "platform/graphics/TextureImage.h"

namespace {

int ReadBundle(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    std::shared_ptr<const Engine::BundleContents> contents;
    try {
        contents = Engine::SceneBundleReader::Read(bytes);
    } catch (const Engine::FormatException&) {
        return 0;
    }
    // Accepted: every array and level must lie inside its bytes, which the sanitizer checks as
    // they are read.
    uint64_t sum = 0;
    for (const auto& mesh : contents->meshes) {
        for (const auto& vertex : mesh.vertices.values)
            sum += static_cast<uint64_t>(vertex.x != 0);
        for (const auto& indices : mesh.subMeshes) {
            for (uint32_t index : indices.values)
                sum += static_cast<uint64_t>(mesh.vertices.values[index].y != 0);
        }
    }
    for (const auto& image : contents->images) {
        for (const auto& level : image.levels) {
            for (uint8_t value : level.bytes)
                sum += value;
        }
        // What the reader accepts, an image takes: its own checks throw on anything else.
        const Engine::TextureImage made(image.name, image.format, image.levels, image.keeper);
        sum += made.CpuBytes();
    }
    for (const auto& texture : contents->textures)
        sum += contents->images.at(texture.image).levels.size();
    for (const auto& object : contents->objects) {
        for (size_t child : object.children)
            sum += contents->objects.at(child).children.size();
    }
    return sum == UINT64_MAX ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    ReadBundle(std::make_shared<const std::vector<uint8_t>>(bytes));
    if (bytes.size() < Engine::kSceneBundleHeaderSize)
        return 0;
    Engine::BundleChecksum checksum;
    checksum.Add(std::span(bytes).subspan(Engine::kSceneBundleHeaderSize));
    const uint64_t sum = checksum.Value();
    std::memcpy(&bytes[40], &sum, sizeof sum);
    return ReadBundle(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}
