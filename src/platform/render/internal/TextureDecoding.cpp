/*
 * Turns a stored image into plain RGBA8 levels on the CPU. DecodeToRgba picks the way by format: a
 * PNG or JPEG goes whole through DecodeFile, which turns its rows over and builds the smaller
 * levels with HalveRgba, while the other formats keep the levels they came with, copied or decoded
 * one at a time by DecodeBcBlocks or DecodeAstc. Those levels keep their row order. Failures
 * surface as exceptions, and the functions here share no state of their own between calls.
 */
#include "platform/render/internal/TextureDecoding.h"

#include <astcenc.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

std::string Quoted(const TextureImage& image) {
    return "'" + image.Name() + "'";
}

// Little-endian whatever the machine, and without asking that p be aligned.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The top bits are repeated in the low ones, so that the full range is reached: 31 becomes 248 | 7
// = 255, where a plain shift would stop at 248. Zero stays 0.
std::array<uint8_t, 4> Expand565(uint16_t c) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
            static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

// The four colours of a BC colour block. BC3's block always has four; BC1's has three and black
// when its first colour is not above its second.
std::array<std::array<uint8_t, 4>, 4> BlockColours(const uint8_t* block, bool alwaysFour) {
    // The packed 16-bit values are compared below, not the expanded colours; equal ones count as
    // "not above".
    const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    const std::array<uint8_t, 4> a = Expand565(c0), b = Expand565(c1);
    // The last entry starts as opaque black and stays so in a three-colour block.
    std::array<std::array<uint8_t, 4>, 4> colours{a, b, {}, {0, 0, 0, 255}};
    for (int c = 0; c < 3; ++c) {
        // With ends of 255 and 0, a channel gets 170 and 85 between them in a four-colour block,
        // or the single midpoint 127 in a three-colour one.
        if (alwaysFour || c0 > c1) {
            colours[2][c] = static_cast<uint8_t>((2 * a[c] + b[c]) / 3);
            colours[3][c] = static_cast<uint8_t>((a[c] + 2 * b[c]) / 3);
        } else {
            colours[2][c] = static_cast<uint8_t>((a[c] + b[c]) / 2);
        }
    }
    // The loop covers red, green and blue only, and this entry began as zeros, so without this
    // line its texels would be transparent.
    colours[2][3] = 255;
    return colours;
}

// The eight alphas of a BC3 alpha block: six between the ends, or four with 0 and 255.
std::array<uint8_t, 8> BlockAlphas(const uint8_t* block) {
    const int a0 = block[0], a1 = block[1];
    std::array<uint8_t, 8> alphas{static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    // The order of the ends selects the mode. Ends 70 and 0 give 60, 50, 40, 30, 20, 10 at indices
    // 2 to 7; ends 0 and 50 give 10, 20, 30, 40 at indices 2 to 5, then 0 and 255. Equal ends take
    // the second form.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            alphas[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i)
            alphas[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
    return alphas;
}

std::vector<uint8_t> DecodeAstc(TextureFormat format, std::span<const uint8_t> blocks, int width,
                                int height) {
    // Whatever is not 4x4 or 6x6 is taken as 8x8, so another ASTC format needs its own case here
    // as well as in DecodeToRgba.
    const unsigned side = format == TextureFormat::ASTC4x4   ? 4
                          : format == TextureFormat::ASTC6x6 ? 6
                                                             : 8;
    astcenc_config config{};
    // Each step runs only if the one before succeeded, so `status` holds the first failure and the
    // one check at the end reports it.
    astcenc_error status = astcenc_config_init(ASTCENC_PRF_LDR, side, side, 1, ASTCENC_PRE_FASTEST,
                                               ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* raw = nullptr;
    if (status == ASTCENC_SUCCESS)
        status = astcenc_context_alloc(&config, 1, &raw);
    // Frees the context on the throw below too. When the allocation did not happen the pointer is
    // null and the deleter is not called.
    const std::unique_ptr<astcenc_context, decltype(&astcenc_context_free)> context(
        raw, &astcenc_context_free);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // The library takes an array of slice pointers; a flat image has one slice, so the address of
    // this single pointer serves.
    void* slice = rgba.data();
    astcenc_image image{static_cast<unsigned>(width), static_cast<unsigned>(height), 1,
                        ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    if (status == ASTCENC_SUCCESS)
        status = astcenc_decompress_image(context.get(), blocks.data(), blocks.size(), &image,
                                          &identity, 0);
    if (status != ASTCENC_SUCCESS)
        throw Exception(std::string("ASTC blocks do not decode: ") +
                        astcenc_get_error_string(status));
    return rgba;
}

RgbaLevels DecodeFile(const TextureImage& image) {
    // An encoded image keeps its whole file as level 0.
    const std::span<const uint8_t> file = image.Level(0).bytes;
    int width = 0, height = 0, channels = 0;
    // The 4 asks for RGBA whatever the file holds; `channels` receives the file's own count and is
    // not used.
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                              &channels, 4),
        &stbi_image_free);
    if (!pixels)
        throw Exception("The image " + Quoted(image) +
                        " does not decode: " + stbi_failure_reason());
    // The sizes must agree, as the caller knows the image by the size it claims.
    if (width != image.Width() || height != image.Height())
        throw Exception("The image " + Quoted(image) + " decodes to " + std::to_string(width) +
                        " x " + std::to_string(height) + ", not the " +
                        std::to_string(image.Width()) + " x " + std::to_string(image.Height()) +
                        " it claims.");
    // Files run from the top row down, the device's levels from the bottom up.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> level(row * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.get() + static_cast<size_t>(height - 1 - y) * row, row,
                    level.data() + static_cast<size_t>(y) * row);
    RgbaLevels decoded{width, height, {}};
    decoded.levels.push_back(std::move(level));
    // `width` and `height` follow the last level made, while `decoded` keeps the full size. An 8 x
    // 2 picture gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    while (width > 1 || height > 1) {
        // HalveRgba returns a new vector before push_back can move the levels, so its view of the
        // last one stays valid while it reads.
        decoded.levels.push_back(HalveRgba(decoded.levels.back(), width, height));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return decoded;
}

}  // namespace

