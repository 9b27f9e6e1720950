#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/KeyCode.h"
#include "platform/engine/Math.h"

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger on the screen as of the current frame. Positions are in screen pixels from the
// bottom-left corner, as every screen position of the engine is.
struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;  // moved since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// One thing the keyboard did during the frame, for a text being edited: a key that went down
// (again for each repeat the system makes while it is held), or text typed: composed UTF-8, so
// an "è" made with a dead key or an input method comes as one character.
struct KeyboardEvent {
    KeyCode key = KeyCode::None;  // None for typed text
    std::string text;
    bool shift = false;  // the modifiers held when it happened
    bool control = false;
};

// Input as of the current frame. Events (from the window, the sensors, or injected by a test)
// are collected as they come and take effect together at the start of the next frame, so
// "went down this frame" holds for exactly one frame however long a key is held.
class Input {
  public:
    // Keys.
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Any key or mouse button held / went down this frame.
    static bool AnyKey();
    static bool AnyKeyDown();
    // The characters typed this frame (UTF-8), in the order they were typed; empty while text
    // input is secure.
    static const std::string& InputString();
    // This frame's key presses, repeats and typed text, in the order they happened.
    static const std::vector<KeyboardEvent>& KeyboardEvents();

    // Text input is on while a text field has the keyboard: the window turns the system's text
    // input (an input method's composition, a phone's on-screen keyboard) on and off with it.
    // Secure text input is a password's: what is typed reaches the keyboard events only, not
    // InputString nor the GUI's character events that anything may read.
    static void StartTextInput(bool secure = false);
    static void StopTextInput();
    static bool IsTextInputActive();
    static bool IsTextInputSecure();
    // What an input method is composing and has not typed yet; empty when nothing is.
    static const std::string& CompositionString();

    // Mouse: buttons 0 (primary), 1 (secondary), 2 (middle); position in screen pixels from the
    // bottom-left corner; the wheel's movement this frame in notches (y up is away from the user).
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 MousePosition();
    static Vector2 MouseScrollDelta();

    // Touches in the order their fingers went down; a lifted finger is reported once as Ended
    // and is gone the frame after. With mouse-as-touch on, the primary mouse button held is a
    // touch with finger id 0 at the mouse position (on by default on desktop players).
    static int TouchCount();
    static Touch GetTouch(int index);  // ArgumentOutOfRangeException outside [0, TouchCount())
    static bool TouchSupported();
    static void SetTouchSupported(bool supported);
    static bool MouseAsTouch();
    static void SetMouseAsTouch(bool enabled);

    // A press of the primary mouse button, or on a touch screen of a finger, that ends no farther
    // than this many pixels from where it went down is a click (a tap); one that got farther is
    // a drag and clicks nothing.
    static constexpr float kDragThreshold = 10;

    // Named buttons and axes of the input settings. Buttons: "Fire1" (left control, or a click
    // of the primary pointer in the frame the click ends), "Fire2" (left alt or mouse 1),
    // "Fire3" (left shift or mouse 2), "Jump" (space), "Submit" (return), "Cancel" (escape).
    // Axes: "Horizontal" (a/d, left/right arrows) and "Vertical" (s/w, down/up arrows) in -1..1;
    // "Mouse X" and "Mouse Y" (the mouse's movement this frame, 0.1 a pixel, y up); "Mouse
    // ScrollWheel" (0.1 a notch). An unknown name is an ArgumentException naming it.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);

    // On a phone the back key leaves the app by itself unless the app says otherwise.
    static bool BackButtonLeavesApp();
    static void SetBackButtonLeavesApp(bool leaves);

    // Sensors. The gyroscope is on once asked for on a device that has one (Screen's
    // SupportsGyroscope) or once an attitude has been fed in this run. The attitude is the
    // phone's, in the world's axes: identity held upright and looking straight ahead.
    static bool GyroEnabled();
    static void SetGyroEnabled(bool enabled);
    static Quaternion GyroAttitude();
    // Acceleration in g, in the device's axes; (0, -1, 0) held upright and still.
    static Vector3 Acceleration();
    // The magnetometer's raw field in microtesla; zero until it is switched on and read.
    static bool CompassEnabled();
    static void SetCompassEnabled(bool enabled);
    static Vector3 CompassRawVector();

    // How far the pointer moved with its primary button held during the past frame, in pixels
    // (x to the right, y down).
    static Vector2 MouseDragDelta();

    // What the window system, the sensor code or a test feeds in; seen from the next frame on.
    static void InjectKey(KeyCode key, bool down);
    static void InjectKeyPress(KeyCode key);  // a press and release that both land in one frame
    // The system repeating a held key; ignored for a key that is not held.
    static void InjectKeyRepeat(KeyCode key);
    static void InjectText(std::string utf8);
    // The input method's composition as it now stands (empty when it ended or was cancelled).
    static void InjectComposition(std::string utf8);
    static void InjectMouseButton(int button, bool down);
    static void InjectMousePosition(Vector2 position);
    static void InjectMouseScroll(Vector2 notches);
    static void InjectMouseDrag(Vector2 delta);
    // A finger going down, moving or lifting; a move or lift of a finger that is not down is
    // ignored.
    static void InjectTouchDown(int fingerId, Vector2 position);
    static void InjectTouchMove(int fingerId, Vector2 position);
    static void InjectTouchUp(int fingerId, Vector2 position);
    static void InjectGyroAttitude(Quaternion attitude);
    static void InjectAcceleration(Vector3 acceleration);
    static void InjectCompassRawVector(Vector3 field);
};

}  // namespace Engine
