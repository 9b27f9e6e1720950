#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/engine/Math.h"

namespace Engine {

// A captured frame: 8-bit RGBA, rows from the top down, as image files store them.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // The pixel `x` from the left and `y` from the top, each channel in 0..1.
    Color Pixel(int x, int y) const;
    // Writes the image as a PNG file (8-bit RGBA, no interlacing). Throws Engine::Exception
    // naming the path when the file cannot be written.
    void WritePng(const std::filesystem::path& path) const;
};

}  // namespace Engine
