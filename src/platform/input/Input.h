#pragma once

#include "engine/Math.h"
#include "input/KeyCode.h"

namespace Engine {

// Keyboard and button state as of the current frame. Events (from the window, or injected by a
// test) are collected as they come and take effect together at the start of the next frame, so
// "went down this frame" holds for exactly one frame however long a key is held.
class Input {
  public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);

    // On a phone the back key leaves the app by itself unless the app says otherwise.
    static bool BackButtonLeavesApp();
    static void SetBackButtonLeavesApp(bool leaves);

    // A key event from the window system or a test; seen from the next frame on.
    static void InjectKey(KeyCode key, bool down);
    // A press and release that both land in the next frame.
    static void InjectKeyPress(KeyCode key);

    // The phone's attitude from its gyroscope, in the world's axes: identity held upright and
    // looking straight ahead. Enabled once the platform's sensor code (or a test) has fed one in
    // this run; a fed attitude is seen from the next frame on.
    static bool GyroEnabled();
    static Quaternion GyroAttitude();
    static void InjectGyroAttitude(Quaternion attitude);

    // How far the pointer moved with its primary button held during the past frame, in pixels
    // (x to the right, y down).
    static Vector2 MouseDragDelta();
    // A drag movement from the window system or a test; summed into the next frame.
    static void InjectMouseDrag(Vector2 delta);
};

}  // namespace Engine
