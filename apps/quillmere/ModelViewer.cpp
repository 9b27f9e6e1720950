#include "ModelViewer.h"

#include <filesystem>

#include "executioncontext/QuillmereExecutionContext.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "quality/QualityAdaption.h"
#include "viewing/AssetBoundleManager.h"

namespace Quillmere::Player {
namespace {

using Corvane::Quillmere::AssetBoundleManager;
using Corvane::Quillmere::QuillmereExecutionContext;

// Holds a rung of the quality stack once the model scene is set up: the scene's adaptation
// starts there and is switched off, so the rung stays.
class RungHolder final : public Engine::Behaviour {
  public:
    void Hold(std::string sceneName, int rung) {
        _sceneName = std::move(sceneName);
        _rung = rung;
    }

  protected:
    void Update() override {
        const Engine::Scene scene = Engine::SceneManager::GetActiveScene();
        if (scene.Name() != _sceneName || !AssetBoundleManager::Instance()->ModelSettings())
            return;
        Engine::SceneObject* container = scene.FindRootObject("Container");
        if (auto* quality =
                container ? container->GetComponentInChildren<Corvane::Core::QualityAdaption>()
                          : nullptr) {
            quality->InitializeQualityConfiguration(
                QuillmereExecutionContext::QualityConfigurationStack(), _rung);
            quality->SetEnabled(false);
        }
        Engine::Destroy(Owner());
    }

  private:
    std::string _sceneName;
    int _rung = 0;
};

// Keeps what the model scene manager says of a failed set-up, for the player's exit status: the
// manager itself is gone once the run has ended.
class SetUpWatch final : public Engine::Behaviour {
  public:
    std::shared_ptr<std::string> error;

  protected:
    void Update() override {
        if (const std::string& failure = AssetBoundleManager::Instance()->SetUpError();
            !failure.empty())
            *error = failure;
    }
};

}  // namespace

ModelViewer::ModelViewer(std::shared_ptr<Engine::AssetBundle> bundle, const std::string& bundlePath,
                         std::optional<int> rung, bool vr) {
    const auto paths = bundle->GetAllScenePaths();
    if (paths.empty())
        throw Engine::FormatException(bundlePath + " holds no scene");
    _sceneName = std::filesystem::path(paths.front()).stem().string();
    const auto& stack = QuillmereExecutionContext::QualityConfigurationStack();
    if (rung && *rung >= static_cast<int>(stack.size()))
        throw Engine::ArgumentOutOfRangeException(
            "rung", "The quality stack has rungs 0 to " + std::to_string(stack.size() - 1) + ".");
    AssetBoundleManager* manager = AssetBoundleManager::Instance();
    manager->SetVRModeEnabled(vr);
    manager->SetLoadedAssetBundle(std::move(bundle));
    if (rung) {
        auto* holder = Engine::SceneObject::Create("Quality rung holder");
        Engine::SceneManager::KeepAcrossSceneChanges(holder);
        holder->AddComponent<RungHolder>()->Hold(_sceneName, *rung);
    }
    auto* watch = Engine::SceneObject::Create("Model scene set-up watch");
    Engine::SceneManager::KeepAcrossSceneChanges(watch);
    watch->AddComponent<SetUpWatch>()->error = _setUpError;
    // Loaded after the first scene, in the same frame: the back action returns to that one.
    Engine::SceneManager::LoadScene(paths.front());
}

}  // namespace Quillmere::Player
