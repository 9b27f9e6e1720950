/*
 * Keeps the tree of objects consistent while they are created, moved, switched on and off or given
 * components. The parent or the scene's root list owns an object through a unique_ptr, and Detach
 * hands that pointer over during a move. Changes of activity or place lead to
 * RefreshActiveInHierarchy, which compares the new hierarchy flag with the stored one and passes
 * the components to the Lifecycle. Destroy leaves removal to the Lifecycle as well.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>

#include "platform/engine/Errors.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneRegistry.h"

namespace Engine {

SceneObject::SceneObject(std::string name, int sceneHandle)
    : _name(std::move(name)), _sceneHandle(sceneHandle) {
    auto transform = std::make_unique<Transform>();
    _transform = transform.get();
    _transform->_owner = this;
    // Added directly, since AddComponent refuses transforms; _transform stays a borrowed pointer
    // to this first component.
    _components.push_back(std::move(transform));
}

SceneObject::~SceneObject() {
    // Children first, then components, so nothing below outlives what it hangs from.
    _children.clear();
    _components.clear();
}

SceneObject* SceneObject::Create(std::string name) {
    return Create(std::move(name), nullptr);
}

// The object starts as a root of the parent's scene and is then moved below the parent; false
// keeps its local pose.
SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
    SceneRegistry& scenes = Runtime::Current().Scenes();
    SceneRegistry::SceneData& scene =
        parent ? *scenes.Find(parent->_sceneHandle) : scenes.SceneForNewObjects();
    SceneObject* created = scenes.CreateObject(scene, std::move(name));
    if (parent)
        created->SetParent(parent, false);
    return created;
}

void SceneObject::SetActive(bool active) {
    if (_activeSelf == active)
        return;
    _activeSelf = active;
    RefreshActiveInHierarchy();
}

// Combines the object's own flag, its parent's hierarchy flag (for a root, the scene's activated
// flag) and whether it is destroyed. An unchanged result ends the walk, since the children depend
// on this object through that flag alone: under an inactive parent, SetActive(true) changes
// _activeSelf and nothing more.
void SceneObject::RefreshActiveInHierarchy() {
    SceneRegistry::SceneData* scene = Runtime::Current().Scenes().Find(_sceneHandle);
    bool parentActive = _parent ? _parent->_activeInHierarchy : (scene && scene->activated);
    bool active = _activeSelf && parentActive && !IsDestroyed();
    if (active == _activeInHierarchy)
        return;
    _activeInHierarchy = active;
    Lifecycle& lifecycle = Runtime::Current().GetLifecycle();
    // Indices, not iterators: an enable call may add components or children.
    for (size_t i = 0; i < _components.size(); ++i) {
        if (_activeInHierarchy) {
            lifecycle.Enter(*_components[i]);
        } else {
            lifecycle.Leave(*_components[i]);
        }
    }
    for (size_t i = 0; i < _children.size(); ++i)
        _children[i]->RefreshActiveInHierarchy();
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component)
        throw ArgumentNullException("component");
    if (dynamic_cast<Transform*>(component.get()))
        throw InvalidOperationException("An object has exactly one transform.");
    Component* added = component.get();
    // Set before Enter, because the component reaches its object through _owner.
    added->_owner = this;
    _components.push_back(std::move(component));
    if (_activeInHierarchy)
        Runtime::Current().GetLifecycle().Enter(*added);
    return added;
}

// Moves the owning pointer out of the list that holds it, which must contain the object. The
// caller has to store the result, or the whole subtree is freed with it.
std::unique_ptr<SceneObject> SceneObject::Detach() {
    auto take = [this](std::vector<std::unique_ptr<SceneObject>>& list) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [this](const auto& item) { return item.get() == this; });
        std::unique_ptr<SceneObject> taken = std::move(*found);
        list.erase(found);
        return taken;
    };
    if (_parent) {
        auto taken = take(_parent->_children);
        _parent = nullptr;
        return taken;
    }
    return take(Runtime::Current().Scenes().Find(_sceneHandle)->roots);
}

void SceneObject::SetSceneRecursively(int sceneHandle) {
    _sceneHandle = sceneHandle;
    for (auto& child : _children)
        child->SetSceneRecursively(sceneHandle);
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    if (parent == _parent)
        return;
    // Walks up from the new parent before anything is changed: with A above B above C, putting A
    // under C meets C, B, then A and throws.
    for (SceneObject* node = parent; node; node = node->_parent) {
        if (node == this)
            throw InvalidOperationException("An object cannot be parented under itself.");
    }
    // Read before the move, while the old parents still define the world pose.
    Vector3 position = _transform->Position();
    Quaternion rotation = _transform->Rotation();
    Vector3 scale = _transform->LossyScale();

    SceneRegistry& scenes = Runtime::Current().Scenes();
    _transform->Touch();  // the world pose now composes with other parents
    std::unique_ptr<SceneObject> self = Detach();
    if (parent) {
        SetSceneRecursively(parent->_sceneHandle);
        // Set only after Detach, which needs the old _parent to find the list the object is in.
        _parent = parent;
        parent->_children.push_back(std::move(self));
    } else {
        scenes.AddRoot(*scenes.Find(_sceneHandle), std::move(self));
    }
    if (worldPositionStays) {
        _transform->SetPosition(position);
        _transform->SetRotation(rotation);
        Vector3 parentScale = parent ? parent->_transform->LossyScale() : Vector3::One();
        _transform->SetLocalScale(Vector3::InverseScale(scale, parentScale));
    }
    RefreshActiveInHierarchy();
}

void Destroy(SceneObject* object) {
    if (object)
        Runtime::Current().GetLifecycle().RequestDestroy(*object);
}

void Destroy(Component* component) {
    if (component)
        Runtime::Current().GetLifecycle().RequestDestroy(*component);
}

}  // namespace Engine
