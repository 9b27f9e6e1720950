#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Event.h"
#include "platform/engine/Fields.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

class Texture2D;

// A member that points at something outside the component: another scene object, a component
// on one, or a picture. Screen files set these by naming the object (and the picture); a list
// member gets every target named, in order. Built by ReferenceTo, never by hand.
struct ObjectReference {
    enum class Kind { SceneObject, Component, Texture };
    Kind kind = Kind::SceneObject;
    bool isList = false;
    // The referenced component type (Kind::Component), SceneObject (Kind::SceneObject), void for
    // a picture.
    std::type_index type = typeid(void);
    // Kind::SceneObject and Kind::Component: takes what the reference wants from the object
    // named (the object itself, or its component of the type) and sets it, or for a list adds
    // it. False, changing nothing, when the object has no such component.
    std::function<bool(SceneObject& target)> assign;
    // Kind::Texture: sets (adds) the picture.
    std::function<void(std::shared_ptr<const Texture2D>)> assignTexture;
    // Empties the member (a list: removes every entry).
    std::function<void()> clear;
};

namespace FieldLinksDetail {
// What a reference to a T takes from the object it names.
template <class T>
T* Pick(SceneObject& target) {
    if constexpr (std::is_same_v<T, SceneObject>)
        return &target;
    else
        return target.GetComponent<T>();
}
}  // namespace FieldLinksDetail

template <class T>
requires std::is_base_of_v<Object, T> ObjectReference ReferenceTo(Ref<T>* member) {
    ObjectReference reference;
    reference.kind = std::is_same_v<T, SceneObject> ? ObjectReference::Kind::SceneObject
                                                    : ObjectReference::Kind::Component;
    reference.type = typeid(T);
    reference.assign = [member](SceneObject& target) {
        T* picked = FieldLinksDetail::Pick<T>(target);
        if (picked)
            *member = Ref<T>(picked);
        return picked != nullptr;
    };
    reference.clear = [member] { member->Reset(); };
    return reference;
}

template <class T>
requires std::is_base_of_v<Object, T> ObjectReference ReferenceTo(std::vector<Ref<T>>* member) {
    ObjectReference reference = ReferenceTo(static_cast<Ref<T>*>(nullptr));
    reference.isList = true;
    reference.assign = [member](SceneObject& target) {
        T* picked = FieldLinksDetail::Pick<T>(target);
        if (picked)
            member->push_back(Ref<T>(picked));
        return picked != nullptr;
    };
    reference.clear = [member] { member->clear(); };
    return reference;
}

inline ObjectReference ReferenceTo(std::shared_ptr<const Texture2D>* member) {
    ObjectReference reference;
    reference.kind = ObjectReference::Kind::Texture;
    reference.assignTexture = [member](std::shared_ptr<const Texture2D> texture) {
        *member = std::move(texture);
    };
    reference.clear = [member] { member->reset(); };
    return reference;
}

inline ObjectReference ReferenceTo(std::vector<std::shared_ptr<const Texture2D>>* member) {
    ObjectReference reference;
    reference.kind = ObjectReference::Kind::Texture;
    reference.isList = true;
    reference.assignTexture = [member](std::shared_ptr<const Texture2D> texture) {
        member->push_back(std::move(texture));
    };
    reference.clear = [member] { member->clear(); };
    return reference;
}

// An event a screen file binds methods to: `listen` subscribes a method for the rest of the
// component's life. Built by EventOf.
struct EventBinding {
    std::function<void(BindableMethod)> listen;
};

namespace FieldLinksDetail {
template <class Arg>
using Plain = std::remove_cvref_t<Arg>;

template <class Arg>
constexpr bool kIsFieldType = requires(FieldValue value) {
    std::get<Plain<Arg>>(value);
};

// The argument of a bound call as the method's parameter type; a missing or mistyped argument
// is a FormatException naming the method's expectation.
template <class Arg>
Plain<Arg> ArgumentAs(const FieldValue* argument) {
    if (argument != nullptr) {
        if (const auto* typed = std::get_if<Plain<Arg>>(argument))
            return *typed;
    }
    throw FormatException("The bound method takes an argument of another type.");
}
}  // namespace FieldLinksDetail

template <class C, class Target>
requires std::is_base_of_v<Target, C> BindableMethod MethodOf(C* object, void (Target::*method)()) {
    return [object, method](const FieldValue*) { (object->*method)(); };
}

template <class C, class Target, class Arg>
requires(std::is_base_of_v<Target, C>&& FieldLinksDetail::kIsFieldType<Arg>) BindableMethod
    MethodOf(C* object, void (Target::*method)(Arg)) {
    return [object, method](const FieldValue* argument) {
        (object->*method)(FieldLinksDetail::ArgumentAs<Arg>(argument));
    };
}

template <class... Args>
EventBinding EventOf(Event<Args...>& event) {
    return {[&event](BindableMethod method) {
        // Each binding owns its method; its address identifies the handler.
        auto shared = std::make_shared<BindableMethod>(std::move(method));
        event += Handler<Args...>(shared.get(), [shared](Args... args) {
            if constexpr (sizeof...(Args) == 1 && (FieldLinksDetail::kIsFieldType<Args> && ...)) {
                const FieldValue value{FieldLinksDetail::Plain<Args>(args)...};
                (*shared)(&value);
            } else {
                (*shared)(nullptr);
            }
        });
    }};
}

}  // namespace Engine
