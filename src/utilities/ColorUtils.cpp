/*
 * Mixes colours by summing each channel and dividing by their number.
 */
#include "utilities/ColorUtils.h"

#include "platform/engine/Errors.h"

namespace Corvane::Core {

Engine::Color ColorUtils::CombineColors(std::span<const Engine::Color> aColors) {
    if (aColors.empty())
        throw Engine::ArgumentException("There are no colours to combine.", "aColors");
    Engine::Color sum{0, 0, 0, 0};
    for (const Engine::Color& color : aColors) {
        sum.r += color.r;
        sum.g += color.g;
        sum.b += color.b;
        sum.a += color.a;
    }
    const auto count = static_cast<float>(aColors.size());
    // Alpha does not weight the other channels: (1, 0, 0, 1) and (0, 0, 1, 0) give (0.5, 0, 0.5,
    // 0.5).
    return {sum.r / count, sum.g / count, sum.b / count, sum.a / count};
}

}  // namespace Corvane::Core
