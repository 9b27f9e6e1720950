#include "shell/QuitApplicationBackButtonManager.h"

#include "engine/Application.h"
#include "input/Input.h"

void QuitApplicationBackButtonManager::QuitApplication() {
    Engine::Application::Quit();
}

void QuitApplicationBackButtonManager::Update() {
    if (Engine::Input::GetKeyDown(Engine::KeyCode::Escape))
        QuitApplication();
}
