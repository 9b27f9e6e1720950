/*
 * Builds new textures from the pixels of existing ones by scaling, recolouring or cutting them,
 * and converts byte colours to float ones. Each texture operation computes into a fresh texture
 * named after its source and calls Apply before handing it back. The recolouring functions work on
 * the whole pixel vector, while scaling samples point by point. The two cutting functions share
 * CopyBlock and must hand it a rectangle that lies inside the source. Pixel vectors run row by
 * row, so pixel (x, y) is at index y * width + x.
 */
#include "utilities/TextureUtils.h"

#include <algorithm>
#include <string>

#include "platform/engine/Errors.h"

namespace Corvane::Core {
namespace {

// The block of `width` x `height` pixels whose lower left corner is at (x, y), as a new texture.
std::shared_ptr<Engine::Texture2D> CopyBlock(const Engine::Texture2D& source,
                                             const std::vector<Engine::Color32>& pixels, int x,
                                             int y, int width, int height) {
    auto block = std::make_shared<Engine::Texture2D>(source.Name(), width, height);
    // The cast widens the product before it is computed, so that a large block does not overflow
    // int.
    std::vector<Engine::Color32> copied(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        // Source rows lie source.Width() apart: in a source 8 pixels wide, a block at x = 2, y = 1
        // takes its row 0 from index 1 * 8 + 2 = 10 and its row 1 from 18. No bounds are checked
        // here.
        const auto from =
            pixels.begin() + static_cast<std::ptrdiff_t>(y + row) * source.Width() + x;
        std::copy(from, from + width, copied.begin() + static_cast<std::ptrdiff_t>(row) * width);
    }
    block->SetPixels32(copied);
    block->Apply();
    return block;
}

}  // namespace

std::shared_ptr<Engine::Texture2D> TextureUtils::ScaleTexture(const Engine::Texture2D& source,
                                                              int targetWidth, int targetHeight) {
    auto result = std::make_shared<Engine::Texture2D>(source.Name(), targetWidth, targetHeight);
    result->SetMipMaps(false);
    for (int y = 0; y < targetHeight; ++y) {
        for (int x = 0; x < targetWidth; ++x) {
            // Dividing by the target size, not by the size minus one, keeps both coordinates below
            // 1: a target 4 wide samples at 0, 0.25, 0.5 and 0.75. The casts come first because
            // integer division would give 0 throughout.
            result->SetPixel(x, y,
                             source.GetPixelBilinear(static_cast<float>(x) / targetWidth,
                                                     static_cast<float>(y) / targetHeight));
        }
    }
    result->Apply();
    return result;
}

std::shared_ptr<Engine::Texture2D> TextureUtils::MakeGrayscale(
    const Engine::Texture2D& targetTexture) {
    std::vector<Engine::Color> pixels = targetTexture.GetPixels();
    for (Engine::Color& pixel : pixels) {
        // The weights add up to 1, so white stays 1 and black stays 0, while pure red becomes
        // 0.299 in each channel.
        const float gray = 0.299f * pixel.r + 0.587f * pixel.g + 0.114f * pixel.b;
        pixel = {gray, gray, gray, pixel.a};
    }
    auto result = std::make_shared<Engine::Texture2D>(targetTexture.Name(), targetTexture.Width(),
                                                      targetTexture.Height());
    result->SetPixels(pixels);
    result->Apply();
    return result;
}

std::shared_ptr<Engine::Texture2D> TextureUtils::ApplyContrast(
    float contrast, const Engine::Texture2D& inputTexture) {
    // Clamping first keeps the factor between 0 and 2: a contrast of -50 gives 0.5, and 250 counts
    // as 100 and gives 2.
    const float factor = (std::clamp(contrast, -100.0f, 100.0f) + 100.0f) / 100.0f;
    // With factor 2, channel 200 gives 2 * 72.5 + 127.5 = 272.5, truncated to 272 and clamped to
    // 255, while channel 100 gives 72.5 and becomes 72.
    auto adjust = [factor](uint8_t channel) {
        // (factor (channel / 255 - 0.5) + 0.5) 255, truncated toward zero (the flat grey of -100,
        // 127.5, becomes 127). Written around 127.5 rather than through channel / 255: the
        // division rounds, and 0 would then turn some channels one lower when truncated.
        const int value =
            static_cast<int>(factor * (static_cast<float>(channel) - 127.5f) + 127.5f);
        // The clamp must come before the cast, since a byte would wrap around: 272 would turn into
        // 16.
        return static_cast<uint8_t>(std::clamp(value, 0, 255));
    };
    std::vector<Engine::Color32> pixels = inputTexture.GetPixels32();
    for (Engine::Color32& pixel : pixels)
        pixel = {adjust(pixel.r), adjust(pixel.g), adjust(pixel.b), pixel.a};
    auto result = std::make_shared<Engine::Texture2D>(inputTexture.Name(), inputTexture.Width(),
                                                      inputTexture.Height());
    result->SetPixels32(pixels);
    result->Apply();
    return result;
}

// The three colours are scaled from 0..255, whereas alpha passes through as the fraction it
// already is. Nothing is clamped, so a red of 510 gives 2.
Engine::Color TextureUtils::ColorFromRGBA(int red, int green, int blue, float alpha) {
    return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
            static_cast<float>(blue) / 255.0f, alpha};
}

