/*
 * Answers questions about a scene from an integer handle. The members resolve the handle afresh
 * through Data and the running Runtime's registry, so a copy kept past an unload turns invalid
 * instead of dangling. The queries then fall back to empty values, while CreateObject throws.
 */
#include "platform/engine/Scene.h"

#include "platform/engine/Errors.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneRegistry.h"

namespace Engine {
namespace {
// Null both without a Runtime and for a handle no longer registered. A scene still being built is
// found too, so IsValid can hold while IsLoaded does not.
SceneRegistry::SceneData* Data(int handle) {
    return Runtime::Exists() ? Runtime::Current().Scenes().Find(handle) : nullptr;
}
}  // namespace

bool Scene::IsValid() const {
    return Data(_handle) != nullptr;
}

bool Scene::IsLoaded() const {
    auto* data = Data(_handle);
    return data && data->loaded;
}

std::string Scene::Name() const {
    auto* data = Data(_handle);
    return data ? data->name : std::string();
}

std::string Scene::Path() const {
    auto* data = Data(_handle);
    return data ? data->path : std::string();
}

int Scene::BuildIndex() const {
    auto* data = Data(_handle);
    return data ? data->buildIndex : -1;
}

size_t Scene::RootCount() const {
    auto* data = Data(_handle);
    return data ? data->roots.size() : 0;
}

// The pointers are borrowed: the scene keeps ownership, and later root changes do not touch this
// copy.
std::vector<SceneObject*> Scene::GetRootObjects() const {
    std::vector<SceneObject*> roots;
    if (auto* data = Data(_handle)) {
        for (const auto& root : data->roots)
            roots.push_back(root.get());
    }
    return roots;
}

SceneObject* Scene::FindRootObject(std::string_view name) const {
    if (auto* data = Data(_handle)) {
        for (const auto& root : data->roots) {
            if (root->Name() == name)
                return root.get();
        }
    }
    return nullptr;
}

SceneObject* Scene::CreateObject(std::string name) const {
    SceneRegistry::SceneData* data = Data(_handle);
    if (!data)
        throw InvalidOperationException("The scene is not loaded.");
    return Runtime::Current().Scenes().CreateObject(*data, std::move(name));
}

}  // namespace Engine
