#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

namespace Engine {

class SceneObject;

// Clips what lies below its object to the object's rectangle: the canvas draws the graphics
// under it only inside it (and skips those wholly outside), and pointers outside it do not hit
// them. A scroll view's viewport carries one, so entries scrolled out of the view are neither
// seen nor touched. Masks nest: what lies under two is clipped to both.
class RectMask2D final : public Behaviour {
  public:
    // Whether an enabled mask at or above `object` leaves `screenPoint` (pixels from the
    // bottom-left) outside its rectangle.
    static bool ClipsOut(const SceneObject& object, Vector2 screenPoint);
};

}  // namespace Engine
