/*
 * Resolves a path one name at a time, starting from the active scene's roots and keeping a single
 * object per step.
 */
#include "support/ScenePath.h"

#include <algorithm>
#include <vector>

#include "platform/engine/SceneManager.h"

namespace TestSupport {

Engine::SceneObject* FindObject(const std::string& path) {
    Engine::SceneObject* found = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        // With no slash left, find gives npos and min cuts it to the path's length. For "A/B" the
        // steps start at 0 and 2; start then becomes 4, past the size of 3, and the loop ends.
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string step = path.substr(start, slash - start);
        std::vector<Engine::SceneObject*> candidates;
        if (!found) {
            candidates = Engine::SceneManager::GetActiveScene().GetRootObjects();
        } else {
            for (size_t i = 0; i < found->ChildCount(); ++i)
                candidates.push_back(found->Child(i));
        }
        found = nullptr;
        // A later match replaces an earlier one and there is no backtracking: if the last namesake
        // lacks the next child, the result is null.
        for (Engine::SceneObject* candidate : candidates) {
            if (candidate->Name() == step)
                found = candidate;
        }
        if (!found)
            return nullptr;
        start = slash + 1;
    }
    return found;
}

}  // namespace TestSupport
