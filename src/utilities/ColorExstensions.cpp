/*
 * Turns a plain colour into a filled texture, and through a single-pixel texture into a sprite.
 */
#include "utilities/ColorExstensions.h"

#include <vector>

#include "utilities/Texture2DExtensions.h"

namespace Corvane::Core {

std::shared_ptr<Engine::Texture2D> ColorExstensions::ToTexture2D(Engine::Color color, int width,
                                                                 int height) {
    auto texture = std::make_shared<Engine::Texture2D>("Color", width, height);
    // Widened before multiplying, so the pixel count is computed in size_t and not in int.
    const std::vector<Engine::Color> pixels(static_cast<size_t>(width) * height, color);
    texture->SetPixels(pixels);
    texture->Apply();
    return texture;
}

std::shared_ptr<const Engine::Sprite> ColorExstensions::ToSprite(Engine::Color color) {
    return Texture2DExtensions::ToSprite(ToTexture2D(color, 1, 1));
}

}  // namespace Corvane::Core
