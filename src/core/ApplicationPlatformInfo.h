#pragma once

#include <memory>

namespace Corvane::Core {

// Answers platform questions; callers always ask through Info, which a replacement object may
// take over (to treat a desktop as a phone, say).
class ApplicationPlatformInfo {
  public:
    virtual ~ApplicationPlatformInfo() = default;
    virtual bool IsMobile() const;

    static std::shared_ptr<ApplicationPlatformInfo> Info();
    static void SetInfo(std::shared_ptr<ApplicationPlatformInfo> info);
};

}  // namespace Corvane::Core
