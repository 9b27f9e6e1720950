#include "platform/engine/GUI.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

// Main thread only, like every OnGUI call.
std::vector<GUI::Command>& FrameCommands() {
    static std::vector<GUI::Command> commands;
    return commands;
}
// Earlier frames' commands, kept for their strings' storage: a command of this frame is made
// from one of them, so its text is assigned into capacity that is already there.
std::vector<GUI::Command>& Spare() {
    static std::vector<GUI::Command> spare;
    return spare;
}
GUIEvent& Current() {
    static GUIEvent current;
    return current;
}
// The intersection of the regions pushed and not yet popped, one entry per push.
std::vector<Rect>& Clips() {
    static std::vector<Rect> clips;
    return clips;
}
std::vector<GUIEvent>& Queued() {
    static std::vector<GUIEvent> queued;
    return queued;
}

Rect Intersection(const Rect& a, const Rect& b) {
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

// The next command of this frame, or null during a keyboard event's pass.
GUI::Command* Add(GUI::Command::Kind kind, Rect position) {
    if (Current().type != GUIEvent::Type::Repaint)
        return nullptr;
    std::vector<GUI::Command>& spare = Spare();
    if (spare.empty()) {
        FrameCommands().emplace_back();
    } else {
        FrameCommands().push_back(std::move(spare.back()));
        spare.pop_back();
    }
    GUI::Command& command = FrameCommands().back();
    command.kind = kind;
    command.position = position;
    command.clip = Clips().empty() ? std::nullopt : std::optional<Rect>(Clips().back());
    return &command;
}

void AddText(GUI::Command::Kind kind, Rect position, std::string_view text, const GUIStyle& style) {
    if (GUI::Command* command = Add(kind, position)) {
        command->text.assign(text);
        command->style = style;
        command->image.reset();
        command->tint = Color::White();
    }
}

}  // namespace

PropertyAccess TextAnchorNumber(TextAnchor& anchor, std::string name) {
    return {[&anchor] { return FieldValue(static_cast<int>(anchor)); },
            [&anchor, name = std::move(name)](const FieldValue& value) {
                const auto* number = std::get_if<int>(&value);
                if (!number)
                    throw FormatException("The " + name + " takes a whole number.");
                if (*number < 0 || *number > static_cast<int>(TextAnchor::LowerRight))
                    throw ArgumentOutOfRangeException(
                        name, "The " + name + " is a number from 0 (upper left) to 8 (lower " +
                                  "right), not " + std::to_string(*number) + ".");
                anchor = static_cast<TextAnchor>(*number);
            }};
}

void GUI::Label(Rect position, std::string_view text, const GUIStyle& style) {
    AddText(Command::Kind::Label, position, text, style);
}

void GUI::TextArea(Rect position, std::string_view text, const GUIStyle& style) {
    GUIStyle wrapped = style;
    wrapped.wordWrap = true;
    AddText(Command::Kind::TextArea, position, text, wrapped);
}

void GUI::DrawTexture(Rect position, std::shared_ptr<const Texture2D> image, Color tint) {
    if (Command* command = Add(Command::Kind::Texture, position)) {
        command->text.clear();
        command->style = {};
        command->image = std::move(image);
        command->tint = tint;
    }
}

void GUI::PushClip(Rect region) {
    Clips().push_back(Clips().empty() ? region : Intersection(Clips().back(), region));
}

void GUI::PopClip() {
    if (!Clips().empty())
        Clips().pop_back();
}

const std::vector<GUI::Command>& GUI::Commands() {
    return FrameCommands();
}

void GUI::BeginFrame() {
    std::vector<GUI::Command>& commands = FrameCommands();
    std::vector<GUI::Command>& spare = Spare();
    // Pictures are let go now rather than when their slot is next used. The first command ends
    // up last, taken first: each slot tends to serve the command it served before, whose text
    // fits its capacity.
    for (GUI::Command& command : commands)
        command.image.reset();
    spare.insert(spare.end(), std::make_move_iterator(commands.rbegin()),
                 std::make_move_iterator(commands.rend()));
    commands.clear();
    Clips().clear();
}

const GUIEvent& GUI::CurrentEvent() {
    return Current();
}

void GUI::QueueEvent(const GUIEvent& event) {
    Queued().push_back(event);
}

std::vector<GUIEvent> GUI::TakeQueuedEvents() {
    return std::exchange(Queued(), {});
}

void GUI::SetCurrentEvent(const GUIEvent& event) {
    Current() = event;
}

}  // namespace Engine
