/*
 * Stateless helpers that find an object in the active scene by name and compute the direction
 * between two objects.
 */
#include "utilities/SceneObjectUtils.h"

#include "platform/engine/Errors.h"
#include "platform/engine/SceneManager.h"
#include "utilities/SceneObjectExstensions.h"

namespace Corvane::Core {

Engine::SceneObject* SceneObjectUtils::Find(const std::string& name, bool includeInactive) {
    // Each root's subtree is searched before the next root, so a match under the first root wins
    // over a second root bearing the name.
    for (Engine::SceneObject* root : Engine::SceneManager::GetActiveScene().GetRootObjects()) {
        if (root->Name() == name)
            return root;
        if (Engine::SceneObject* found =
                SceneObjectExstensions::FindChild(root, name, includeInactive))
            return found;
    }
    return nullptr;
}

Engine::Vector3 SceneObjectUtils::GetDirection(Engine::SceneObject* target,
                                               Engine::SceneObject* source) {
    if (target == nullptr)
        throw Engine::ArgumentNullException("target");
    if (source == nullptr)
        throw Engine::ArgumentNullException("source");
    // From (1, 0, 0) to (4, 0, 4) the difference is (3, 0, 4), its length 5 and the result (0.6,
    // 0, 0.8).
    Engine::Vector3 difference =
        target->GetTransform().Position() - source->GetTransform().Position();
    // Not Normalized(): that answers zero for a zero length, where callers get not-a-number.
    return difference / difference.Magnitude();
}

}  // namespace Corvane::Core
