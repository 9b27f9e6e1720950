#pragma once

#include <memory>

#include "platform/engine/Fields.h"
#include "platform/engine/Object.h"

namespace Engine {

class SceneObject;
class Transform;

// Something attached to a scene object. Its creation calls run when it first becomes part of an
// active hierarchy; OnEnable and OnDisable follow every change of that state.
class Component : public Object {
  public:
    SceneObject* Owner() const { return _owner; }
    Transform& GetTransform() const;
    template <class T>
    T* GetComponent() const;

    // True while the owner is active in the hierarchy and the component itself is enabled.
    bool IsActiveAndEnabled() const { return _activeAndEnabled; }

    // Declares the members this exact type adds (not those of its bases): what a copy copies and
    // what a scene bundle may set.
    virtual void VisitOwnFields(FieldVisitor&) {}

    // A new component of this exact runtime type, default-made and attached to nothing, so that a
    // component can be copied without knowing its type. Null when the type has no default
    // constructor or the component was not added through SceneObject::AddComponent<T>().
    std::unique_ptr<Component> NewOfSameType() const {
        return _makeSameType ? _makeSameType() : nullptr;
    }

  protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Components that can be switched off (behaviours) answer their flag.
    virtual bool EnabledSelf() const { return true; }

  private:
    friend class SceneObject;
    friend class Lifecycle;
    friend class ComponentTypes;  // makes components of registered types by name

    using Maker = std::unique_ptr<Component> (*)();
    // Each component made here can make the next one of its type in turn.
    template <class T>
    static std::unique_ptr<Component> MakeOfType() {
        std::unique_ptr<Component> made = std::make_unique<T>();
        made->_makeSameType = &MakeOfType<T>;
        return made;
    }

    Maker _makeSameType = nullptr;  // set by the typed AddComponent, which knows the exact type
    SceneObject* _owner = nullptr;
    bool _awoken = false;
    bool _activeAndEnabled = false;
    bool _released = false;  // set just before the memory goes, so per-frame lists drop it
};

}  // namespace Engine
