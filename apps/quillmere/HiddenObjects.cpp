/*
 * Switches off the objects at the given paths in each scene that loads, and remembers which paths
 * have matched. The constructor subscribes to SceneLoaded and the destructor must remove the same
 * binding, or the event would call a destroyed object.
 */
#include "HiddenObjects.h"

#include <string_view>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace Quillmere::Player {
namespace {

// The object at the path of names in the scene; null when there is none.
Engine::SceneObject* Find(const Engine::Scene& scene, std::string_view path) {
    const size_t slash = path.find('/');
    Engine::SceneObject* object = scene.FindRootObject(path.substr(0, slash));
    // For World/Oak the root World is found first, then its child Oak. A path without a slash
    // skips the loop, and a missing name leaves object null and ends it.
    for (size_t start = slash; object && start != std::string_view::npos;) {
        const size_t end = path.find('/', start + 1);
        const std::string_view name = path.substr(start + 1, end - start - 1);
        Engine::SceneObject* parent = object;
        object = nullptr;
        for (size_t i = 0; i < parent->ChildCount() && !object; ++i) {
            if (parent->Child(i)->Name() == name)
                object = parent->Child(i);
        }
        start = end;
    }
    return object;
}

}  // namespace

HiddenObjects::HiddenObjects(std::vector<std::string> paths)
    : _paths(std::move(paths)), _found(_paths.size(), false) {
    Engine::SceneManager::SceneLoaded() += Engine::Bind(this, &HiddenObjects::OnSceneLoaded);
}

HiddenObjects::~HiddenObjects() {
    Engine::SceneManager::SceneLoaded() -= Engine::Bind(this, &HiddenObjects::OnSceneLoaded);
}

std::vector<std::string> HiddenObjects::NotFound() const {
    std::vector<std::string> missing;
    for (size_t i = 0; i < _paths.size(); ++i) {
        if (!_found[i])
            missing.push_back(_paths[i]);
    }
    return missing;
}

void HiddenObjects::OnSceneLoaded(Engine::Scene scene, Engine::LoadSceneMode) {
    for (size_t i = 0; i < _paths.size(); ++i) {
        if (Engine::SceneObject* object = Find(scene, _paths[i])) {
            object->SetActive(false);
            // Never reset, so NotFound names the paths that no scene so far has matched.
            _found[i] = true;
        }
    }
}

}  // namespace Quillmere::Player
