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
    FrameCommands().push_back({Command::Kind::Label, position, text, style});
}

void GUI::TextArea(Rect position, const std::string& text, const GUIStyle& style) {
    GUIStyle wrapped = style;
    wrapped.wordWrap = true;
    FrameCommands().push_back({Command::Kind::TextArea, position, text, wrapped});
}

const std::vector<GUI::Command>& GUI::Commands() {
    return FrameCommands();
}

void GUI::BeginFrame() {
    FrameCommands().clear();
}

}  // namespace Engine
