/*
 * Moves typed values into component members: a FieldWriter looks up each declared name, leaves
 * members without a value alone, and stores the rest through WriteField or the property's setter.
 */
#include "platform/engine/Fields.h"

#include "platform/engine/Errors.h"

namespace Engine {

void WriteField(const FieldRef& field, const FieldValue& value) {
    // T comes from the field's pointer and nothing converts: an int value for a float field
    // throws, leaving the field unchanged.
    std::visit(
        [&](auto* pointer) {
            using T = std::remove_pointer_t<decltype(pointer)>;
            const T* typed = std::get_if<T>(&value);
            if (typed == nullptr)
                throw FormatException("Field value has another type.");
            *pointer = *typed;
        },
        field);
}

const FieldValue* FindValue(const NamedFieldValues& values, std::string_view name) {
    for (const auto& [field, value] : values) {
        if (field == name)
            return &value;
    }
    return nullptr;
}

FieldWriter::FieldWriter(Lookup lookup, PropertyFailed propertyFailed)
    : _lookup(std::move(lookup)), _propertyFailed(std::move(propertyFailed)) {}

// The lambda holds the list by reference, so the list must outlive the writer.
FieldWriter::FieldWriter(const NamedFieldValues& values, PropertyFailed propertyFailed)
    : FieldWriter([&values](std::string_view name) { return FindValue(values, name); },
                  std::move(propertyFailed)) {}

void FieldWriter::Field(std::string_view name, FieldRef field) {
    if (const FieldValue* value = _lookup(name))
        WriteField(field, *value);
}

void FieldWriter::Property(std::string_view name, const PropertyAccess& property) {
    const FieldValue* value = _lookup(name);
    if (!value || !property.set)
        return;
    // A std::exception from the setter stops here unless _propertyFailed itself throws.
    try {
        property.set(*value);
    } catch (const std::exception& error) {
        if (_propertyFailed)
            _propertyFailed(name, error);
    }
}

}  // namespace Engine
