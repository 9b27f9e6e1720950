#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace Engine {

// A JSON number read into a C++ one only where it fits. A file may hold any number, and the JSON
// library's own conversion wraps a whole number too large for the type, cuts off a fraction and
// turns a number beyond float's range into infinity: each a wrong value taken for a right one.
// Written for any JSON value type of the library (templates), so this header needs none of its
// headers: the callers that parse JSON include them.

// A whole number (no fraction, not written with one) within int's range.
template <class Json>
std::optional<int> JsonInt(const Json& value) {
    using Limits = std::numeric_limits<int>;
    if (value.is_number_unsigned()) {
        const auto number = value.template get<uint64_t>();
        if (number > static_cast<uint64_t>(Limits::max()))
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (!value.is_number_integer())
        return std::nullopt;
    const auto number = value.template get<int64_t>();
    if (number < Limits::min() || number > Limits::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// A number within float's range, to float's precision.
template <class Json>
std::optional<float> JsonFloat(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    const double number = value.template get<double>();
    if (std::abs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(number);
}

}  // namespace Engine
