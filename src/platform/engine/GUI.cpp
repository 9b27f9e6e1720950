#include "engine/GUI.h"

namespace Engine {
namespace {

// Main thread only, like every OnGUI call.
std::vector<GUI::Command>& FrameCommands() {
    static std::vector<GUI::Command> commands;
    return commands;
}

}  // namespace

void GUI::Label(Rect position, const std::string& text, const GUIStyle& style) {
    FrameCommands().push_back(
        {Command::Kind::Label, position, text, style, nullptr, Color::White()});
}

void GUI::TextArea(Rect position, const std::string& text, const GUIStyle& style) {
    GUIStyle wrapped = style;
    wrapped.wordWrap = true;
    FrameCommands().push_back(
        {Command::Kind::TextArea, position, text, wrapped, nullptr, Color::White()});
}

void GUI::DrawTexture(Rect position, std::shared_ptr<const Texture2D> image, Color tint) {
    FrameCommands().push_back({Command::Kind::Texture, position, {}, {}, std::move(image), tint});
}

const std::vector<GUI::Command>& GUI::Commands() {
    return FrameCommands();
}

void GUI::BeginFrame() {
    FrameCommands().clear();
}

}  // namespace Engine
