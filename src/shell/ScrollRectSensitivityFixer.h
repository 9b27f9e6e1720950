#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"

namespace Engine {
class EventSystem;
}

namespace Corvane::Core {

// Adapts scrolling to the device: the event system's drag threshold grows with the screen's
// density, so a tap on a dense phone screen is not taken for a drag; on a mobile platform the
// scroll view on the same object scrolls more calmly (lower wheel sensitivity, a stiffer spring
// at the ends, quicker stop after a fling).
class ScrollRectSensitivityFixer : public Engine::Behaviour {
  public:
    static constexpr int REFERENCE_DPI = 100;
    // The drag threshold in pixels at the reference density.
    static constexpr float REFERENCE_PIXEL_DRAG = 8.0f;

    // The drag threshold for a screen density: proportional to it, rounded to the nearest
    // pixel (halves to the even neighbour).
    static int DragThresholdFor(float dpi);

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void Start() override;

  private:
    Engine::Ref<Engine::EventSystem> _eventSystem;
};

}  // namespace Corvane::Core
