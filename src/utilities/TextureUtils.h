#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/graphics/Texture2D.h"

namespace Corvane::Core {

// Pictures made from pictures. Each returns new textures and leaves its input alone; an input
// whose pixels cannot be read (a bundle's, once on the device) raises the texture's own error.
class TextureUtils {
  public:
    // Bilinear samples of the source at each target pixel's normalised corner, without mip maps.
    static std::shared_ptr<Engine::Texture2D> ScaleTexture(const Engine::Texture2D& source,
                                                           int targetWidth, int targetHeight);
    // 0.299 red + 0.587 green + 0.114 blue in every colour channel; alpha kept.
    static std::shared_ptr<Engine::Texture2D> MakeGrayscale(const Engine::Texture2D& targetTexture);
    // contrast in -100 (flat grey) .. 100 (doubled), 0 leaving the picture as it is.
    static std::shared_ptr<Engine::Texture2D> ApplyContrast(float contrast,
                                                            const Engine::Texture2D& inputTexture);
    static Engine::Color ColorFromRGBA(int red, int green, int blue, float alpha);
    // columnsNumber x rowsNumber parts of equal size, column by column, each from row 0 up;
    // leftover pixels at the right and top are dropped.
    static std::vector<std::shared_ptr<Engine::Texture2D>> MakeTextureParts(
        const Engine::Texture2D& targetTexture, int columnsNumber, int rowsNumber);
    // The square of that size around the centre; a size the texture cannot hold becomes its
    // smaller side minus one.
    static std::shared_ptr<Engine::Texture2D> TakeTheCenterSquareTexture(
        const Engine::Texture2D& targetTexture, int squareTextureSize);
};

}  // namespace Corvane::Core
