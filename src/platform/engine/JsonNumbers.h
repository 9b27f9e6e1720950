#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace Engine {

// A JSON number read into a C++ one only where it fits. A file may hold any number, and the JSON
// library's own conversion wraps a whole number too large for the type, cuts off a fraction and
// turns a number beyond float's range into infinity: each a wrong value taken for a right one.

// A whole number (no fraction, not written with one) within int's range.
std::optional<int> JsonInt(const nlohmann::json& value);
// A number within float's range, to float's precision.
std::optional<float> JsonFloat(const nlohmann::json& value);

}  // namespace Engine
