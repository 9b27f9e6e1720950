/*
 * Reduces a list of scene objects to the topmost ones by climbing from each through listed
 * parents.
 */
#include "utilities/SceneUtils.h"

#include "platform/engine/Errors.h"

namespace Corvane::Core {

std::vector<Engine::SceneObject*> SceneUtils::FindParents(
    const std::vector<Engine::SceneObject*>& objects) {
    const std::unordered_set<Engine::SceneObject*> set(objects.begin(), objects.end());
    if (set.contains(nullptr))
        throw Engine::ArgumentNullException("objects");
    std::unordered_set<Engine::SceneObject*> parents;
    for (Engine::SceneObject* member : set)
        parents.insert(FindParent(member, set));
    return {parents.begin(), parents.end()};
}

Engine::SceneObject* SceneUtils::FindParent(Engine::SceneObject* member,
                                            const std::unordered_set<Engine::SceneObject*>& set) {
    // The climb stops at the first unlisted parent: with A over B over C and only A and C given, C
    // stays a result of its own.
    while (member->Parent() != nullptr && set.contains(member->Parent()))
        member = member->Parent();
    return member;
}

}  // namespace Corvane::Core
