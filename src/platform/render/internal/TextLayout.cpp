/*
 * Turns styled text into positioned glyphs and remembers the results. LayOutText parses the text,
 * picks a font size, breaks the lines and then places each character from the rectangle's top
 * left. Attempt holds the measuring shared by the size search and the final placement, so both
 * judge by the same advances and line heights. TextLayoutCache wraps this with a hash lookup and
 * drops layouts that have gone unused, provided EndFrame is called once a frame.
 */
#include "platform/render/internal/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/engine/TextLines.h"

namespace Engine {
namespace {

// A relative size of 1.5 at font size 20 and scale 2 gives 60 pixels. The floor of 1 keeps tiny
// text from asking the atlas for size 0.
int PixelSize(const StyledCharacter& c, int fontSize, float scale) {
    return std::max(
        1, static_cast<int>(std::lround(c.relativeSize * static_cast<float>(fontSize) * scale)));
}

// One attempt at a font size: the lines, and whether they fit the rectangle.
class Attempt {
  public:
    // Keeps references to the characters, style and font, so it must not outlive them.
    Attempt(const std::vector<StyledCharacter>& characters, const GUIStyle& style, int fontSize,
            FontAtlas& font)
        : _characters(characters), _style(style), _fontSize(fontSize), _font(font) {}

    // Breaks the text into `lines`; false when it does not fit `width` x `height`.
    bool Break(float width, float height, std::vector<TextLine>& lines) {
        const bool brokeAWord = BreakTextLines(
            _characters.size(), [&](size_t k) { return _characters[k].codePoint; },
            [&](size_t k) { return Advance(k); }, _style.wordWrap, width, lines);
        // With wrapping, only a word that had to be split counts as too wide; without it, any line
        // wider than the rectangle does. The half pixel absorbs rounding in the summed advances.
        bool overran = false;
        for (const TextLine& line : lines)
            overran |= Width(line.begin, line.end) > width + 0.5f;
        const bool fitsAcross = _style.wordWrap ? !brokeAWord : !overran;
        return fitsAcross && BlockHeight(lines) <= height + 0.5f;
    }

    // The line's width without the spaces it ends in.
    float Width(size_t begin, size_t end) {
        while (end > begin && _characters[end - 1].codePoint == U' ')
            --end;
        float width = 0;
        for (size_t k = begin; k < end; ++k)
            width += Advance(k);
        return width;
    }

    // The metrics of the line's largest size (the font's size for an empty line).
    FontMetrics LineMetrics(const TextLine& line) {
        int largest = 0;
        for (size_t k = line.begin; k < line.end; ++k)
            largest = std::max(largest, Size(k));
        // Every character is at least one pixel in size, so 0 can only mean an empty line.
        if (largest == 0) {
            largest = std::max(
                1, static_cast<int>(std::lround(static_cast<float>(_fontSize) * _style.scale)));
        }
        return _font.Metrics(largest);
    }

    // Spacing applies between lines, not after the last: three lines of height 20 at spacing 1.5
    // take 30 + 30 + 20 = 80. Needs at least one line.
    float BlockHeight(const std::vector<TextLine>& lines) {
        float top = 0;
        for (size_t n = 0; n + 1 < lines.size(); ++n)
            top += LineMetrics(lines[n]).lineHeight * _style.lineSpacing;
        return top + LineMetrics(lines.back()).lineHeight;
    }

    int Size(size_t k) { return PixelSize(_characters[k], _fontSize, _style.scale); }
    float Advance(size_t k) {
        const StyledCharacter& c = _characters[k];
        if (c.codePoint == U'\n')
            return 0;
        return _font.Glyph(c.codePoint, Size(k), c.bold).advance;
    }

