#pragma once

#include <string>
#include <string_view>

namespace Corvane::Core {

// Upper and lower case of UTF-8 text by the culture-free rules: Unicode's one-to-one (simple)
// case mappings, the same on every device whatever its language, so no Turkish dotless i and no
// letter that changes length (ß stays ß). Mapped are Basic Latin, Latin-1 Supplement, Latin
// Extended-A (U+0000-U+017F), the Greek letters with their accented forms (U+0386-U+03CE) and the
// basic Cyrillic letters (U+0400-U+045F), which hold Italian's and English's letters and those of
// most European languages. Other characters, and bytes that are not well-formed UTF-8, come out
// as they went in.
class InvariantCase {
  public:
    static std::string ToUpper(std::string_view text);
    static std::string ToLower(std::string_view text);

    // One code point's mapping; a code point without one comes back unchanged.
    static char32_t ToUpper(char32_t codePoint);
    static char32_t ToLower(char32_t codePoint);
};

}  // namespace Corvane::Core
