#pragma once

#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"

namespace Corvane::Core {

class SceneObjectUtils {
  public:
    // Searches the root objects of the active scene in their order: a root of that name, active
    // or not, is the answer; else SceneObjectExstensions::FindChild under that root. Null when
    // nothing matches.
    static Engine::SceneObject* Find(const std::string& name, bool includeInactive);
    // The unit vector from the source's world position to the target's. At the same position the
    // length is zero and the components are not numbers.
    static Engine::Vector3 GetDirection(Engine::SceneObject* target, Engine::SceneObject* source);
};

}  // namespace Corvane::Core
