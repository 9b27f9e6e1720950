#pragma once

#include <memory>

#include "platform/engine/Math.h"
#include "platform/graphics/Sprite.h"
#include "platform/graphics/Texture2D.h"

namespace Corvane::Core {

class ColorExstensions {
  public:
    // A texture of that size (with mip maps) whose every pixel is the colour.
    static std::shared_ptr<Engine::Texture2D> ToTexture2D(Engine::Color color, int width,
                                                          int height);
    // The picture of a 1 x 1 such texture.
    static std::shared_ptr<const Engine::Sprite> ToSprite(Engine::Color color);
};

}  // namespace Corvane::Core
