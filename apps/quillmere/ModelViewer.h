#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/bundle/AssetBundle.h"

namespace Quillmere::Player {

// `quillmere --open MODEL.unity3d`: the bundle is handed to the model scene manager, which sets
// its first scene up as a model scene (walk rig, or the headset rig with vr) once it is open;
// the scene opens right after the first scene, in the first frame, and the back action returns
// to the first scene. With a rung, the default quality stack's rung is applied once the scene is
// set up and held there (no adaptation), for screenshots and measurements. A tool for looking at
// a packed bundle without a cloud; the app itself opens models from its model list.
class ModelViewer {
  public:
    // Asks for the bundle's first scene, to be loaded after the first scene the player asked
    // for; an error names the file (read from `bundlePath` already) and why.
    ModelViewer(std::shared_ptr<Engine::AssetBundle> bundle, const std::string& bundlePath,
                std::optional<int> rung, bool vr);
    const std::string& SceneName() const { return _sceneName; }
    // Why the model scene could not be set up, once that is known; empty while it could.
    const std::string& SetUpError() const { return *_setUpError; }

  private:
    std::string _sceneName;
    std::shared_ptr<std::string> _setUpError = std::make_shared<std::string>();
};

}  // namespace Quillmere::Player
