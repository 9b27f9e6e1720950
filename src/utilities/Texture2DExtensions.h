#pragma once

#include <memory>

#include "platform/graphics/Sprite.h"
#include "platform/graphics/Texture2D.h"

namespace Corvane::Core {

class Texture2DExtensions {
  public:
    // A picture of the whole texture, placed by its lower left corner, at the engine's default
    // pixels per unit.
    static std::shared_ptr<const Engine::Sprite> ToSprite(
        std::shared_ptr<const Engine::Texture2D> texture);
};

}  // namespace Corvane::Core
