#pragma once

namespace Corvane::Core {

// Something that tells the user that work is going on, switched on and off by whoever does it.
class ILoadingIndicatorManager {
  public:
    virtual ~ILoadingIndicatorManager() = default;
    virtual void ShowLoadingIndicator() = 0;
    virtual void HideLoadingIndicator() = 0;
};

}  // namespace Corvane::Core
