#pragma once

#include <cstddef>
#include <string_view>

// Steps through UTF-8 text by whole characters (code points), for editing that must never split
// one. A byte that starts no well-formed sequence counts as a character of its own, so malformed
// text can still be walked and deleted. (The app's text utilities live above the platform layer,
// which cannot use them.)
namespace Engine::Utf8 {

// The offset of the character after the one at `offset` (the text's size at the end).
size_t Next(std::string_view text, size_t offset);
// The offset of the character before `offset` (0 at the start).
size_t Previous(std::string_view text, size_t offset);
// `offset` moved back to the start of the character it falls in, and into the text.
size_t Boundary(std::string_view text, size_t offset);
// The character at `offset`; U+FFFD for a malformed one.
char32_t At(std::string_view text, size_t offset);
// How many characters the text holds.
size_t Count(std::string_view text);
// The offset of the character with that index (the text's size past the end).
size_t OffsetOf(std::string_view text, size_t index);

}  // namespace Engine::Utf8
