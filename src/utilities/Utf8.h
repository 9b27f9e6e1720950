#pragma once

#include <string>
#include <string_view>

namespace Corvane::Core {

// UTF-8 text as code points and back. Malformed input is read the way common decoders read it:
// each maximal ill-formed subsequence becomes one U+FFFD, so what comes out is always valid.
class Utf8 {
  public:
    static constexpr char32_t kReplacementCharacter = U'\uFFFD';

    static std::u32string Decode(std::string_view text);
    static std::string Encode(std::u32string_view codePoints);
    // Whether the text is well-formed UTF-8 throughout.
    static bool IsValid(std::string_view text);
};

}  // namespace Corvane::Core
