#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/AssetBundle.h"

namespace Quillmere::Player {

// `quillmere --open MODEL.unity3d`: the bundle's first scene opens in place of the first scene,
// seen through the bundle's own camera in the model scene's lighting. With a rung, the default
// quality stack's rung is applied once the scene is in and held there (no adaptation), for
// screenshots and measurements. With vr the model is shown in the cardboard headset: the device
// is loaded once the scene is in, and VR switched on the frame after, when the device is there.
// Until the model screens exist this is how a packed model is looked at.
class ModelViewer {
  public:
    // Reads the bundle at once and asks for its first scene; an error names the file and why.
    ModelViewer(const std::string& bundlePath, std::optional<int> rung, bool vr);
    const std::string& SceneName() const { return _sceneName; }

  private:
    std::shared_ptr<Engine::AssetBundle> _bundle;
    std::string _sceneName;
};

}  // namespace Quillmere::Player
