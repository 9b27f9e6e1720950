#pragma once

#include <span>

#include "platform/engine/Math.h"

namespace Corvane::Core {

class ColorUtils {
  public:
    // The channel-by-channel average, alpha included. At least one colour: an empty list has no
    // average and is an ArgumentException.
    static Engine::Color CombineColors(std::span<const Engine::Color> aColors);
};

}  // namespace Corvane::Core