  private:
    const std::vector<StyledCharacter>& _characters;
    const GUIStyle& _style;
    int _fontSize;
    FontAtlas& _font;
};

// Columns 0, 1 and 2 put none, half or all of the spare room in front. Negative room is allowed:
// centred text that is too large sticks out on both sides.
float Offset(float room, int column) {
    return std::round(column == 0 ? 0 : column == 1 ? room * 0.5f : room);
}

}  // namespace

void LayOutText(std::string_view text, const GUIStyle& style, float width, float height,
                FontAtlas& font, TextLayout& layout) {
    std::vector<StyledCharacter> characters;
    ParseText(text, style.richText, style.fontSize, characters);
    std::vector<TextLine> lines;
    int fontSize = std::max(1, style.fontSize);
    if (style.bestFit) {
        // Text that fits at a size fits at every smaller one, so the largest is found by halving
        // the range; the answer is a size tried and found to fit, or the smallest.
        int smallest = std::max(1, std::min(style.minSize, style.maxSize));
        int largest = std::max(smallest, style.maxSize);
        while (smallest < largest) {
            // Rounds up so the range always shrinks: between 10 and 11 it tries 11, whereas
            // rounding down would try 10 again without end if that fits.
            const int size = smallest + (largest - smallest + 1) / 2;
            if (Attempt(characters, style, size, font).Break(width, height, lines))
                smallest = size;
            else
                largest = size - 1;
        }
        fontSize = smallest;
    }
    Attempt attempt(characters, style, fontSize, font);
    // Breaks again because the search may have ended on a size that failed, leaving its lines
    // behind. The result is ignored: text that does not fit is still laid out in full.
    attempt.Break(width, height, lines);

    layout.glyphs.clear();
    layout.fontSize = fontSize;
    layout.width = 0;
    layout.height = attempt.BlockHeight(lines);
    // Alignment counts through three rows of three, so 5 is row 1, column 2: middle height, right
    // side.
    const int anchor = static_cast<int>(style.alignment);
    const float top = Offset(height - layout.height, anchor / 3);
    float lineTop = 0;
    for (const TextLine& line : lines) {
        const FontMetrics metrics = attempt.LineMetrics(line);
        const float lineWidth = attempt.Width(line.begin, line.end);
        layout.width = std::max(layout.width, lineWidth);
        const float baseline = top + lineTop + std::round(metrics.ascender);
        float pen = Offset(width - lineWidth, anchor % 3);
        // Trailing spaces get glyphs too, although the width used for alignment leaves them out.
        for (size_t k = line.begin; k < line.end; ++k) {
            const StyledCharacter& c = characters[k];
            layout.glyphs.push_back(
                {c.codePoint, attempt.Size(k), c.bold, c.ownColor, c.color, pen, baseline});
            pen += attempt.Advance(k);
        }
        // Rounding each step keeps the distances between baselines in whole pixels.
        lineTop += std::round(metrics.lineHeight * style.lineSpacing);
    }
}

namespace {

// Text colour is left out to agree with SameLayout: styles that count as equal must hash equally,
// or the lookup would miss them.
size_t KeyHash(std::string_view text, const GUIStyle& style, float width, float height) {
    size_t hash = std::hash<std::string_view>()(text);
    const auto mix = [&hash](size_t value) {
        hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    };
    mix(static_cast<size_t>(style.fontSize));
    // Each flag has its own bit and the alignment starts at bit 3, so none of them overlap.
    mix(static_cast<size_t>(style.wordWrap) | static_cast<size_t>(style.bestFit) << 1 |
        static_cast<size_t>(style.richText) << 2 | static_cast<size_t>(style.alignment) << 3);
    mix(static_cast<size_t>(style.minSize) << 16 ^ static_cast<size_t>(style.maxSize));
    mix(std::hash<float>()(style.lineSpacing));
    mix(std::hash<float>()(style.scale));
    mix(std::hash<float>()(width));
    mix(std::hash<float>()(height));
    return hash;
}

// Compares everything but the text colour, by lending one style the other's. A field added to the
// style's equality is therefore taken into account here without a change.
bool SameLayout(const GUIStyle& a, const GUIStyle& b) {
    GUIStyle colourless = b;
    colourless.textColor = a.textColor;
    return a == colourless;
}

}  // namespace

const TextLayout& TextLayoutCache::Get(std::string_view text, const GUIStyle& style, float width,
                                       float height, FontAtlas& font) {
    const size_t hash = KeyHash(text, style, width, height);
    auto [first, last] = _entries.equal_range(hash);
    // Different keys can share a hash, so the stored text, size and style decide the match.
    for (auto found = first; found != last; ++found) {
        Entry& entry = found->second;
        if (entry.text == text && entry.width == width && entry.height == height &&
            SameLayout(entry.style, style)) {
            entry.lastUsed = _frame;
            return entry.layout;
        }
    }
    Entry entry{std::string(text), style, width, height, {}, _frame};
    LayOutText(text, style, width, height, font, entry.layout);
    // The reference points into the cache, so it must not be kept once EndFrame may have dropped
    // the entry.
    return _entries.emplace(hash, std::move(entry))->second.layout;
}

void TextLayoutCache::EndFrame() {
    ++_frame;
    if (_frame % kKeptFrames != 0)
        return;
    // Sweeping only every kKeptFrames frames saves walking the cache each time; an unused entry
    // therefore goes after between kKeptFrames + 1 and twice kKeptFrames frames.
    std::erase_if(_entries,
                  [this](const auto& item) { return _frame - item.second.lastUsed > kKeptFrames; });
}

}  // namespace Engine
