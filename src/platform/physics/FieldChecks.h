#pragma once

#include <cmath>
#include <string>
#include <variant>

#include "platform/engine/Errors.h"
#include "platform/engine/Fields.h"
#include "platform/engine/Math.h"

// What the physics components share for their settable members: the checks their setters make,
// and the declared-field accessor that sends a bundle's or a copy's values through those setters.
namespace Engine::PhysicsFields {

inline bool IsFinite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline float NonNegative(float value, const char* name) {
    if (!std::isfinite(value) || value < 0)
        throw ArgumentOutOfRangeException(
            name, std::string("The ") + name + " must be a finite number of at least 0.");
    return value;
}

inline float Positive(float value, const char* name) {
    if (!std::isfinite(value) || value <= 0)
        throw ArgumentOutOfRangeException(
            name, std::string("The ") + name + " must be a finite number above 0.");
    return value;
}

inline Vector3 Finite(Vector3 value, const char* name) {
    if (!IsFinite(value))
        throw ArgumentOutOfRangeException(name, std::string("The ") + name + " must be finite.");
    return value;
}

inline Vector3 NonNegative(Vector3 value, const char* name) {
    if (!IsFinite(value) || value.x < 0 || value.y < 0 || value.z < 0)
        throw ArgumentOutOfRangeException(name, std::string("Each part of the ") + name +
                                                    " must be a finite number of at least 0.");
    return value;
}

// A declared member read and written through the component's own getter and setter, so that a
// value from a bundle is checked and takes effect like one set in code.
template <class T, class Self>
PropertyAccess Accessor(Self* self, T (Self::*get)() const, void (Self::*set)(T)) {
    return {[self, get] { return FieldValue((self->*get)()); },
            [self, set](const FieldValue& value) { (self->*set)(std::get<T>(value)); }};
}

}  // namespace Engine::PhysicsFields
