#include "platform/ui/Text.h"

#include "platform/engine/Errors.h"

namespace Engine {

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
    visitor.Field("text", &_text);
    // The colour belongs to Graphic, which declares no fields of its own.
    visitor.Property("color", {[this] { return FieldValue(GetColor()); },
                               [this](const FieldValue& value) {
                                   if (const auto* color = std::get_if<Color>(&value))
                                       SetColor(*color);
                                   else
                                       throw FormatException("The colour takes a colour.");
                               }});
    visitor.Field("fontSize", &_fontSize);
    visitor.Property("alignment", TextAnchorNumber(_alignment, "alignment"));
    visitor.Field("wordWrap", &_wordWrap);
    visitor.Field("bestFit", &_bestFit);
    visitor.Field("minSize", &_minSize);
    visitor.Field("maxSize", &_maxSize);
    visitor.Field("richText", &_richText);
    visitor.Field("lineSpacing", &_lineSpacing);
}

}  // namespace Engine
