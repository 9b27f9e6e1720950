#pragma once

#include <unordered_set>
#include <vector>

#include "platform/engine/SceneObject.h"

namespace Corvane::Core {

class SceneUtils {
  public:
    // Reduces the given objects to their topmost members: each result is one of them whose
    // parent is not among them. No duplicates; the order is not defined.
    static std::vector<Engine::SceneObject*> FindParents(
        const std::vector<Engine::SceneObject*>& objects);

  private:
    // Climbs from `member` while the parent is itself in `set`.
    static Engine::SceneObject* FindParent(Engine::SceneObject* member,
                                           const std::unordered_set<Engine::SceneObject*>& set);
};

}  // namespace Corvane::Core
