#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Math.h"
#include "support/DrivenEngine.h"

namespace Engine {
class SceneObject;
}

namespace TestSupport {

// What a model scene made by the test holds besides the rig.
struct ModelSceneContents {
    // Solid boxes of the model, by centre and size; each is a mesh with its own mesh collider.
    struct Box {
        Engine::Vector3 centre;
        Engine::Vector3 size;
    };
    std::vector<Box> boxes;
    // Where the camera container stands; the scene's camera is at its origin, looking along +z.
    Engine::Vector3 cameraContainer;
    // The settings text; none leaves "SettingsTextGameObject" out.
    std::optional<std::string> settings;
    bool hasCameraContainer = true;
    bool cameraContainerHasCamera = true;
    bool cameraContainerHasBody = true;
    bool sceneCameraHasSound = false;
};

// A building: a floor, a staircase of 0.3-unit steps 0.4 deep up to an upper floor 3 units high,
// and a wall across the upper floor at z = 14.
ModelSceneContents Building();

// A run of the player's model scene path: a first scene "Start", the object templates, a bundle
// written from the contents and read from memory, handed to the model scene manager and opened.
class ModelSceneRun {
  public:
    ModelSceneRun();
    ~ModelSceneRun();

    // Frames of 1/60 s.
    void Frames(int count);
    DrivenEngine& Engine() { return _engine; }

    // Writes the bundle of one scene of that name, reads it back, hands it over in the mode given
    // and opens the scene; answers once the scene is active.
    void Open(const ModelSceneContents& contents, bool vrMode,
              const std::string& sceneName = "Building");
    // The same for a scene's root objects made otherwise (a packed model); they are destroyed
    // once written.
    void OpenRoots(const std::vector<::Engine::SceneObject*>& roots, bool vrMode,
                   const std::string& sceneName);

    ::Engine::SceneObject* Root(const std::string& name) const;
    const std::shared_ptr<::Engine::AssetBundle>& Bundle() const { return _bundle; }

  private:
    DrivenEngine _engine;
    std::shared_ptr<::Engine::AssetBundle> _bundle;
};

}  // namespace TestSupport
