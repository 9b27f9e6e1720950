#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Fields.h"
#include "platform/engine/KeyCode.h"
#include "platform/engine/Math.h"

namespace Engine {

// Drawn by whoever presents the frame; the immediate-mode layer only passes the image along.
class Texture2D;

// A rectangle in screen pixels, from the top-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Where a block of text sits in its rectangle: each line horizontally, the block of lines
// vertically.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// An anchor member as screen files and bundles give it: its number, from 0 (UpperLeft) to 8
// (LowerRight). Another number is an ArgumentOutOfRangeException naming the field.
PropertyAccess TextAnchorNumber(TextAnchor& anchor, std::string name);

// How text is drawn.
struct GUIStyle {
    Color textColor = Color::White();
    int fontSize = 14;
    // Off: one line per explicit line break, running past the rectangle where it is longer.
    // On: also broken at spaces before a word that would run past the rectangle's width (a word
    // longer than the width is broken where it runs over).
    bool wordWrap = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    // The largest whole size from minSize to maxSize at which the text fits the rectangle,
    // instead of fontSize; minSize when none fits. Text fits when its block of lines is no
    // taller than the rectangle and no line is wider (wrapped: no word had to be broken).
    bool bestFit = false;
    int minSize = 10;
    int maxSize = 40;
    // Markup: <b>bold</b>, <color=#RRGGBB[AA]> or <color=name>...</color>, <size=N>...</size>.
    // A tag that is not well-formed, or closes what is not open, is drawn as text.
    bool richText = false;
    // The distance between baselines, in lines of the font.
    float lineSpacing = 1.0f;
    // Off: the text may run past its rectangle (a label too long for its box shows whole,
    // aligned as asked); the clip region in force still holds.
    bool clipToRectangle = true;
    // Pixels a size unit: fontSize, minSize, maxSize and the markup's sizes are multiplied by it
    // (a canvas's scale factor), so that best fit still picks a whole size of the text's units.
    float scale = 1.0f;
    friend bool operator==(const GUIStyle&, const GUIStyle&) = default;
};

// What an OnGUI call is for: drawing the frame, or one keyboard event of the frame. The keyboard
// events come first, an OnGUI pass each, in the order they happened; the drawing pass comes last.
// A key that types a character gives a key-down with its code, then one without a code carrying
// the character.
struct GUIEvent {
    enum class Type { Repaint, KeyDown, KeyUp };
    Type type = Type::Repaint;
    KeyCode keyCode = KeyCode::None;
    std::string character;  // UTF-8, one character
    bool IsKey() const { return type != Type::Repaint; }
};

// Immediate-mode drawing over the frame: what the OnGUI calls of this frame ask for is kept as a
// list of commands, which the graphics device draws over the rendered view (and tests read).
class GUI {
  public:
    struct Command {
        enum class Kind { Label, TextArea, Texture };
        Kind kind;
        Rect position;
        std::string text;
        GUIStyle style;
        std::shared_ptr<const Texture2D> image;  // Texture only
        Color tint = Color::White();             // Texture only: multiplies the image
        // What the command may draw into besides its own rectangle: the clip region in force
        // when it was asked for (the screen when none was).
        std::optional<Rect> clip;
    };

    static void Label(Rect position, std::string_view text, const GUIStyle& style = {});
    // Several lines, wrapped to the rectangle.
    static void TextArea(Rect position, std::string_view text, const GUIStyle& style = {});
    // The image stretched over the rectangle, multiplied by the tint (alpha-blended).
    static void DrawTexture(Rect position, std::shared_ptr<const Texture2D> image,
                            Color tint = Color::White());

    // Commands asked for between these are drawn only where they lie inside `region` and inside
    // every region pushed before it that is still in force, so a scrolling list's viewport
    // hides what lies outside it. Pops match pushes; the frame's list starts with none.
    static void PushClip(Rect region);
    static void PopClip();

    // This frame's commands, in the order they were asked for. Only the drawing pass draws: the
    // calls above do nothing during a keyboard event's pass. The storage of one frame's commands
    // (their texts' included) is kept for the next one, so a screen that asks for the same
    // commands every frame allocates nothing for them once it has been drawn.
    static const std::vector<Command>& Commands();
    // Starts a frame's list: the frame loop calls it before the OnGUI calls.
    static void BeginFrame();

    // The event the OnGUI calls running now are for; the drawing pass outside them.
    static const GUIEvent& CurrentEvent();
    // A keyboard event for the next OnGUI passes (the input system queues them as it takes in a
    // frame's keys), and what the frame loop takes of them and sets as current.
    static void QueueEvent(const GUIEvent& event);
    static std::vector<GUIEvent> TakeQueuedEvents();
    static void SetCurrentEvent(const GUIEvent& event);
};

}  // namespace Engine
