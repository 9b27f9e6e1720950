#pragma once

#include <string>

#include "platform/engine/KeyCode.h"
#include "platform/engine/Math.h"

namespace Engine {

// One thing a person does with the pointer or the keyboard, described without the window
// system's types, for a device to take in through its own event path (GraphicsDevice::PostInput)
// as if it came from the window system: a script driving the app, or a test.
struct SyntheticInput {
    enum class Kind {
        PointerDown,  // the primary button, or a finger, going down at `position`
        PointerUp,    // lifted at `position`
        KeyDown,      // `key`
        KeyUp,
        Text,  // `text` typed (UTF-8), as an input method hands it over
    };
    Kind kind = Kind::PointerDown;
    // In screen pixels from the bottom-left corner, like every screen position of the engine.
    Vector2 position;
    // A finger on a touch screen rather than the mouse: a phone or tablet has no mouse.
    bool touch = false;
    KeyCode key = KeyCode::None;
    std::string text;
};

}  // namespace Engine
