/*
 * Works out the physical screen diagonal from pixels and density, keeps it, and compares it with a
 * threshold to tell tablets from phones.
 */
#include "utilities/DeviceUtils.h"

#include <cmath>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"
#include "utilities/StringUtils.h"

namespace Corvane::Core {

float DeviceUtils::DeviceDiagonalSizeInInches(bool forceRecalculate) {
    if (!forceRecalculate && _diagonalInches)
        return *_diagonalInches;
    const float dpi = Engine::Screen::Dpi();
    // At 400 dpi, 1080 x 1920 pixels are 2.7 x 4.8 inches, a diagonal of about 5.5, which is below
    // the tablet limit.
    const float widthInches = static_cast<float>(Engine::Screen::Width()) / dpi;
    const float heightInches = static_cast<float>(Engine::Screen::Height()) / dpi;
    _diagonalInches = std::sqrt(widthInches * widthInches + heightInches * heightInches);
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info("Getting device inches: " + StringUtils::ToText(*_diagonalInches));
    return *_diagonalInches;
}

bool DeviceUtils::IsTablet() {
    const Engine::RuntimePlatform platform = Engine::Application::Platform();
    const bool phonePlatform = platform == Engine::RuntimePlatform::Android ||
                               platform == Engine::RuntimePlatform::IPhonePlayer;
    // The platform is tested first, so on other platforms the diagonal is neither computed nor
    // stored by this call.
    return phonePlatform && DeviceDiagonalSizeInInches(false) > TABLET_DIAGONAL_INCHES;
}

}  // namespace Corvane::Core
