#pragma once

#include <string>
#include <string_view>

namespace Engine {

// The characters a text draws, in order: with markup (GUIStyle::richText), its tags read and
// left out, as the device draws them.
std::u32string DrawnCharacters(std::string_view text, bool markup);

}  // namespace Engine
