#pragma once

#include <memory>
#include <string>

#include "executioncontext/ModelSettings.h"
#include "executioncontext/OpenedModel.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"

namespace Engine {
class SceneObject;
}

namespace Corvane::Quillmere {

// Holds the scene bundle of the model being viewed and turns its scene, once it is the active
// scene, into a viewable one: the model's settings, landscape, the model scene's light, the
// always-present objects, the headset rig or the walk rig, quality adaptation at the mode's
// rung, gravity, and the back action that returns to the previous scene and lets the bundle go.
class AssetBoundleManager : public Engine::Behaviour {
  public:
    // The one manager; made on first use, on its own object that survives scene changes.
    static AssetBoundleManager* Instance();

    const std::shared_ptr<Engine::AssetBundle>& LoadedAssetBundle() const {
        return _loadedAssetBundle;
    }
    // Holds the bundle and arms the set-up of its scene (subscribed once however often set).
    void SetLoadedAssetBundle(std::shared_ptr<Engine::AssetBundle> bundle);

    bool VRModeEnabled() const { return _vrModeEnabled; }
    void SetVRModeEnabled(bool enabled) { _vrModeEnabled = enabled; }

    // Why the set-up of the handed-over bundle's scene failed, as logged; empty while it has not
    // failed (a new bundle starts afresh).
    const std::string& SetUpError() const { return _setUpError; }

    // The opened model's settings; none until its scene is set up and after the back action.
    // They are kept in the execution context, where the parts of the model scene read them.
    const std::shared_ptr<ModelsImporter::ModelSettings>& ModelSettings() const {
        return OpenedModel::Settings();
    }

  protected:
    void OnDestroy() override;

  private:
    void ClearLoadedAssetBundle();
    void ActiveSceneChanged(Engine::Scene previousScene, Engine::Scene newScene);
    void SetUpModelScene(const Engine::Scene& newScene);
    void LoadSettings(const Engine::Scene& newScene);
    void LoadVrComponents(Engine::SceneObject& containerObject,
                          Engine::SceneObject& cameraContainerObject);
    void LoadFpsComponents(Engine::SceneObject& containerObject,
                           Engine::SceneObject& cameraContainerObject);
    // Clipping planes and eye separation of the rig's camera from the model's size and distance,
    // and a floor under the model.
    void FitViewerToModel(Engine::SceneObject& containerObject,
                          Engine::SceneObject& cameraContainerObject);
    void ApplySettings(Engine::SceneObject& cameraContainerObject);
    // On the first back-button manager under the container, or on one added to the container
    // when there is none: also a set-up that ended early registers it.
    void RegisterBackAction(Engine::SceneObject& containerObject);
    Engine::Routine LoadVRDevice(std::string newDevice);

    static inline AssetBoundleManager* _instance = nullptr;
    std::shared_ptr<Engine::AssetBundle> _loadedAssetBundle;
    bool _vrModeEnabled = false;
    std::string _setUpError;
};

}  // namespace Corvane::Quillmere
