#include "shell/ActionsBackButtonManager.h"

#include "platform/input/Input.h"

namespace Corvane::Core {

void ActionsBackButtonManager::RegisterActionToExecuteOnBack(
    std::function<void()> backActionToExecute) {
    _backActionsToExecute.push_back(std::move(backActionToExecute));
}

void ActionsBackButtonManager::ExcecuteBackActions() {
    // Run from a copy: an action may register another, which can move the list (and the running
    // action with it) to new storage. What it registers waits for the next press.
    const std::vector<std::function<void()>> actions = _backActionsToExecute;
    for (const auto& action : actions)
        action();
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
