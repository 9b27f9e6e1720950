/*
 * Works out how much room a text needs and hands the text with its style to the GUI for drawing.
 * Measuring decodes the UTF-8, breaks it into lines at pixel size and converts the result back to
 * canvas units. The preferred width and height are computed afresh on each call, so nothing cached
 * can go stale. Setters and loaded properties that affect the measure mark the layout for
 * rebuilding when the value really changes.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TextLines.h"
#include "platform/engine/TextMetrics.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/Utf8.h"

namespace Engine {
namespace {

// How many lines the characters take and how wide the widest is, in pixels, broken as the
// overlay breaks them (BreakTextLines); a line's closing spaces take no room.
struct Block {
    float width = 0;
    int lines = 0;
};

Block LinesOf(const std::vector<char32_t>& characters, int pixelSize, bool wrap, float wrapWidth) {
    const auto advance = [&](size_t k) { return TextMetrics::Advance(characters[k], pixelSize); };
    std::vector<TextLine> lines;
    BreakTextLines(
        characters.size(), [&](size_t k) { return characters[k]; }, advance, wrap, wrapWidth,
        lines);
    Block block;
    for (TextLine line : lines) {
        // Only the local copy of the line is shortened, so the line count stays the same; a line
        // of nothing but spaces ends with width 0.
        while (line.end > line.begin && characters[line.end - 1] == U' ')
            --line.end;
        float width = 0;
        for (size_t k = line.begin; k < line.end; ++k)
            width += advance(k);
        block.width = std::max(block.width, width);
    }
    block.lines = static_cast<int>(lines.size());
    return block;
}

}  // namespace

void Text::SetText(std::string text) {
    if (text == _text)
        return;
    _text = std::move(text);
    MarkForRebuild();
}

void Text::MarkForRebuild() {
    // Without an owner there is no rectangle to mark, so the setters can also run before the text
    // belongs to an object, as in a constructor.
    if (Owner())
        LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(*Owner()));
}

template <class T>
PropertyAccess Text::MeasuredProperty(T Text::*member) {
    // Both functions hold this component's pointer, so they must not be used after it is gone.
    return {[this, member] { return FieldValue(this->*member); },
            [this, member](const FieldValue& value) {
                // WriteField changes the member in place, so the old value is copied first;
                // writing an equal value then triggers no rebuild.
                const T before = this->*member;
                WriteField(FieldRef(&(this->*member)), value);
                if (this->*member != before)
                    MarkForRebuild();
            }};
}

Vector2 Text::Measure(std::optional<float> wrapWidth) const {
    if (_text.empty())
        return {0, 0};
    // Measured in the pixels it is drawn in, where the font's hinting rounds each advance.
    const float scale = Owner() ? GetRectTransform().ScaleFactor() : 1.0f;
    // Best fit draws it at its largest size where there is the room for it.
    const int size = std::max(1, _bestFit ? _maxSize : _fontSize);
    // Rounded to whole pixels: size 25 at scale 1.5 is 37.5 and becomes 38. The lower bound of 1
    // keeps a tiny scale from giving size 0.
    const int pixelSize =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale)));
    std::vector<char32_t> characters;
    // A malformed byte is measured as one replacement character, and Next moves on by at least one
    // byte, so the loop ends.
    for (size_t i = 0; i < _text.size(); i = Utf8::Next(_text, i))
        characters.push_back(Utf8::At(_text, i));
    const Block block =
        LinesOf(characters, pixelSize, wrapWidth.has_value(), wrapWidth.value_or(0) * scale);
    const float line = TextMetrics::LineHeight(pixelSize);
    // Spacing applies between lines, not after the last: three lines of height 20 at spacing 1.2
    // take 2 * 20 * 1.2 + 20 = 68 pixels, which is 34 units at scale 2.
    const float height = static_cast<float>(block.lines - 1) * line * _lineSpacing + line;
    return {block.width / scale, height / scale};
}

float Text::PreferredWidth() const {
    // Measured unwrapped even with word wrap on, so the width asked for does not depend on the
    // width the rectangle has now.
    return Measure(std::nullopt).x;
}

float Text::PreferredHeight() const {
    if (!_wordWrap || !Owner())
        return Measure(std::nullopt).y;
    // Depends on the rectangle's current width, so the width has to be settled before this height
    // is read.
    return Measure(GetRectTransform().UnitSize().x).y;
}

GUIStyle Text::Style(float scaleFactor) const {
    GUIStyle style;
    style.textColor = GetColor();
    style.fontSize = _fontSize;
    style.wordWrap = _wordWrap;
    style.alignment = _alignment;
    style.bestFit = _bestFit;
    style.minSize = _minSize;
    style.maxSize = _maxSize;
    style.richText = _richText;
    style.lineSpacing = _lineSpacing;
    style.scale = scaleFactor;
    // Unwrapped lines run past the rectangle's sides; wrapped text is cut at its bottom.
    style.clipToRectangle = _wordWrap;
    return style;
}

void Text::DrawAt(const Rect& position) {
    if (_text.empty())
        return;
    GUI::Label(position, _text, Style(GetRectTransform().ScaleFactor()));
}

void Text::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Property("text", MeasuredProperty(&Text::_text));
    // The colour belongs to Graphic, which declares no fields of its own.
    visitor.Property("color", {[this] { return FieldValue(GetColor()); },
                               [this](const FieldValue& value) {
                                   if (const auto* color = std::get_if<Color>(&value))
                                       SetColor(*color);
                                   else
                                       throw FormatException("The colour takes a colour.");
                               }});
    visitor.Property("fontSize", MeasuredProperty(&Text::_fontSize));
    // Alignment, like richText below, does not go through MeasuredProperty, since Measure reads
    // neither.
    visitor.Property("alignment", TextAnchorNumber(_alignment, "alignment"));
    visitor.Property("wordWrap", MeasuredProperty(&Text::_wordWrap));
    visitor.Property("bestFit", MeasuredProperty(&Text::_bestFit));
    visitor.Property("minSize", MeasuredProperty(&Text::_minSize));
    visitor.Property("maxSize", MeasuredProperty(&Text::_maxSize));
    visitor.Field("richText", &_richText);
    visitor.Property("lineSpacing", MeasuredProperty(&Text::_lineSpacing));
}

}  // namespace Engine