std::vector<uint8_t> HalveRgba(std::span<const uint8_t> rgba, int width, int height) {
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    std::vector<uint8_t> half(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp matters where a side is 1: the single column or row is then
                        // read twice, so the sum still has four samples and dividing by 4 holds.
                        const int sx = std::min(width - 1, x * 2 + dx);
                        const int sy = std::min(height - 1, y * 2 + dy);
                        sum += rgba[(static_cast<size_t>(sy) * width + sx) * 4 + c];
                    }
                }
                // The sum is at most 4 * 255 = 1020, and the division rounds down. Alpha is
                // averaged like the colours and does not weight them.
                half[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
            }
        }
    }
    return half;
}

std::vector<uint8_t> DecodeBcBlocks(TextureFormat format, std::span<const uint8_t> blocks,
                                    int width, int height) {
    const bool bc3 = format == TextureFormat::BC3;
    const size_t blockBytes = bc3 ? 16 : 8;
    // Rounded up, as a partly covered block is stored whole: a 6 x 6 level takes 2 x 2 blocks, 32
    // bytes in BC1 and 64 in BC3.
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    // The size must match exactly; the block reads below rely on it and check no bounds
    // themselves.
    if (blocks.size() != static_cast<size_t>(across) * down * blockBytes)
        throw Exception("The blocks do not cover a " + std::to_string(width) + " x " +
                        std::to_string(height) + " level.");
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            const uint8_t* block =
                blocks.data() + (static_cast<size_t>(by) * across + bx) * blockBytes;
            // A BC3 block is eight bytes of alpha followed by eight of colour.
            const uint8_t* colourBlock = bc3 ? block + 8 : block;
            const auto colours = BlockColours(colourBlock, bc3);
            const uint32_t colourIndices = static_cast<uint32_t>(Read16(colourBlock + 4)) |
                                           (static_cast<uint32_t>(Read16(colourBlock + 6)) << 16);
            std::array<uint8_t, 8> alphas{};
            uint64_t alphaIndices = 0;
            if (bc3) {
                alphas = BlockAlphas(block);
                // Sixteen 3-bit indices fill six bytes and cross byte borders (texel 5 has bits 15
                // to 17), so they are gathered into one integer, lowest byte first.
                for (int i = 0; i < 6; ++i)
                    alphaIndices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
            }
            for (int ty = 0; ty < 4; ++ty) {
                for (int tx = 0; tx < 4; ++tx) {
                    const int x = bx * 4 + tx, y = by * 4 + ty;
                    // Texels of an edge block that lie outside the level are skipped; writing them
                    // would land in the next row or past the end.
                    if (x >= width || y >= height)
                        continue;
                    const int texel = ty * 4 + tx;
                    std::array<uint8_t, 4> colour = colours[(colourIndices >> (2 * texel)) & 3];
                    if (bc3)
                        colour[3] = alphas[(alphaIndices >> (3 * texel)) & 7];
                    std::copy(colour.begin(), colour.end(),
                              rgba.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 4);
                }
            }
        }
    }
    return rgba;
}

RgbaLevels DecodeToRgba(const TextureImage& image) {
    if (!image.HasCpuData())
        throw Exception("The image " + Quoted(image) + " has no bytes left to decode.");
    // Must come before the loop, whose switch adds no level for PNG and JPEG.
    if (IsEncoded(image.Format()))
        return DecodeFile(image);
    RgbaLevels decoded{image.Width(), image.Height(), {}};
    for (size_t i = 0; i < image.LevelCount(); ++i) {
        const TextureLevel& level = image.Level(i);
        switch (image.Format()) {
            case TextureFormat::RGBA8:
                decoded.levels.emplace_back(level.bytes.begin(), level.bytes.end());
                break;
            case TextureFormat::BC1:
            case TextureFormat::BC3:
                decoded.levels.push_back(
                    DecodeBcBlocks(image.Format(), level.bytes, level.width, level.height));
                break;
            case TextureFormat::ASTC4x4:
            case TextureFormat::ASTC6x6:
            case TextureFormat::ASTC8x8:
                decoded.levels.push_back(
                    DecodeAstc(image.Format(), level.bytes, level.width, level.height));
                break;
            case TextureFormat::PNG:
            case TextureFormat::JPEG:
                break;  // decoded whole above
        }
    }
    return decoded;
}

}  // namespace Engine