std::vector<std::shared_ptr<Engine::Texture2D>> TextureUtils::MakeTextureParts(
    const Engine::Texture2D& targetTexture, int columnsNumber, int rowsNumber) {
    // Without this a zero would divide the size by nothing, and a count past the size would make
    // parts of no pixels.
    if (columnsNumber <= 0 || columnsNumber > targetTexture.Width())
        throw Engine::ArgumentOutOfRangeException(
            "columnsNumber", "The texture cannot be cut into " + std::to_string(columnsNumber) +
                                 " columns: it is " + std::to_string(targetTexture.Width()) +
                                 " pixels wide.");
    if (rowsNumber <= 0 || rowsNumber > targetTexture.Height())
        throw Engine::ArgumentOutOfRangeException(
            "rowsNumber", "The texture cannot be cut into " + std::to_string(rowsNumber) +
                              " rows: it is " + std::to_string(targetTexture.Height()) +
                              " pixels high.");
    // Integer division drops the remainder: 10 pixels in 3 columns give parts 3 wide, and the
    // tenth column of pixels is in none. The checks above keep both sides at 1 or more.
    const int partWidth = targetTexture.Width() / columnsNumber;
    const int partHeight = targetTexture.Height() / rowsNumber;
    // Read once and shared by all the blocks, rather than once per part.
    const std::vector<Engine::Color32> pixels = targetTexture.GetPixels32();
    std::vector<std::shared_ptr<Engine::Texture2D>> parts;
    parts.reserve(static_cast<size_t>(columnsNumber) * rowsNumber);
    // With columns in the outer loop, the part at column i and row j lands at index i * rowsNumber
    // + j: for 2 rows, column 1 holds parts 2 and 3.
    for (int i = 0; i < columnsNumber; ++i) {
        for (int j = 0; j < rowsNumber; ++j)
            parts.push_back(CopyBlock(targetTexture, pixels, partWidth * i, partHeight * j,
                                      partWidth, partHeight));
    }
    return parts;
}

std::shared_ptr<Engine::Texture2D> TextureUtils::TakeTheCenterSquareTexture(
    const Engine::Texture2D& targetTexture, int squareTextureSize) {
    const int width = targetTexture.Width(), height = targetTexture.Height();
    int size = squareTextureSize;
    // A size equal to the smaller side is kept: a 100 x 60 texture gives 60 when asked for 60, but
    // 59 when asked for 80.
    if (height < size || width < size)
        size = std::min(height, width) - 1;
    // A one-pixel side leaves no square (its side minus one), nor does a size below one.
    if (size <= 0)
        throw Engine::ArgumentOutOfRangeException(
            "squareTextureSize", "No square of " + std::to_string(squareTextureSize) +
                                     " pixels can be taken from a " + std::to_string(width) +
                                     " x " + std::to_string(height) + " texture.");
    // Both halves round down, which keeps the square inside: size 59 in a height of 60 starts at
    // row 30 - 29 = 1 and ends at row 59.
    const int offset = size / 2;
    return CopyBlock(targetTexture, targetTexture.GetPixels32(), width / 2 - offset,
                     height / 2 - offset, size, size);
}

}  // namespace Corvane::Core
