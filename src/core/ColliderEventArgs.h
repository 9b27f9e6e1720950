/*
 * Hands event listeners a collider that cannot be null, since construction throws otherwise.
 */
#pragma once

#include "platform/engine/Errors.h"
#include "platform/engine/EventArgs.h"

namespace Engine {
class Collider;
}

namespace Corvane::Core {

class ColliderEventArgs : public Engine::EventArgs {
  public:
    explicit ColliderEventArgs(Engine::Collider* collider) : _collider(collider) {
        if (collider == nullptr)
            throw Engine::ArgumentNullException("collider");
    }
    Engine::Collider* Collider() const { return _collider; }

  private:
    // Not owned: nothing here deletes it or keeps it alive.
    Engine::Collider* _collider;
};

}  // namespace Corvane::Core
