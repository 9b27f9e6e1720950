#include "ModelViewer.h"

#include <filesystem>

#include "engine/Behaviour.h"
#include "engine/Errors.h"
#include "engine/SceneManager.h"
#include "engine/SceneObject.h"
#include "quality/QualityAdaption.h"
#include "viewing/AssetBoundleManager.h"
#include "viewing/QuillmereExecutionContext.h"

namespace Quillmere::Player {
namespace {

using Corvane::Quillmere::AssetBoundleManager;
using Corvane::Quillmere::QuillmereExecutionContext;

// Opens the model scene once the first scene is in, and, when asked for, holds a rung of the
// quality stack once the model scene is set up: the scene's adaptation starts there and is
// switched off, so the rung stays.
class ModelSceneOpener final : public Engine::Behaviour {
  public:
    void Open(std::string scenePath, std::string sceneName, std::optional<int> rung) {
        _scenePath = std::move(scenePath);
        _sceneName = std::move(sceneName);
        _rung = rung;
    }

  protected:
    void Update() override {
        if (!_asked) {
            _asked = true;
            Engine::SceneManager::LoadScene(_scenePath);
            return;
        }
        const Engine::Scene scene = Engine::SceneManager::GetActiveScene();
        if (scene.Name() != _sceneName || !AssetBoundleManager::Instance()->ModelSettings())
            return;
        if (_rung)
            HoldRung(scene);
        Engine::Destroy(Owner());
    }

  private:
    void HoldRung(const Engine::Scene& scene) {
        for (Engine::SceneObject* root : scene.GetRootObjects()) {
            if (root->Name() != "Container")
                continue;
            if (auto* quality = root->GetComponentInChildren<Corvane::Core::QualityAdaption>()) {
                quality->InitializeQualityConfiguration(
                    QuillmereExecutionContext::QualityConfigurationStack(), *_rung);
                quality->SetEnabled(false);
            }
            return;
        }
    }

    std::string _scenePath;
    std::string _sceneName;
    std::optional<int> _rung;
    bool _asked = false;
};

}  // namespace

ModelViewer::ModelViewer(const std::string& bundlePath, std::optional<int> rung, bool vr) {
    auto bundle = Engine::AssetBundle::LoadFromFile(bundlePath);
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
    auto* opener = Engine::SceneObject::Create("Model scene opener");
    Engine::SceneManager::KeepAcrossSceneChanges(opener);
    opener->AddComponent<ModelSceneOpener>()->Open(paths.front(), _sceneName, rung);
}

}  // namespace Quillmere::Player
