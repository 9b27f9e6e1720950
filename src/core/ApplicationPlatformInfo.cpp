/*
 * Answers platform questions through one shared object, built on first use, which SetInfo swaps
 * for the calls of Info that follow.
 */
#include "core/ApplicationPlatformInfo.h"

#include "platform/engine/Application.h"

namespace Corvane::Core {
namespace {
std::shared_ptr<ApplicationPlatformInfo>& Current() {
    static std::shared_ptr<ApplicationPlatformInfo> info =
        std::make_shared<ApplicationPlatformInfo>();
    return info;
}
}  // namespace

bool ApplicationPlatformInfo::IsMobile() const {
    return Engine::Application::IsMobilePlatform();
}

std::shared_ptr<ApplicationPlatformInfo> ApplicationPlatformInfo::Info() {
    return Current();
}

// Pointers that Info handed out earlier keep the previous object alive.
void ApplicationPlatformInfo::SetInfo(std::shared_ptr<ApplicationPlatformInfo> info) {
    Current() = std::move(info);
}

}  // namespace Corvane::Core
