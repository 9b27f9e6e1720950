#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

struct GUIStyle {
    Color textColor = Color::White();
    int fontSize = 14;
    bool wordWrap = false;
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

    static void Label(Rect position, const std::string& text, const GUIStyle& style = {});
    // Several lines, wrapped to the rectangle.
    static void TextArea(Rect position, const std::string& text, const GUIStyle& style = {});
    // The image stretched over the rectangle, multiplied by the tint (alpha-blended).
    static void DrawTexture(Rect position, std::shared_ptr<const Texture2D> image,
                            Color tint = Color::White());

    // Commands asked for between these are drawn only where they lie inside `region` and inside
    // every region pushed before it that is still in force, so a scrolling list's viewport
    // hides what lies outside it. Pops match pushes; the frame's list starts with none.
    static void PushClip(Rect region);
    static void PopClip();

    // This frame's commands, in the order they were asked for. Only the drawing pass draws: the
    // calls above do nothing during a keyboard event's pass.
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
