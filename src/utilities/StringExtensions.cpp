/*
 * Case mapping, Base64 and substring search for UTF-8 text. Work that depends on case decodes the
 * text to code points, maps them one by one and, for lower-casing, encodes them again; plain
 * search and Base64 work on the bytes. Nothing is shared but the character tables, which are
 * opened on first use.
 */
#include "utilities/StringExtensions.h"

#include <locale.h>
#include <wctype.h>

#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"
#include "utilities/StringUtils.h"
#include "utilities/Utf8.h"

namespace Corvane::Core {
namespace {

// Unicode-wide simple case mappings come from the C library's UTF-8 character tables, which do
// not depend on the process's locale; only ASCII letters map when those tables are missing.
locale_t Utf8Tables() {
    // Opened once and kept for the life of the process; a failed attempt is remembered too, so the
    // ASCII fallback then stays in force.
    static const locale_t kUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return kUtf8;
}

// Folding goes to upper case, which makes the two lower-case sigmas, "σ" and "ς", equal, as both
// map to "Σ".
char32_t FoldCase(char32_t c) {
    if (locale_t tables = Utf8Tables(); tables != static_cast<locale_t>(0))
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), tables));
    return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
}

char32_t LowerCase(char32_t c) {
    if (locale_t tables = Utf8Tables(); tables != static_cast<locale_t>(0))
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), tables));
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

std::u32string Folded(std::string_view text) {
    std::u32string codePoints = Utf8::Decode(text);
    for (char32_t& c : codePoints)
        c = FoldCase(c);
    return codePoints;
}

}  // namespace

std::string StringExtensions::ToLowerInvariant(std::string_view text) {
    std::u32string codePoints = Utf8::Decode(text);
    for (char32_t& c : codePoints)
        c = LowerCase(c);
    return Utf8::Encode(codePoints);
}

std::string StringExtensions::Base64Encode(std::string_view plainText) {
    return Engine::Base64::Encode(GetBytes(plainText));
}

std::string StringExtensions::Base64Decode(std::string_view base64EncodedData) {
    return StringUtils::GetString(Engine::Base64::Decode(base64EncodedData));
}

bool StringExtensions::Contains(std::optional<std::string_view> source, std::string_view toCheck,
                                StringComparison comp) {
    // A null source does not contain even the empty text, while a non-null one does, since find
    // then returns 0.
    if (!source)
        return false;
    switch (comp) {
        case StringComparison::CurrentCulture:
        case StringComparison::InvariantCulture:
        case StringComparison::Ordinal:
            // Byte order is code-point order in UTF-8, so a byte match is a character match.
            return source->find(toCheck) != std::string_view::npos;
        case StringComparison::CurrentCultureIgnoreCase:
        case StringComparison::InvariantCultureIgnoreCase:
        case StringComparison::OrdinalIgnoreCase:
            // Both sides need the same folding: "Straße" and "RASS" become "STRAßE" and "RASS",
            // which do not match.
            return Folded(*source).find(Folded(toCheck)) != std::u32string::npos;
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    throw Engine::ArgumentOutOfRangeException("comp",
                                              "The string comparison mode is not supported.");
}

std::vector<uint8_t> StringExtensions::GetBytes(std::string_view str) {
    return {str.begin(), str.end()};
}

}  // namespace Corvane::Core
