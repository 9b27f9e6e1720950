/*
 * Answers the head's rotation from the gyroscope when enabled, else from a yaw and pitch summed
 * from mouse drags in one static state. Rotation itself does the summing, so a frame in which it
 * is not called adds no drag.
 */
#include "render/HeadTracker.h"

#include <algorithm>
#include <cstdint>

#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "input/Input.h"

namespace Engine {
namespace {

// The dragged turn, touched on the main thread only.
struct DragState {
    uint64_t generation = 0;
    int64_t frame = -1;  // the last frame whose drag was taken in
    float yaw = 0;
    float pitch = 0;
};

DragState& Drag() {
    static DragState state;
    return state;
}

}  // namespace

Quaternion HeadTracker::Rotation() {
    if (Input::GyroEnabled())
        return Input::GyroAttitude();
    DragState& drag = Drag();
    if (Runtime::Exists()) {
        const Runtime& runtime = Runtime::Current();
        // A new run starts over: the braces set only the generation, returning the frame to -1 and
        // both angles to 0.
        if (runtime.Generation() != drag.generation)
            drag = {runtime.Generation()};
        // Further calls in the same frame would otherwise add its drag again.
        if (runtime.GetTime().frameCount != drag.frame) {
            drag.frame = runtime.GetTime().frameCount;
            const Vector2 delta = Input::MouseDragDelta();
            drag.yaw += delta.x * kDegreesPerPixel;
            drag.pitch = std::clamp(drag.pitch + delta.y * kDegreesPerPixel, -kMaxPitchDegrees,
                                    kMaxPitchDegrees);
        }
    }
    return Quaternion::Euler(drag.pitch, drag.yaw, 0);
}

Quaternion HeadTracker::GazeRotation(const Transform& camera) {
    return camera.Rotation() * Rotation();
}

void HeadTracker::Recenter() {
    Drag().yaw = 0;
    Drag().pitch = 0;
}

}  // namespace Engine
