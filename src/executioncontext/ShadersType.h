#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Core {

// Which mobile shader replacement a quality rung asks for.
enum class ShadersType : int32_t {
    Default = 0,                     // the model's materials stay as they are
    MobileOnlyTexturesWithBump = 1,  // textured renderers only; bump maps kept
    MobileOnlyTexturesNoBump = 2,    // textured renderers only; bump maps dropped
    MobileAllWithBump = 3,           // every renderer; bump maps kept
    MobileAllNoBump = 4,             // every renderer; bump maps dropped
};

// The names logs show.
inline std::string ToString(ShadersType type) {
    switch (type) {
        case ShadersType::Default:
            return "Default";
        case ShadersType::MobileOnlyTexturesWithBump:
            return "MobileOnlyTexturesWithBump";
        case ShadersType::MobileOnlyTexturesNoBump:
            return "MobileOnlyTexturesNoBump";
        case ShadersType::MobileAllWithBump:
            return "MobileAllWithBump";
        case ShadersType::MobileAllNoBump:
            return "MobileAllNoBump";
    }
    return std::to_string(static_cast<int32_t>(type));
}

}  // namespace Corvane::Core
