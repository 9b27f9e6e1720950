#pragma once

#include <cstdint>

namespace Corvane::Core {

// Which mobile shader replacement a quality rung asks for.
enum class ShadersType : int32_t {
    Default = 0,                     // the model's materials stay as they are
    MobileOnlyTexturesWithBump = 1,  // textured renderers only; bump maps kept
    MobileOnlyTexturesNoBump = 2,    // textured renderers only; bump maps dropped
    MobileAllWithBump = 3,           // every renderer; bump maps kept
    MobileAllNoBump = 4,             // every renderer; bump maps dropped
};

}  // namespace Corvane::Core
