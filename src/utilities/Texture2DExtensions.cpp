/*
 * Wraps a texture in a sprite that spans all its pixels, refusing a null texture before its size
 * is read.
 */
#include "utilities/Texture2DExtensions.h"

#include "platform/engine/Errors.h"

namespace Corvane::Core {

std::shared_ptr<const Engine::Sprite> Texture2DExtensions::ToSprite(
    std::shared_ptr<const Engine::Texture2D> texture) {
    if (!texture)
        throw Engine::ArgumentNullException("texture");
    // Measured before the texture pointer is moved into the sprite below.
    const Engine::Rect whole{0, 0, static_cast<float>(texture->Width()),
                             static_cast<float>(texture->Height())};
    return std::make_shared<const Engine::Sprite>(std::move(texture), whole, Engine::Vector2{0, 0});
}

}  // namespace Corvane::Core
