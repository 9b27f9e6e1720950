/*
 * Copies the declared members of one component to another of the same exact type. Each component
 * is visited once to collect its properties and fields into lists, and the two sides are then
 * paired by name. Properties are copied one at a time, so a failing one costs only itself, while a
 * failing field ends the copy with its exception.
 */
#include "utilities/ComponentExtension.h"

#include <exception>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"

namespace Corvane::Core {
namespace {

// The members one component declares, in declaration order.
class DeclaredMembers final : public Engine::FieldVisitor {
  public:
    template <class Member>
    struct Named {
        std::string name;
        Member member;
    };

    // The visit calls back into Field and Property during construction; both lists already exist
    // by then, since members are initialised before the constructor's body runs.
    explicit DeclaredMembers(Engine::Component& component) { component.VisitOwnFields(*this); }

    void Field(std::string_view name, Engine::FieldRef field) override {
        fields.push_back({std::string(name), field});
    }
    void Property(std::string_view name, const Engine::PropertyAccess& property) override {
        properties.push_back({std::string(name), property});
    }

    std::vector<Named<Engine::PropertyAccess>> properties;
    std::vector<Named<Engine::FieldRef>> fields;
};

// Matched by name, so a type that declares its members conditionally is still copied safely.
template <class Member>
const Member* Find(const std::vector<DeclaredMembers::Named<Member>>& members,
                   const std::string& name) {
    // A linear search in which the first match wins, should a name be declared twice.
    for (const auto& named : members) {
        if (named.name == name)
            return &named.member;
    }
    return nullptr;
}

void LogSkippedProperty(const Engine::Component& component, const std::string& property,
                        const std::string& reason) {
    Engine::Log::Error("ComponentExtension: the property " + property + " of " +
                       Engine::FullTypeName(typeid(component)) +
                       " could not be copied and was skipped: " + reason);
}

}  // namespace

bool ComponentExtension::CopyOwnFields(Engine::Component* destination,
                                       Engine::Component* original) {
    // Both null checks come before the type comparison, which dereferences the pointers.
    if (destination == nullptr)
        throw Engine::ArgumentNullException("destination");
    if (original == nullptr)
        throw Engine::ArgumentNullException("original");
    if (typeid(*destination) != typeid(*original))
        return false;

    DeclaredMembers target(*destination);
    DeclaredMembers source(*original);
    for (const auto& [name, property] : target.properties) {
        const Engine::PropertyAccess* from = Find(source.properties, name);
        // A property without a setter, or one the source did not declare, is passed over without a
        // log entry.
        if (!property.set || from == nullptr)
            continue;
        // The read and the write share one try block, so an exception from either side skips just
        // this property.
        try {
            property.set(from->get());
        } catch (const std::exception& error) {
            LogSkippedProperty(*destination, name,
                               Engine::FullTypeName(typeid(error)) + ": " + error.what());
        } catch (...) {
            LogSkippedProperty(*destination, name, "an unknown exception");
        }
    }
    // Fields come last, so where a property's setter has also changed a declared field, the
    // source's field value is what remains.
    for (const auto& [name, field] : target.fields) {
        if (const Engine::FieldRef* from = Find(source.fields, name))
            Engine::WriteField(field, Engine::ReadField(*from));
    }
    return true;
}

}  // namespace Corvane::Core
