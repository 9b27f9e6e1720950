#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "platform/engine/Component.h"

namespace Engine {

// The component types a scene bundle may hold, by the name the bundle stores ("Engine.Camera").
// The engine registers its own (mesh filter and renderer, camera, light); the app registers its
// components before it loads or writes bundles with them. A bundle naming a type that is not
// registered is refused: its objects would come out silently incomplete otherwise.
class ComponentTypes {
  public:
    template <class T>
    static void Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>);
        Add(std::move(name), typeid(T), &Component::MakeOfType<T>);
    }

    // A new, unattached component of the named type, or null when none is registered under it.
    static std::unique_ptr<Component> Create(std::string_view name);
    static bool IsRegistered(std::string_view name);
    // The registered name of the component's runtime type; empty when it is not registered.
    static std::string NameOf(const Component& component);

  private:
    struct Registry;
    static Registry& Types();
    static void Add(std::string name, std::type_index type, Component::Maker make);
};

}  // namespace Engine
