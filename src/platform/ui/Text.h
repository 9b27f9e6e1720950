#pragma once

#include <string>

#include "platform/engine/GUI.h"
#include "platform/ui/Graphic.h"

namespace Engine {

// Text in the colour, laid out in the object's rectangle: aligned by its anchor, broken at
// explicit line breaks and, with word wrap, at the rectangle's width (and cut off at its bottom;
// without, a line longer than the rectangle runs past its sides); with best fit, at the largest
// size from MinSize to MaxSize that fits. Sizes are canvas units, like
// the rectangle: the canvas's scale factor turns them into pixels. UTF-8 throughout.
class Text : public Graphic {
  public:
    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    int FontSize() const { return _fontSize; }
    void SetFontSize(int size) { _fontSize = size; }
    TextAnchor Alignment() const { return _alignment; }
    void SetAlignment(TextAnchor alignment) { _alignment = alignment; }
    bool WordWrap() const { return _wordWrap; }
    void SetWordWrap(bool wrap) { _wordWrap = wrap; }
    bool BestFit() const { return _bestFit; }
    void SetBestFit(bool bestFit) { _bestFit = bestFit; }
    int MinSize() const { return _minSize; }
    void SetMinSize(int size) { _minSize = size; }
    int MaxSize() const { return _maxSize; }
    void SetMaxSize(int size) { _maxSize = size; }
    // Whether the text's markup tags are read (see GUIStyle::richText) or drawn as they are.
    bool RichText() const { return _richText; }
    void SetRichText(bool richText) { _richText = richText; }
    // The distance between baselines, in lines of the font.
    float LineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float spacing) { _lineSpacing = spacing; }

    // The style it draws with under a canvas of that scale factor.
    GUIStyle Style(float scaleFactor) const;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void DrawAt(const Rect& position) override;

  private:
    std::string _text;
    int _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    bool _wordWrap = false;
    bool _bestFit = false;
    int _minSize = 10;
    int _maxSize = 40;
    bool _richText = false;
    float _lineSpacing = 1.0f;
};

}  // namespace Engine
