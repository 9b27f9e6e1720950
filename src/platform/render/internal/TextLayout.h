#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/GUI.h"
#include "platform/render/internal/FontAtlas.h"
#include "platform/render/internal/TextMarkup.h"

namespace Engine {

// A glyph where the layout puts it: its pen position and baseline in pixels from the top-left
// corner of the text's rectangle.
struct PlacedGlyph {
    char32_t codePoint = 0;
    int pixelSize = 0;
    bool bold = false;
    bool ownColor = false;  // else the style's colour, which the layout leaves out
    Color color;
    float x = 0, baseline = 0;

    // Its colour in a text of that colour: a markup colour keeps the text's transparency.
    Color ColorIn(Color textColor) const {
        return ownColor ? Color{color.r, color.g, color.b, color.a * textColor.a} : textColor;
    }
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    int fontSize = 0;  // in the style's units: the best fit's choice, else the style's size
    float width = 0, height = 0;  // of the block of lines, in pixels
};

// Lays the text out in a rectangle of that size by the style: markup, lines (line breaks, and
// word wrap at the width), best fit, alignment and line spacing. The style's colour is not used.
void LayOutText(std::string_view text, const GUIStyle& style, float width, float height,
                FontAtlas& font, TextLayout& layout);

// The layouts of recent frames' texts, by what decides them (the text, the style but for its
// colour, the rectangle's size), so that text which does not change is laid out once and not
// every frame. A layout not asked for in kKeptFrames frames is let go.
class TextLayoutCache {
  public:
    static constexpr uint64_t kKeptFrames = 120;

    // Valid until the next EndFrame().
    const TextLayout& Get(std::string_view text, const GUIStyle& style, float width, float height,
                          FontAtlas& font);
    void EndFrame();

  private:
    struct Entry {
        std::string text;
        GUIStyle style;
        float width = 0, height = 0;
        TextLayout layout;
        uint64_t lastUsed = 0;
    };

    std::unordered_multimap<size_t, Entry> _entries;
    uint64_t _frame = 0;
};

}  // namespace Engine
