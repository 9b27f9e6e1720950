#include "FirstScene.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "quality/QualityRestorer.h"
#include "shell/QuitApplicationBackButtonManager.h"

namespace Quillmere::Player {

void RegisterFirstScene() {
    Engine::SceneManager::RegisterScene(kFirstSceneName, [](Engine::Scene scene) {
        Engine::SceneObject* controller = scene.CreateObject("StartController");
        controller->AddComponent<QuitApplicationBackButtonManager>();
        // Puts the default quality level back while the app is in the background and when it
        // quits, whatever a model scene's adaptation chose. On an object of its own, which it
        // keeps across scene changes; the first scene opened again (back from a model) finds it.
        if (Engine::SceneManager::FindObjectsOfType<Corvane::Core::QualityRestorer>().empty())
            scene.CreateObject("QualityRestorer")->AddComponent<Corvane::Core::QualityRestorer>();
        Engine::Log::Info(std::string("Created the first scene '") + kFirstSceneName + "'");
    });
}

}  // namespace Quillmere::Player
