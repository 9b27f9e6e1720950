#pragma once

#include <string>

#include "platform/ui/Graphic.h"

namespace Engine {

// A line of text in the colour, drawn as a GUI label from the rectangle's top-left corner and
// clipped to the rectangle.
class Text : public Graphic {
  public:
    const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    int FontSize() const { return _fontSize; }
    void SetFontSize(int size) { _fontSize = size; }

  protected:
    void DrawAt(const Rect& position) override;

  private:
    std::string _text;
    int _fontSize = 14;
};

}  // namespace Engine
