#include "platform/engine/GUI.h"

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
std::vector<GUIEvent>& Queued() {
    static std::vector<GUIEvent> queued;
    return queued;
}

void Add(GUI::Command command) {
    if (Current().type == GUIEvent::Type::Repaint)
        FrameCommands().push_back(std::move(command));
}

}  // namespace

void GUI::Label(Rect position, const std::string& text, const GUIStyle& style) {
    Add({Command::Kind::Label, position, text, style, nullptr, Color::White()});
}

void GUI::TextArea(Rect position, const std::string& text, const GUIStyle& style) {
    GUIStyle wrapped = style;
    wrapped.wordWrap = true;
    Add({Command::Kind::TextArea, position, text, wrapped, nullptr, Color::White()});
}

void GUI::DrawTexture(Rect position, std::shared_ptr<const Texture2D> image, Color tint) {
    Add({Command::Kind::Texture, position, {}, {}, std::move(image), tint});
}

const std::vector<GUI::Command>& GUI::Commands() {
    return FrameCommands();
}

void GUI::BeginFrame() {
    FrameCommands().clear();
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
