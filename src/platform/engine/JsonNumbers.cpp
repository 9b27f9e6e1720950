/*
 * Gives a JSON number as an int or a float, or an empty result when the value is not such a number
 * or lies outside the range.
 */
#include "engine/JsonNumbers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Engine {

std::optional<int> JsonInt(const nlohmann::json& value) {
    using Limits = std::numeric_limits<int>;
    // Tested first because is_number_integer() is true for unsigned values too:
    // 18446744073709551615 read as int64_t would become -1 and pass the range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(Limits::max()))
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (!value.is_number_integer())
        return std::nullopt;
    const auto number = value.get<int64_t>();
    if (number < Limits::min() || number > Limits::max())
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<float> JsonFloat(const nlohmann::json& value) {
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    if (std::abs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(number);
}

}  // namespace Engine
