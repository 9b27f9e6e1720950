#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneManager.h"
#include "platform/graphics/TextureImage.h"
#include "platform/render/internal/DeviceTextureFormats.h"

namespace Engine {

// Fits each newly loaded scene's textures to the device's memory budget (MemoryBudget): when
// the scene's images, as this device would hold them, need more, every image leaves out the
// same number of top levels until they fit (TextureImage::SetSkippedLevels), and the log says
// so once for the scene. Works on the main thread, before the scene's first frame uploads.
class SceneTextureBudget {
  public:
    explicit SceneTextureBudget(DeviceTextureFormats formats);
    SceneTextureBudget(const SceneTextureBudget&) = delete;
    SceneTextureBudget& operator=(const SceneTextureBudget&) = delete;
    ~SceneTextureBudget();

    void Fit(Scene scene);
    // What each level of the image takes on this device: the stored chain in the format it is
    // sampled in, a decoded file's whole RGBA8 chain.
    std::vector<size_t> DeviceLevelBytes(const TextureImage& image) const;

  private:
    void OnSceneLoaded(Scene scene, LoadSceneMode mode);

    DeviceTextureFormats _formats;
};

}  // namespace Engine
