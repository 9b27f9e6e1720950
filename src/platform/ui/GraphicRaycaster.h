#pragma once

#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/ui/PointerEventData.h"

namespace Engine {

class Canvas;

// Finds the graphics of the canvas on its object under a pointer, for the event system. Only
// graphics that are raycast targets are hit, and only where no RectMask2D above them clips them.
class GraphicRaycaster final : public Behaviour {
  public:
    // Appends the hits at the pointer's position, front-most first. A raycaster whose canvas is
    // missing, switched off or not drawn finds nothing.
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results);

    // The enabled raycasters, in the order they were enabled.
    static const std::vector<GraphicRaycaster*>& EnabledRaycasters();

  protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Engine
