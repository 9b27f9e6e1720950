#include "shell/ActionsBackButtonManager.h"

#include "input/Input.h"

namespace Corvane::Core {

void ActionsBackButtonManager::RegisterActionToExecuteOnBack(
    std::function<void()> backActionToExecute) {
    _backActionsToExecute.push_back(std::move(backActionToExecute));
}

void ActionsBackButtonManager::ExcecuteBackActions() {
    // An action registered by a running action waits for the next press, and never moves the
    // list under the loop.
    const size_t count = _backActionsToExecute.size();
    for (size_t i = 0; i < count; ++i)
        _backActionsToExecute[i]();
}

bool ActionsBackButtonManager::BackButtonPressed() {
    return Engine::Input::GetKeyDown(Engine::KeyCode::Escape);
}

void ActionsBackButtonManager::Start() {
    Engine::Input::SetBackButtonLeavesApp(false);
}

void ActionsBackButtonManager::LateUpdate() {
    if (BackButtonPressed())
        ExcecuteBackActions();
}

}  // namespace Corvane::Core
