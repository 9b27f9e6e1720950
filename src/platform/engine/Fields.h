#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/Math.h"

namespace Engine {

// A component declares its serialisable members once, through a visitor; copying a component and
// filling one from a scene bundle both go through that declaration (C++ has no reflection).
// A list of texts is a value of its own kind, so that a component may keep a list of names (of
// files, say) that a scene sets.
using StringList = std::vector<std::string>;
using FieldValue = std::variant<bool, int, float, double, std::string, Vector2, Vector3, Quaternion,
                                Color, StringList>;
using FieldRef = std::variant<bool*, int*, float*, double*, std::string*, Vector2*, Vector3*,
                              Quaternion*, Color*, StringList*>;

// A member reached through accessors; either may throw, which a visitor reports and skips.
struct PropertyAccess {
    std::function<FieldValue()> get;
    std::function<void(const FieldValue&)> set;  // empty for a read-only property
};

// Links to what lies outside the component (FieldLinks.h builds them): references to objects,
// components and pictures, events that methods can be bound to, and the methods.
struct ObjectReference;
struct EventBinding;
// A method a screen file may bind to an event. It is called with the binding's own argument
// when the binding gives one, else with the event's argument when the event passes one of a
// field type, else with null. Built by MethodOf.
using BindableMethod = std::function<void(const FieldValue* argument)>;

class FieldVisitor {
  public:
    virtual ~FieldVisitor() = default;
    virtual void Field(std::string_view name, FieldRef field) = 0;
    virtual void Property(std::string_view name, const PropertyAccess& property) = 0;
    // Visitors that copy or store plain values leave the links alone.
    virtual void Reference(std::string_view /*name*/, const ObjectReference& /*reference*/) {}
    virtual void EventField(std::string_view /*name*/, const EventBinding& /*event*/) {}
    virtual void Method(std::string_view /*name*/, const BindableMethod& /*method*/) {}
};

inline FieldValue ReadField(const FieldRef& field) {
    return std::visit([](auto* pointer) { return FieldValue(*pointer); }, field);
}

// Writes a value of the field's own type; a value of another type is a FormatException.
void WriteField(const FieldRef& field, const FieldValue& value);

// Values by field name, as a scene bundle stores them and a copy reads them.
using NamedFieldValues = std::vector<std::pair<std::string, FieldValue>>;
const FieldValue* FindValue(const NamedFieldValues& values, std::string_view name);

// Writes named values into the plain fields and writable properties a component declares (pass
// it to VisitOwnFields); a declaration without a value is left as it is. A field given a value of
// another type is a FormatException, as for WriteField. A property whose setter throws is handed
// to `propertyFailed`, so that each caller reports it its own way (logs it, skips it, or throws
// its own error); without one, it is skipped.
class FieldWriter final : public FieldVisitor {
  public:
    using Lookup = std::function<const FieldValue*(std::string_view name)>;
    using PropertyFailed = std::function<void(std::string_view name, const std::exception& error)>;

    explicit FieldWriter(Lookup lookup, PropertyFailed propertyFailed = {});
    explicit FieldWriter(const NamedFieldValues& values, PropertyFailed propertyFailed = {});

    void Field(std::string_view name, FieldRef field) override;
    void Property(std::string_view name, const PropertyAccess& property) override;

  private:
    Lookup _lookup;
    PropertyFailed _propertyFailed;
};

}  // namespace Engine
