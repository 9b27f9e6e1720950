#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Core {

// How Contains compares. The culture modes compare like their ordinal counterparts: there are
// no collation tables here, so characters a culture treats as equal but spells differently
// ("ß" and "ss", composed and decomposed accents) do not match. The ignore-case modes fold case
// over the whole of Unicode, one character at a time.
enum class StringComparison {
    CurrentCulture,
    CurrentCultureIgnoreCase,
    InvariantCulture,
    InvariantCultureIgnoreCase,
    Ordinal,
    OrdinalIgnoreCase,
};

// Text as UTF-8 bytes, Base64 and search.
class StringExtensions {
  public:
    // The text's UTF-8 bytes as standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
    static std::string Base64Encode(std::string_view plainText);
    // Base64 back to bytes, read as UTF-8 (malformed sequences become U+FFFD). A text that is not
    // Base64 is a FormatException.
    static std::string Base64Decode(std::string_view base64EncodedData);
    // False for a null source (std::nullopt); otherwise whether toCheck occurs in it.
    static bool Contains(std::optional<std::string_view> source, std::string_view toCheck,
                         StringComparison comp);
    // The text in lower case by the culture-independent rules, one character at a time
    // (malformed UTF-8 becomes U+FFFD).
    static std::string ToLowerInvariant(std::string_view text);
    // The UTF-8 bytes of the text, without a byte-order mark.
    static std::vector<uint8_t> GetBytes(std::string_view str);
};

}  // namespace Corvane::Core
