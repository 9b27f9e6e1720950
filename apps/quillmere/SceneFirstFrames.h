#pragma once

#include "platform/engine/Scene.h"
#include "platform/render/GraphicsDevice.h"

namespace Quillmere::Player {

// Logs the moment each scene first reaches the screen: the first frame drawn while it is the
// active scene, once its drawing is done (presented, in a window). Start-up and opening a model
// are timed to these lines; a scene loaded again (the loader scene after a model) gets its line
// again. It joins the frame after the graphics device, so it sees the frame presented.
class SceneFirstFrames final : public Engine::Subsystem {
  public:
    explicit SceneFirstFrames(Engine::GraphicsDevice& device) : _device(device) {}
    void EndFrame() override;

  private:
    Engine::GraphicsDevice& _device;
    Engine::Scene _lastDrawn;
};

}  // namespace Quillmere::Player
