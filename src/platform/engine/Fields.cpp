#include "platform/engine/Fields.h"

#include "platform/engine/Errors.h"

namespace Engine {

void WriteField(const FieldRef& field, const FieldValue& value) {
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

}  // namespace Engine
