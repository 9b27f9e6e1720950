#pragma once

#include <optional>

#include "platform/engine/GUI.h"
#include "platform/engine/Math.h"
#include "platform/render/Matrix4.h"

namespace Engine {

class Camera;

// The projection a device draws the camera's view with, into a frame of that aspect (width over
// height); with a reversed depth range where the device has one.
Matrix4 CameraProjection(const Camera& camera, float aspect, bool reversedDepth);

// Where a box of the world shows on the screen in the camera's single view, seen from the
// camera's own transform: the rectangle, in screen pixels from the bottom-left corner, that its
// corners in front of the camera span; nothing when none of them is.
std::optional<Rect> ScreenBoundsThrough(const Camera& camera, const Bounds& box);

}  // namespace Engine
