#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {

// A line of a text: its characters [begin, end), the line break or the space it broke at left out.
struct TextLine {
    size_t begin = 0, end = 0;
};

// How text breaks into lines, one rule for the overlay that draws it and the layout that measures
// it: at each line break ('\n') and, when wrapping, before the word that would run past
// `wrapWidth`, or inside a word longer than a whole line. A space never starts a wrapped line's
// break (the second of two spaces at a break stays on the line it ends). `codePoint(i)` and
// `advance(i)` tell character i's code point and width. Fills `lines` (at least one) and answers
// whether a word had to be broken.
template <class CodePointAt, class AdvanceAt>
bool BreakTextLines(size_t count, CodePointAt codePoint, AdvanceAt advance, bool wrap,
                    float wrapWidth, std::vector<TextLine>& lines) {
    lines.clear();
    bool brokeAWord = false;
    size_t start = 0, lastSpace = SIZE_MAX;
    float lineWidth = 0;
    for (size_t i = 0; i < count; ++i) {
        const char32_t c = codePoint(i);
        if (c == U'\n') {
            lines.push_back({start, i});
            start = i + 1;
            lineWidth = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        const float width = advance(i);
        if (wrap && c != U' ' && i > start && lineWidth + width > wrapWidth) {
            if (lastSpace != SIZE_MAX && lastSpace > start) {
                lines.push_back({start, lastSpace});
                start = lastSpace + 1;
            } else {
                lines.push_back({start, i});  // a word longer than the line
                start = i;
                brokeAWord = true;
            }
            lineWidth = 0;
            for (size_t k = start; k < i; ++k)
                lineWidth += advance(k);
            lastSpace = SIZE_MAX;
        }
        if (c == U' ')
            lastSpace = i;
        lineWidth += width;
    }
    lines.push_back({start, count});
    return brokeAWord;
}

}  // namespace Engine
