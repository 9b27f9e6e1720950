/*
 * Turns a UTF-8 string into a flat list of characters, each carrying the size, weight and colour
 * that the tags around it ask for. ParseText decodes the whole text to code points first, then
 * walks them once. At a '<' it offers what lies before the next '>' to ReadTag, which either
 * updates the Open state, so that the tag vanishes from the output, or leaves the state alone, so
 * that the '<' comes out as text. Other characters are stamped with the state as it stands.
 */
#include "platform/render/internal/TextMarkup.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

namespace Engine {
namespace {

// UTF-8 to code points, appended. (The app's text utilities live above the platform layer,
// which cannot use them.)
void DecodeUtf8(std::string_view text, std::u32string& out) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        // The lead byte's high bits give the length. A stray continuation byte (0x80 to 0xBF) or
        // one from 0xF8 up gives 0, which ends as U+FFFD below.
        const int length = lead < 0x80         ? 1
                           : lead >> 5 == 0x6  ? 2
                           : lead >> 4 == 0xE  ? 3
                           : lead >> 3 == 0x1E ? 4
                                               : 0;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. For a sequence cut off
        // by the end of the text `valid` is already false, which keeps the loop from reading past
        // it.
        for (int k = 1; valid && k < length; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            point = point << 6 | (byte(i + k) & 0x3F);
        }
        // Indexed by length: the smallest value that needs that many bytes. It refuses overlong
        // forms, such as C0 80 for 0.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= kSmallest[length] && point <= 0x10FFFF &&
                !(point >= 0xD800 && point <= 0xDFFF);
        out.push_back(valid ? point : U'\uFFFD');
        // A bad sequence gives up its first byte alone, so a good character right after a broken
        // one is kept.
        i += valid ? length : 1;
    }
}

// Tags are short ASCII; anything longer is text.
constexpr size_t kLongestTag = 24;

std::optional<int> HexDigit(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A' + 10);
    return std::nullopt;
}

// An empty result makes the whole tag text. Names must match exactly, so "Red" is no colour, while
// hex digits may be in either case.
std::optional<Color> ColorValue(std::u32string_view value) {
    if (!value.empty() && value[0] == U'#') {
        if (value.size() != 7 && value.size() != 9)
            return std::nullopt;
        std::array<float, 4> channels{0, 0, 0, 1};
        // Pairs start at k + 1, past the '#': #FF8000 gives 1, 128 / 255 and 0, and the alpha
        // keeps its 1 because six digits never reach the fourth channel.
        for (size_t k = 0; k + 1 < value.size(); k += 2) {
            const auto high = HexDigit(value[k + 1]), low = HexDigit(value[k + 2]);
            if (!high || !low)
                return std::nullopt;
            channels[k / 2] = static_cast<float>(*high * 16 + *low) / 255.0f;
        }
        return Color{channels[0], channels[1], channels[2], channels[3]};
    }
    struct Named {
        std::u32string_view name;
        Color color;
    };
    static constexpr Named kNames[] = {
        {U"black", {0, 0, 0, 1}},
        {U"white", {1, 1, 1, 1}},
        {U"red", {1, 0, 0, 1}},
        {U"green", {0, 0.5f, 0, 1}},
        {U"lime", {0, 1, 0, 1}},
        {U"blue", {0, 0, 1, 1}},
        {U"yellow", {1, 1, 0, 1}},
        {U"cyan", {0, 1, 1, 1}},
        {U"aqua", {0, 1, 1, 1}},
        {U"magenta", {1, 0, 1, 1}},
        {U"fuchsia", {1, 0, 1, 1}},
        {U"grey", {0.5f, 0.5f, 0.5f, 1}},
        {U"gray", {0.5f, 0.5f, 0.5f, 1}},
        {U"silver", {0.75f, 0.75f, 0.75f, 1}},
        {U"orange", {1, 0.647f, 0, 1}},
        {U"purple", {0.5f, 0, 0.5f, 1}},
        {U"brown", {0.647f, 0.165f, 0.165f, 1}},
        {U"navy", {0, 0, 0.5f, 1}},
        {U"teal", {0, 0.5f, 0.5f, 1}},
        {U"maroon", {0.5f, 0, 0, 1}},
        {U"olive", {0.5f, 0.5f, 0, 1}},
    };
    for (const Named& named : kNames) {
        if (named.name == value)
            return named.color;
    }
    return std::nullopt;
}

