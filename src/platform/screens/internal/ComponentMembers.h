#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/FieldLinks.h"

namespace Engine {

// What a screen file may set on a component type, as its VisitOwnFields declares it: plain
// values (a property only when it can be written), references, events, and the methods that
// bindings may call.
struct ComponentMembers final : FieldVisitor {
    struct Member {
        enum class Kind { Value, Reference, Event };
        Kind kind = Kind::Value;
        size_t valueType = 0;  // the index of FieldValue's alternative
        ObjectReference::Kind reference = ObjectReference::Kind::SceneObject;
        bool isList = false;
    };

    explicit ComponentMembers(Component& prototype) { prototype.VisitOwnFields(*this); }

    void Field(std::string_view name, FieldRef field) override {
        members.insert_or_assign(std::string(name), Member{Member::Kind::Value, field.index()});
    }
    void Property(std::string_view name, const PropertyAccess& property) override {
        if (!property.set)
            return;
        try {
            members.insert_or_assign(std::string(name),
                                     Member{Member::Kind::Value, property.get().index()});
        } catch (const std::exception&) {
            // A property that cannot be read here cannot be checked, so it cannot be set.
        }
    }
    void Reference(std::string_view name, const ObjectReference& reference) override {
        members.insert_or_assign(std::string(name), Member{Member::Kind::Reference, 0,
                                                           reference.kind, reference.isList});
    }
    void EventField(std::string_view name, const EventBinding&) override {
        members.insert_or_assign(std::string(name), Member{Member::Kind::Event});
    }
    void Method(std::string_view name, const BindableMethod&) override { methods.emplace(name); }

    std::map<std::string, Member> members;
    std::set<std::string, std::less<>> methods;
    bool isBehaviour = false;
};

// Whether a binding's "component" names the registered type: by the whole name, or by its last
// dot-separated part ("HomeController" for "Corvane.Quillmere.HomeController").
inline bool NamesComponentType(std::string_view registered, std::string_view written) {
    if (registered == written)
        return true;
    const size_t dot = registered.rfind('.');
    return dot != std::string_view::npos && registered.substr(dot + 1) == written;
}

}  // namespace Engine
