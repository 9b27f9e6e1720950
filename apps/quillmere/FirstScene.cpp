/*
 * Registers the builder of the first scene under kFirstSceneName; the controller object and its
 * back-button component come into being only when the scene manager runs the lambda.
 */
#include "FirstScene.h"

#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "shell/QuitApplicationBackButtonManager.h"

namespace Quillmere::Player {

void RegisterFirstScene() {
    Engine::SceneManager::RegisterScene(kFirstSceneName, [](Engine::Scene scene) {
        Engine::SceneObject* controller = scene.CreateObject("StartController");
        controller->AddComponent<QuitApplicationBackButtonManager>();
        Engine::Log::Info(std::string("Created the first scene '") + kFirstSceneName + "'");
    });
}

}  // namespace Quillmere::Player
