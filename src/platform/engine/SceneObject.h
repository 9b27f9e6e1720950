#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

namespace Engine {

// A node of a scene: a name, an active flag, a transform, components and ordered children. A
// scene owns its root objects; an object owns its children and its components.
class SceneObject final : public Object {
  public:
    // A new root object of the active scene.
    static SceneObject* Create(std::string name = "New Object");
    // A new object under `parent` (local pose at the origin), or a root of the active scene.
    static SceneObject* Create(std::string name, SceneObject* parent);

    ~SceneObject() override;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    // The name and the kind, as logs show an object.
    std::string Description() const { return _name + " (SceneObject)"; }

    // "Untagged" unless set; the main camera's object is tagged "MainCamera".
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    Transform& GetTransform() const { return *_transform; }
    Engine::Scene GetScene() const { return Engine::Scene(_sceneHandle); }

    SceneObject* Parent() const { return _parent; }
    size_t ChildCount() const { return _children.size(); }
    SceneObject* Child(size_t index) const { return _children.at(index).get(); }
    // With worldPositionStays the object keeps its world pose, else its local one. A null
    // parent makes it a root of its scene.
    void SetParent(SceneObject* parent, bool worldPositionStays = true);

    // A type that needs others on its object declares them,
    //     using RequiredComponents = std::tuple<Rigidbody, CharacterController>;
    // and each of them the object lacks is added first, in that order (with what they need in
    // turn), so the new component finds them from its Awake on.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        if constexpr (requires { typename T::RequiredComponents; })
            AddMissing(static_cast<typename T::RequiredComponents*>(nullptr));
        std::unique_ptr<Component> component = std::make_unique<T>(std::forward<Args>(args)...);
        if constexpr (std::is_default_constructible_v<T>)
            component->_makeSameType = &Component::MakeOfType<T>;
        return static_cast<T*>(AddComponent(std::move(component)));
    }
    // Adds a component made elsewhere (by a bundle loader or a copy); creation calls run at once
    // when this object is active.
    Component* AddComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& component : _components) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && !typed->IsDestroyed())
                return typed;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        CollectOwn(found);
        return found;
    }
    // Depth first, this object first; inactive objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy)
            return nullptr;
        if (T* own = GetComponent<T>())
            return own;
        for (const auto& child : _children) {
            if (T* found = child->GetComponentInChildren<T>(includeInactive))
                return found;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectInChildren(found, includeInactive);
        return found;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* node = this; node; node = node->_parent) {
            if (T* found = node->GetComponent<T>())
                return found;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

  private:
    friend class SceneRegistry;
    friend class SceneManager;  // searches collect into lists that keep their storage
    friend class Lifecycle;
    friend class Transform;

    SceneObject(std::string name, int sceneHandle);

    template <class... Required>
    void AddMissing(std::tuple<Required...>*) {
        ((GetComponent<Required>() ? nullptr : AddComponent<Required>()), ...);
    }
    template <class T>
    void CollectOwn(std::vector<T*>& found) const {
        for (const auto& component : _components) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && !typed->IsDestroyed())
                found.push_back(typed);
        }
    }
    template <class T>
    void CollectInChildren(std::vector<T*>& found, bool includeInactive) const {
        if (!includeInactive && !_activeInHierarchy)
            return;
        CollectOwn(found);
        for (const auto& child : _children)
            child->CollectInChildren(found, includeInactive);
    }
    // Takes this object out of its parent's children or its scene's roots.
    std::unique_ptr<SceneObject> Detach();
    void SetSceneRecursively(int sceneHandle);
    // Recomputes the hierarchy flag below this object and runs the enable or disable calls.
    void RefreshActiveInHierarchy();

    std::string _name;
    std::string _tag = "Untagged";
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    int _sceneHandle;
    SceneObject* _parent = nullptr;
    Transform* _transform = nullptr;
    std::vector<std::unique_ptr<SceneObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
};

template <class T>
T* Component::GetComponent() const {
    return _owner->GetComponent<T>();
}

inline Transform& Component::GetTransform() const {
    return _owner->GetTransform();
}

// Destruction is requested now and carried out at the end of the frame (OnDisable, OnDestroy,
// then the memory). Destroying an object destroys everything under it.
void Destroy(SceneObject* object);
void Destroy(Component* component);

}  // namespace Engine
