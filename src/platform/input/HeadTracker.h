#pragma once

#include "platform/engine/Math.h"

namespace Engine {

// The phone headset's head tracking. While frames go to the headset, the main camera's transform
// itself turns with the user's head (the phone's gyroscope attitude where there is one, else the
// turn the mouse has dragged on a desktop), the way a headset layer drives its camera: everything
// that reads the camera's forward (a walker, a reticle, a ray cast) follows the gaze. The turn
// is applied on top of the rotation the camera had when tracking took it over, and that rotation
// is given back when tracking lets it go (the headset switched off, another main camera).
class HeadTracker {
  public:
    static constexpr const char* kDeviceName = "cardboard";
    // How far a pixel of drag turns the head: mouse right looks right, mouse down looks down.
    static constexpr float kDegreesPerPixel = 0.2f;
    // Looking further up or down than this would turn the view over.
    static constexpr float kMaxPitchDegrees = 85.0f;

    // Whether frames go to the headset: VR enabled with the cardboard device loaded (any case).
    static bool HeadsetActive();
    // The head's rotation against the camera's own. The dragged turn takes in each frame's drag the
    // first time it is asked for in that frame, and starts from straight ahead in each run.
    static Quaternion Rotation();
    // Turns the main camera by the head for this frame; the input layer calls it at the start of
    // every frame, once the frame's input is latched and before any component's update.
    static void Drive();
    // Forgets the dragged turn: the head looks along the camera again.
    static void Recenter();
};

}  // namespace Engine
