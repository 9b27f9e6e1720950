/*
 * Hands a texture to event handlers as a shared pointer, refusing null at construction so that
 * handlers need not check for it.
 */
#pragma once

#include <memory>

#include "platform/engine/Errors.h"
#include "platform/engine/EventArgs.h"

namespace Engine {
class Texture2D;
}

namespace Corvane::Core {

class Texture2DEventArgs : public Engine::EventArgs {
  public:
    explicit Texture2DEventArgs(std::shared_ptr<Engine::Texture2D> texture)
        : _texture(std::move(texture)) {
        // Tests the member because the parameter has been moved from and is empty by now.
        if (!_texture)
            throw Engine::ArgumentNullException("texture");
    }
    const std::shared_ptr<Engine::Texture2D>& Texture() const { return _texture; }

  private:
    std::shared_ptr<Engine::Texture2D> _texture;
};

}  // namespace Corvane::Core
