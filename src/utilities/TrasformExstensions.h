#pragma once

#include "platform/engine/Transform.h"

// Operations on a transform that the app uses instead of walking the scene graph by hand.
class TrasformExstensions {
  public:
    // Requests the destruction of every direct child's object. The engine carries it out at the
    // end of the frame, so until then the children are still listed. Returns `transform`.
    static Engine::Transform* DestroyChildren(Engine::Transform* transform);
};
