/*
 * Sets the spinner's style again before each start, so showing it does not depend on a style set
 * elsewhere.
 */
#include "shell/LoadingIndicatorManager.h"

#include "platform/engine/ActivityIndicator.h"

void LoadingIndicatorManager::ShowLoadingIndicator() {
    Engine::ActivityIndicator::SetStyle(Engine::ActivityIndicatorStyle::Large);
    Engine::ActivityIndicator::Start();
}

void LoadingIndicatorManager::HideLoadingIndicator() {
    Engine::ActivityIndicator::Stop();
}
