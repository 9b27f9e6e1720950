#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"

namespace Engine {
class Button;
}

namespace Corvane::Quillmere {

class AssetBoundleLoader;

// The loader scene's model list in an offline build: the packaged bundles of the running
// platform (QuillmereOfflineSettings), each entry opening its bundle from the packaged data with
// or without VR through the loader's scene-opening routine. No cloud is involved.
class QuillmereOfflineManager final : public Engine::Behaviour {
  public:
    // Shows the loader's model list alone (its sibling panels switched off) and fills it. Called
    // by the loader at its creation, in offline mode. A null loader is an ArgumentNullException.
    void Intialize(AssetBoundleLoader* assetBoundleLoader);

  private:
    void LoadLocalModels();
    void PlaceEntry(const std::string& offlineAssetBoundlePath);
    void LoadModel(const std::string& offlineAssetBoundlePath, bool vrModeEnabled,
                   const Engine::Ref<Engine::Button>& button);

    Engine::Ref<AssetBoundleLoader> _assetBoundleLoader;
};

}  // namespace Corvane::Quillmere
