#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Behaviour.h"

namespace Corvane::Core {

// Runs the actions registered with it when the back button (the escape key) goes down, in the
// order they were registered. The back button no longer leaves the app while it is there.
class ActionsBackButtonManager : public Engine::Behaviour {
  public:
    void RegisterActionToExecuteOnBack(std::function<void()> backActionToExecute);
    // An action that throws stops the remaining ones of this press; the next press starts over.
    void ExcecuteBackActions();

  protected:
    virtual bool BackButtonPressed();
    void Start() override;
    void LateUpdate() override;

  private:
    std::vector<std::function<void()>> _backActionsToExecute;
};

}  // namespace Corvane::Core
