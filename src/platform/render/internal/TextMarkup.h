#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/GUI.h"
#include "platform/engine/Math.h"

namespace Engine {

// One character of a text as it is to be drawn, with what the markup around it asks for.
struct StyledCharacter {
    char32_t codePoint = 0;
    float relativeSize = 1;  // of the text's font size (a <size> tag over the style's size)
    bool bold = false;
    bool ownColor = false;  // a <color> tag's colour rather than the style's
    Color color;
};

// Decodes UTF-8 into `characters` (emptied first); a byte that starts no well-formed sequence
// reads as U+FFFD. With markup, the tags of GUIStyle::richText are read: <b>, <color=#RRGGBB>,
// <color=#RRGGBBAA> or <color=name> (the usual colour names), <size=N> (N units, whole), each
// closed by its </...> (what stays open runs to the end), and <i>, which the packaged font has
// no italic face for, so it changes nothing. Any other tag, one not well-formed, and a closing
// tag of what is not open are drawn as text.
void ParseText(std::string_view text, bool markup, int fontSize,
               std::vector<StyledCharacter>& characters);

}  // namespace Engine
