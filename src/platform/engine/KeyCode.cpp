/*
 * Turns a key code into display text. Letters, digits and function keys form unbroken runs, so
 * their names are worked out from the distance to the first key of the run; the other named keys
 * go through a switch. The range tests come first, which is why the switch has no cases for those
 * runs. No state is kept, so the result depends on the code alone.
 */
#include "platform/engine/KeyCode.h"

namespace Engine {

std::string ToString(KeyCode key) {
    const int code = static_cast<int>(key);
    // The codes are those of lower-case letters but the name is upper case, so the offset is added
    // to 'A': code 102 is 5 past KeyCode::A (97) and gives "F".
    if (key >= KeyCode::A && key <= KeyCode::Z)
        return std::string(1, static_cast<char>('A' + (code - static_cast<int>(KeyCode::A))));
    if (key >= KeyCode::Alpha0 && key <= KeyCode::Alpha9)
        return "Alpha" + std::to_string(code - static_cast<int>(KeyCode::Alpha0));
    if (key >= KeyCode::F1 && key <= KeyCode::F12)
        return "F" + std::to_string(code - static_cast<int>(KeyCode::F1) + 1);
    switch (key) {
        case KeyCode::None:
            return "None";
        case KeyCode::Backspace:
            return "Backspace";
        case KeyCode::Tab:
            return "Tab";
        case KeyCode::LineFeed:
            return "LineFeed";
        case KeyCode::Return:
            return "Return";
        case KeyCode::Escape:
            return "Escape";
        case KeyCode::Space:
            return "Space";
        case KeyCode::Delete:
            return "Delete";
        case KeyCode::KeypadEnter:
            return "KeypadEnter";
        case KeyCode::UpArrow:
            return "UpArrow";
        case KeyCode::DownArrow:
            return "DownArrow";
        case KeyCode::RightArrow:
            return "RightArrow";
        case KeyCode::LeftArrow:
            return "LeftArrow";
        case KeyCode::Home:
            return "Home";
        case KeyCode::End:
            return "End";
        case KeyCode::RightShift:
            return "RightShift";
        case KeyCode::LeftShift:
            return "LeftShift";
        case KeyCode::RightControl:
            return "RightControl";
        case KeyCode::LeftControl:
            return "LeftControl";
        case KeyCode::RightAlt:
            return "RightAlt";
        case KeyCode::LeftAlt:
            return "LeftAlt";
        case KeyCode::Mouse0:
            return "Mouse0";
        case KeyCode::Mouse1:
            return "Mouse1";
        case KeyCode::Mouse2:
            return "Mouse2";
        default:
            // The enum has a fixed int type, so a cast can hold a value with no enumerator; it
            // still gets a readable text.
            return std::to_string(code);
    }
}

}  // namespace Engine
