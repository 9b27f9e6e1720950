#include "platform/engine/GUI.h"

#include <algorithm>
#include <utility>

namespace Engine {
namespace {

// Main thread only, like every OnGUI call.
std::vector<GUI::Command>& FrameCommands() {
    static std::vector<GUI::Command> commands;
    return commands;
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

void Add(GUI::Command command) {
    if (Current().type != GUIEvent::Type::Repaint)
        return;
    if (!Clips().empty())
        command.clip = Clips().back();
    FrameCommands().push_back(std::move(command));
}

}  // namespace

void GUI::Label(Rect position, const std::string& text, const GUIStyle& style) {
    Add({Command::Kind::Label, position, text, style, nullptr, Color::White(), {}});
}

void GUI::TextArea(Rect position, const std::string& text, const GUIStyle& style) {
    GUIStyle wrapped = style;
    wrapped.wordWrap = true;
    Add({Command::Kind::TextArea, position, text, wrapped, nullptr, Color::White(), {}});
}

void GUI::DrawTexture(Rect position, std::shared_ptr<const Texture2D> image, Color tint) {
    Add({Command::Kind::Texture, position, {}, {}, std::move(image), tint, {}});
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
    FrameCommands().clear();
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
