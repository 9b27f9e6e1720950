#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/TextureImage.h"

namespace GpuTests {

using Rgba = std::array<uint8_t, 4>;

// A 565 colour as the BC blocks store it, and the 8-bit colour it decodes to.
struct Colour565 {
    int r5, g6, b5;
    uint16_t Packed() const { return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5); }
    Rgba Expanded() const;
};

// Images of one flat colour per level, as the packer would store them: `levels` levels from
// `size` x `size` down, each of `colours[level]` (the last colour repeats).
std::shared_ptr<Engine::TextureImage> RgbaChain(int size, int levels,
                                                const std::vector<Rgba>& colours);
std::shared_ptr<Engine::TextureImage> BcChain(Engine::TextureFormat format, int size, int levels,
                                              const std::vector<Colour565>& colours);
// One level of ASTC blocks of the given size, encoded by the ASTC codec.
std::shared_ptr<Engine::TextureImage> AstcImage(Engine::TextureFormat format, int width, int height,
                                                Rgba colour);
// A PNG or JPEG file of `width` x `height`, its rows from the top down as files have them.
std::vector<uint8_t> EncodedFile(Engine::TextureFormat format, int width, int height,
                                 const std::vector<uint8_t>& topDownRgba);
std::shared_ptr<Engine::TextureImage> FileImage(Engine::TextureFormat format, int width, int height,
                                                Rgba colour);

// The bytes of every level of a chain of that format from `size` x `size` down.
size_t ChainBytes(Engine::TextureFormat format, int size, int levels);

}  // namespace GpuTests
