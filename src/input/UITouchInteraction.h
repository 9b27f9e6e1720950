#pragma once

#include <optional>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/ui/PointerEventData.h"

namespace Engine {
class SceneObject;
}

namespace Corvane {

// Whether the finger (or, off a touch device, the mouse) is over the user interface, so that
// camera controls leave alone the drags that belong to it.
class UITouchInteraction {
  public:
    static bool IsPointerOverUIObject();
    // Over a control the pointer works (a button, a toggle or a slider).
    static bool IsPointerOverUIInteractableObject();
    // Over the object itself; its children do not count.
    static bool IsPointerOverObject(const Engine::SceneObject* target);

  private:
    static std::optional<Engine::Vector2> GetPointerPosition();
    static std::vector<Engine::RaycastResult> GetPointerRaycastResult(
        Engine::Vector2 pointerPosition);
};

}  // namespace Corvane
