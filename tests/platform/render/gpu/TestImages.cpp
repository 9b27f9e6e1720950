/*
 * Builds small images of known content, so that the tests can work out sizes and colours
 * beforehand. Chains are filled level by level with flat colours, as raw pixels or as BC blocks
 * put together by hand, while ASTC blocks and PNG or JPEG files come from real encoders. The image
 * makers end by handing their bytes over to TextureImage::FromOwnedLevels. ChainBytes halves the
 * side by the same rule as the chain makers, so its sums hold for their images.
 */
#include "TestImages.h"

#include <astcenc.h>
#include <stb_image_write.h>

#include <algorithm>
#include <stdexcept>

namespace GpuTests {

using namespace Engine;

// The high bits are repeated in the low ones to reach the full range: 31 gives 248 | 7 = 255, 16
// gives 128 | 4 = 132, and 0 stays 0.
Rgba Colour565::Expanded() const {
    return {static_cast<uint8_t>((r5 << 3) | (r5 >> 2)),
            static_cast<uint8_t>((g6 << 2) | (g6 >> 4)),
            static_cast<uint8_t>((b5 << 3) | (b5 >> 2)), 255};
}

std::shared_ptr<TextureImage> RgbaChain(int size, int levels, const std::vector<Rgba>& colours) {
    std::vector<std::vector<uint8_t>> bytes;
    // The side stops at 1, so levels asked for beyond that are 1 x 1 as well. Size 16 with 5
    // levels runs 16, 8, 4, 2, 1.
    for (int level = 0, side = size; level < levels; ++level, side = std::max(1, side / 2)) {
        // At least one colour is needed: on an empty list size() - 1 wraps round and the index
        // points past the end.
        const Rgba& colour = colours[std::min<size_t>(level, colours.size() - 1)];
        std::vector<uint8_t> pixels;
        for (int i = 0; i < side * side; ++i)
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        bytes.push_back(std::move(pixels));
    }
    return TextureImage::FromOwnedLevels("Rgba chain", TextureFormat::RGBA8, size, size,
                                         std::move(bytes));
}

std::shared_ptr<TextureImage> BcChain(TextureFormat format, int size, int levels,
                                      const std::vector<Colour565>& colours) {
    std::vector<std::vector<uint8_t>> bytes;
    for (int level = 0, side = size; level < levels; ++level, side = std::max(1, side / 2)) {
        // Colour {1, 2, 3} packs to 2048 + 64 + 3 = 2115, stored low byte first as 0x43, 0x08.
        const uint16_t c = colours[std::min<size_t>(level, colours.size() - 1)].Packed();
        // Both ends the colour, every index 0; BC3's alpha block opaque the same way.
        std::vector<uint8_t> block;
        if (format == TextureFormat::BC3)
            block.insert(block.end(), {255, 255, 0, 0, 0, 0, 0, 0});
        block.insert(block.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8), uint8_t(c & 0xFF),
                                   uint8_t(c >> 8), 0, 0, 0, 0});
        std::vector<uint8_t> blockLevel;
        // A level smaller than a block still takes a whole one: in BC1 the 16 x 16 level has 128 /
        // 8 = 16 blocks, the 2 x 2 and 1 x 1 levels one each.
        const size_t blocks = TextureLevelBytes(format, side, side) / block.size();
        for (size_t i = 0; i < blocks; ++i)
            blockLevel.insert(blockLevel.end(), block.begin(), block.end());
        bytes.push_back(std::move(blockLevel));
    }
    return TextureImage::FromOwnedLevels("Block chain", format, size, size, std::move(bytes));
}

std::shared_ptr<TextureImage> AstcImage(TextureFormat format, int width, int height, Rgba colour) {
    // Formats other than 4x4 and 6x6 are taken as 8x8. The side has to agree with the format,
    // which sizes the output buffer below.
    const unsigned side = format == TextureFormat::ASTC4x4   ? 4
                          : format == TextureFormat::ASTC6x6 ? 6
                                                             : 8;
    astcenc_config config{};
    astcenc_context* context = nullptr;
    if (astcenc_config_init(ASTCENC_PRF_LDR, side, side, 1, ASTCENC_PRE_FASTEST, 0, &config) !=
            ASTCENC_SUCCESS ||
        astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        throw std::runtime_error("No ASTC encoder");
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    // The codec takes an array of pointers, one per depth slice. A flat image has one slice, so
    // the address of this pointer serves as the array.
    void* slice = pixels.data();
    astcenc_image image{static_cast<unsigned>(width), static_cast<unsigned>(height), 1,
                        ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> blocks(TextureLevelBytes(format, width, height));
    const astcenc_error status =
        astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0);
    // Freed before the status is looked at, so that the throw does not leak it.
    astcenc_context_free(context);
    if (status != ASTCENC_SUCCESS)
        throw std::runtime_error("ASTC encoding failed");
    std::vector<std::vector<uint8_t>> levels;
    levels.push_back(std::move(blocks));
    return TextureImage::FromOwnedLevels("Astc", format, width, height, std::move(levels));
}

std::vector<uint8_t> EncodedFile(TextureFormat format, int width, int height,
                                 const std::vector<uint8_t>& topDownRgba) {
    std::vector<uint8_t> file;
    // The file may arrive in several pieces, so each is added at the end. The lambda captures
    // nothing, as stb needs a plain function pointer; the vector comes in through `context`.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    // Any format but PNG is written as a JPEG of quality 95, which is lossy and has no alpha.
    if (format == TextureFormat::PNG)
        stbi_write_png_to_func(append, &file, width, height, 4, topDownRgba.data(), width * 4);
    else
        stbi_write_jpg_to_func(append, &file, width, height, 4, topDownRgba.data(), 95);
    return file;
}

std::shared_ptr<TextureImage> FileImage(TextureFormat format, int width, int height, Rgba colour) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    std::vector<std::vector<uint8_t>> levels;
    // The single level holds the whole encoded file. With one colour throughout, the order of its
    // rows makes no difference.
    levels.push_back(EncodedFile(format, width, height, pixels));
    return TextureImage::FromOwnedLevels("File", format, width, height, std::move(levels));
}

size_t ChainBytes(TextureFormat format, int size, int levels) {
    size_t bytes = 0;
    // For BC1 at size 16 with 5 levels: 128 + 32 + 8 + 8 + 8 = 184 bytes.
    for (int level = 0, side = size; level < levels; ++level, side = std::max(1, side / 2))
        bytes += TextureLevelBytes(format, side, side);
    return bytes;
}

}  // namespace GpuTests
