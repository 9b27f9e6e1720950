#pragma once

#include <optional>
#include <string>

#include "platform/engine/GUI.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ILayoutElement.h"

namespace Engine {

// Text in the colour, laid out in the object's rectangle: aligned by its anchor, broken at
// explicit line breaks and, with word wrap, at the rectangle's width (and cut off at its bottom;
// without, a line longer than the rectangle runs past its sides); with best fit, at the largest
// size from MinSize to MaxSize that fits. Sizes are canvas units, like
// the rectangle: the canvas's scale factor turns them into pixels. UTF-8 throughout.
//
// As a layout element it asks for the room its text takes in the font's measures (TextMetrics):
// across, its longest line; down, its lines, broken at the rectangle's width when it wraps; at
// its font size, or with best fit at its largest size. Markup tags are measured as the
// characters they are written with, so marked-up text asks for a little more room than it draws
// in. It has no minimum and no share of the room left over. A change of what it measures marks
// its layout for rebuilding.
class Text : public Graphic, public ILayoutElement {
  public:
    const std::string& GetText() const { return _text; }
    void SetText(std::string text);
    int FontSize() const { return _fontSize; }
    void SetFontSize(int size) { SetMeasured(_fontSize, size); }
    TextAnchor Alignment() const { return _alignment; }
    void SetAlignment(TextAnchor alignment) { _alignment = alignment; }
    bool WordWrap() const { return _wordWrap; }
    void SetWordWrap(bool wrap) { SetMeasured(_wordWrap, wrap); }
    bool BestFit() const { return _bestFit; }
    void SetBestFit(bool bestFit) { SetMeasured(_bestFit, bestFit); }
    int MinSize() const { return _minSize; }
    void SetMinSize(int size) { SetMeasured(_minSize, size); }
    int MaxSize() const { return _maxSize; }
    void SetMaxSize(int size) { SetMeasured(_maxSize, size); }
    // Whether the text's markup tags are read (see GUIStyle::richText) or drawn as they are.
    bool RichText() const { return _richText; }
    void SetRichText(bool richText) { _richText = richText; }
    // The distance between baselines, in lines of the font.
    float LineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float spacing) { SetMeasured(_lineSpacing, spacing); }

    // The style it draws with under a canvas of that scale factor.
    GUIStyle Style(float scaleFactor) const;

    float MinWidth() const override { return 0; }
    float PreferredWidth() const override;
    float FlexibleWidth() const override { return -1; }
    float MinHeight() const override { return 0; }
    float PreferredHeight() const override;
    float FlexibleHeight() const override { return -1; }

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void DrawAt(const Rect& position) override;
    void OnEnable() override { MarkForRebuild(); }
    void OnDisable() override { MarkForRebuild(); }

  private:
    template <class T>
    void SetMeasured(T& member, T value) {
        if (member == value)
            return;
        member = value;
        MarkForRebuild();
    }
    // A field of what it measures, for screen files, copies and animations: setting it marks
    // the layout too.
    template <class T>
    PropertyAccess MeasuredProperty(T Text::*member);
    void MarkForRebuild();
    // The size its text takes, in units: broken at `wrapWidth` units when one is given.
    Vector2 Measure(std::optional<float> wrapWidth) const;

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
