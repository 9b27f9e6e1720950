#pragma once

#include "engine/Math.h"

namespace Engine {

class Transform;

// Where the user's head points against the camera that carries it, while frames go to a
// headset: the phone's gyroscope attitude where there is one, else the turn the mouse has
// dragged on a desktop. The camera's own transform is left alone; what the user looks along is
// GazeRotation, for the eye views and for whatever walks where the user looks.
class HeadTracker {
  public:
    // How far a pixel of drag turns the head: mouse right looks right, mouse down looks down.
    static constexpr float kDegreesPerPixel = 0.2f;
    // Looking further up or down than this would turn the view over.
    static constexpr float kMaxPitchDegrees = 85.0f;

    // The head's rotation in the camera's space. The dragged turn takes in each frame's drag the
    // first time it is asked for in that frame, and starts from straight ahead in each run.
    static Quaternion Rotation();
    // The rotation the user looks with: the camera's, turned by the head.
    static Quaternion GazeRotation(const Transform& camera);
    // Forgets the dragged turn: the head looks along the camera again.
    static void Recenter();
};

}  // namespace Engine