// Four digits at most keep the value within 9999, so the sum cannot overflow. Zero, signs and
// fractions are refused.
std::optional<int> SizeValue(std::u32string_view value) {
    if (value.empty() || value.size() > 4)
        return std::nullopt;
    int size = 0;
    for (char32_t c : value) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        size = size * 10 + static_cast<int>(c - U'0');
    }
    return size > 0 ? std::optional<int>(size) : std::nullopt;
}

// What the tags open so far, innermost last.
struct Open {
    // Kept apart from the values below, so tags may close out of order: in <b><color=red></b>x the
    // x is still red but no longer bold.
    std::vector<char32_t> kinds;  // 'b', 'i', 'c' (colour), 's' (size), in order of opening
    std::vector<Color> colors;
    std::vector<float> sizes;
    // A count and not a flag: in <b><b>x</b>y the y is still bold.
    int bold = 0;

    bool IsOpen(char32_t kind) const {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }
    // Closes the innermost tag of the kind.
    void Close(char32_t kind) {
        // Needs IsOpen(kind) to hold, else there is nothing to erase or pop. A reverse iterator's
        // base() lies one element further on, hence the std::next.
        const auto innermost = std::find(kinds.rbegin(), kinds.rend(), kind);
        kinds.erase(std::next(innermost).base());
        if (kind == U'b')
            --bold;
        else if (kind == U'c')
            colors.pop_back();
        else if (kind == U's')
            sizes.pop_back();
    }
};

// Reads the tag `tag` (what lies between < and >); false when it is not one, so that it is text.
bool ReadTag(std::u32string_view tag, int fontSize, Open& open) {
    const bool closing = !tag.empty() && tag[0] == U'/';
    const std::u32string_view name = closing ? tag.substr(1) : tag;
    const auto kindOf = [](std::u32string_view n) -> char32_t {
        if (n == U"b")
            return U'b';
        if (n == U"i")
            return U'i';
        if (n == U"color")
            return U'c';
        if (n == U"size")
            return U's';
        return 0;
    };
    if (closing) {
        const char32_t kind = kindOf(name);
        if (kind == 0 || !open.IsOpen(kind))
            return false;
        open.Close(kind);
        return true;
    }
    // A value is read before `open` changes, so a refused tag leaves no trace in it. Without an
    // '=', `equals` is npos and the substr below yields the whole name.
    const size_t equals = name.find(U'=');
    const char32_t kind = kindOf(name.substr(0, equals));
    if (kind == U'b' || kind == U'i') {
        if (equals != std::u32string_view::npos)
            return false;
        open.bold += kind == U'b';
    } else if (kind == U'c' && equals != std::u32string_view::npos) {
        const auto color = ColorValue(name.substr(equals + 1));
        if (!color)
            return false;
        open.colors.push_back(*color);
    } else if (kind == U's' && equals != std::u32string_view::npos) {
        const auto size = SizeValue(name.substr(equals + 1));
        if (!size)
            return false;
        // A ratio to the text's font size, not to an enclosing tag: <size=30> in a text of size 20
        // is 1.5 even inside another <size>. The max keeps a font size of 0 from dividing by zero.
        open.sizes.push_back(static_cast<float>(*size) / static_cast<float>(std::max(1, fontSize)));
    } else {
        return false;
    }
    open.kinds.push_back(kind);
    return true;
}

}  // namespace

void ParseText(std::string_view text, bool markup, int fontSize,
               std::vector<StyledCharacter>& characters) {
    characters.clear();
    std::u32string points;
    DecodeUtf8(text, points);
    Open open;
    for (size_t i = 0; i < points.size(); ++i) {
        if (markup && points[i] == U'<') {
            const size_t end = points.find(U'>', i + 1);
            // A refused '<' becomes text and the walk goes on one character later, so in "a <
            // <b>x" the second '<' still gets its turn and x is bold.
            if (end != std::u32string::npos && end - i - 1 <= kLongestTag &&
                ReadTag(std::u32string_view(points).substr(i + 1, end - i - 1), fontSize, open)) {
                // The loop's own ++i then steps over the '>'.
                i = end;
                continue;
            }
        }
        StyledCharacter character;
        character.codePoint = points[i];
        character.relativeSize = open.sizes.empty() ? 1.0f : open.sizes.back();
        character.bold = open.bold > 0;
        character.ownColor = !open.colors.empty();
        if (character.ownColor)
            character.color = open.colors.back();
        characters.push_back(character);
    }
}

}  // namespace Engine
