#pragma once

#include <string>

namespace Engine {

// Keys by code. Printable keys use their ASCII code (letters lower case), so a code read from a
// setting or a device (such as 10, a line feed) maps to a key without a table.
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    LineFeed = 10,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Delete = 127,
    KeypadEnter = 271,
    UpArrow = 273,
    DownArrow,
    RightArrow,
    LeftArrow,
    Home = 278,
    End,
    RightShift = 303,
    LeftShift,
    RightControl,
    LeftControl,
    RightAlt,
    LeftAlt,
    Mouse0 = 323,
    Mouse1,
    Mouse2,
};

// The key's name as logs and labels show it ("Return", "A", "Alpha1", "LeftShift"); the code as
// a number for a key without a name here.
std::string ToString(KeyCode key);

}  // namespace Engine
