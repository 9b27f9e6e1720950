/*
 * Polls for the escape key each frame and quits on the press itself, not while it is held.
 */
#include "shell/QuitApplicationBackButtonManager.h"

#include "platform/engine/Application.h"
#include "platform/input/Input.h"

void QuitApplicationBackButtonManager::QuitApplication() {
    Engine::Application::Quit();
}

void QuitApplicationBackButtonManager::Update() {
    if (Engine::Input::GetKeyDown(Engine::KeyCode::Escape))
        QuitApplication();
}
