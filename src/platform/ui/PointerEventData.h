#pragma once

#include "platform/engine/Math.h"

namespace Engine {

class GraphicRaycaster;
class SceneObject;

// A graphic under a screen point, as a raycast finds it.
struct RaycastResult {
    SceneObject* sceneObject = nullptr;  // the graphic's object; null for no hit
    GraphicRaycaster* module = nullptr;
    int sortingOrder = 0;  // of the canvas that draws the graphic
    int depth = 0;         // the graphic's place in its canvas's drawing order, higher on top
    Vector2 screenPosition;
};

// What a pointer event tells its handler. Positions are in screen pixels from the bottom-left
// corner. The objects are valid for the call; keep a Ref to hold on to one longer.
struct PointerEventData {
    int pointerId = 0;  // the touch's finger id; the mouse as a touch is 0
    Vector2 position;
    Vector2 delta;  // moved since the previous frame
    Vector2 pressPosition;
    Vector2 scrollDelta;  // the wheel's notches this frame (y up is away from the user)
    RaycastResult pointerCurrentRaycast;  // the front-most graphic under the position
    SceneObject* pointerPress = nullptr;  // the object that got the pointer-down
    SceneObject* pointerDrag = nullptr;   // the object that gets the drag events
    bool dragging = false;
};

}  // namespace Engine
