#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Texture2D.h"

namespace ShellTests {

using Picture = std::shared_ptr<const Engine::Texture2D>;

inline Picture MakePicture(const std::string& name) {
    return std::make_shared<Engine::Texture2D>(name, 1, 1,
                                               std::vector<uint8_t>{255, 255, 255, 255});
}

// Sets a component's references by the names it declares, as a screen file does: each object
// named gives the reference what it wants of it (the object, or its component of the type);
// each picture named is set, or added to a list in order.
struct Links {
    std::map<std::string, std::vector<Engine::SceneObject*>> objects;
    std::map<std::string, std::vector<Picture>> pictures;

    void ApplyTo(Engine::Component& component) const {
        struct Setter final : Engine::FieldVisitor {
            const Links& links;
            explicit Setter(const Links& l) : links(l) {}
            void Field(std::string_view, Engine::FieldRef) override {}
            void Property(std::string_view, const Engine::PropertyAccess&) override {}
            void Reference(std::string_view name,
                           const Engine::ObjectReference& reference) override {
                if (auto found = links.objects.find(std::string(name));
                    found != links.objects.end()) {
                    for (Engine::SceneObject* object : found->second)
                        reference.assign(*object);
                }
                if (auto found = links.pictures.find(std::string(name));
                    found != links.pictures.end()) {
                    for (const Picture& picture : found->second)
                        reference.assignTexture(picture);
                }
            }
        } setter(*this);
        component.VisitOwnFields(setter);
    }
};

}  // namespace ShellTests
