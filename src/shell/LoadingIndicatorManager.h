#pragma once

#include "shell/ILoadingIndicatorManager.h"

// The loading indicator as the phone's own activity spinner, in its large style.
class LoadingIndicatorManager final : public Corvane::Core::ILoadingIndicatorManager {
  public:
    void ShowLoadingIndicator() override;
    void HideLoadingIndicator() override;
};
