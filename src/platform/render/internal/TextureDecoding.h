#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/graphics/TextureImage.h"

namespace Engine {

// An image as 8-bit RGBA levels, level 0 first, each half the last down to one pixel (or, for a
// decoded block chain, as many as it had). Rows go bottom up.
struct RgbaLevels {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> levels;
};

// Decodes any stored image to RGBA8: PNG and JPEG (with a box-filtered chain made from the
// decoded picture), BC1, BC3 and ASTC level by level. An Engine::Exception says why an image
// cannot be decoded (its bytes gone, a broken file, a file of another size than it claims).
// Safe on any thread while the image's bytes are held.
RgbaLevels DecodeToRgba(const TextureImage& image);

// The next level down: each 2x2 block averaged (a lone last row or column averages with itself).
std::vector<uint8_t> HalveRgba(std::span<const uint8_t> rgba, int width, int height);

// BC1 (opaque: the fourth colour of a three-colour block is black) and BC3 blocks, row of blocks
// after row, into `width` x `height` RGBA pixels.
std::vector<uint8_t> DecodeBcBlocks(TextureFormat format, std::span<const uint8_t> blocks,
                                    int width, int height);

}  // namespace Engine
