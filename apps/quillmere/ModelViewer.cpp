#include "ModelViewer.h"

#include <filesystem>

#include "engine/Behaviour.h"
#include "engine/Errors.h"
#include "engine/RenderSettings.h"
#include "engine/SceneManager.h"
#include "engine/SceneObject.h"
#include "quality/QualityAdaption.h"
#include "viewing/ModelSceneLighting.h"
#include "viewing/QuillmereExecutionContext.h"

namespace Quillmere::Player {
namespace {

// Readies the model scene once it is active: the model scene's lighting, then, when asked for, a
// rung of the quality stack, applied by an adaptation component that is switched off at once so
// the rung stays, and, when asked for, the headset.
class ModelScenePresenter final : public Engine::Behaviour {
  public:
    void Present(std::string sceneName, std::optional<int> rung, bool vr) {
        _sceneName = std::move(sceneName);
        _rung = rung;
        _vr = vr;
    }

  protected:
    void Update() override {
        if (_enableVrNow) {
            // The device asked for last frame was loaded at the start of this one.
            _enableVrNow = false;
            Engine::XRSettings::SetEnabled(true);
        }
        const Engine::Scene scene = Engine::SceneManager::GetActiveScene();
        if (_presented || scene.Name() != _sceneName)
            return;
        _presented = true;
        if (_vr) {
            Engine::XRSettings::SetEyeTextureResolutionScale(
                Corvane::Quillmere::QuillmereExecutionContext::EyeTextureResolutionScale());
            Engine::XRSettings::LoadDeviceByName("cardboard");
            _enableVrNow = true;
        }
        Corvane::Quillmere::ModelSceneLighting::Apply(scene);
        if (!_rung)
            return;
        auto* quality = Owner()->AddComponent<Corvane::Core::QualityAdaption>();
        quality->InitializeQualityConfiguration(
            Corvane::Quillmere::QuillmereExecutionContext::QualityConfigurationStack(), *_rung);
        quality->SetEnabled(false);
    }

  private:
    std::string _sceneName;
    std::optional<int> _rung;
    bool _vr = false;
    bool _presented = false;
    bool _enableVrNow = false;
};

}  // namespace

ModelViewer::ModelViewer(const std::string& bundlePath, std::optional<int> rung, bool vr)
    : _bundle(Engine::AssetBundle::LoadFromFile(bundlePath)) {
    const auto paths = _bundle->GetAllScenePaths();
    if (paths.empty())
        throw Engine::FormatException(bundlePath + " holds no scene");
    _sceneName = std::filesystem::path(paths.front()).stem().string();
    const auto& stack = Corvane::Quillmere::QuillmereExecutionContext::QualityConfigurationStack();
    if (rung && *rung >= static_cast<int>(stack.size()))
        throw Engine::ArgumentOutOfRangeException(
            "rung", "The quality stack has rungs 0 to " + std::to_string(stack.size() - 1) + ".");
    auto* presenter = Engine::SceneObject::Create("Model scene presenter");
    Engine::SceneManager::KeepAcrossSceneChanges(presenter);
    presenter->AddComponent<ModelScenePresenter>()->Present(_sceneName, rung, vr);
    Engine::SceneManager::LoadScene(paths.front());
}

}  // namespace Quillmere::Player
