/*
 * Writes keyboard activity to the log along two paths: Update polls the input state, and OnGUI
 * reads the GUI event being handled.
 */
#include "quality/KeyLoggers.h"

#include "platform/engine/GUI.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/ui/Text.h"

namespace Corvane::Core {

void KeyPressedChecker::Update() {
    if (Engine::Input::AnyKey())
        Engine::Log::Info("inputString: " + Engine::Input::InputString());
}

void KeyPressedChecker::OnGUI() {
    const Engine::GUIEvent& event = Engine::GUI::CurrentEvent();
    if (event.IsKey())
        Engine::Log::Info("e.keyCode: " + Engine::ToString(event.keyCode));
}

}  // namespace Corvane::Core

void DebugTests::Update() {
    if (Engine::Input::AnyKeyDown())
        Engine::Log::Info(Engine::Input::InputString());
}

void DebugTests::OnGUI() {
    const Engine::GUIEvent& event = Engine::GUI::CurrentEvent();
    // Events that carry no key code stop here, so they neither log a name nor overwrite the one
    // the text shows.
    if (event.type != Engine::GUIEvent::Type::KeyDown || event.keyCode == Engine::KeyCode::None)
        return;
    const std::string name = Engine::ToString(event.keyCode);
    Engine::Log::Info(name);
    // Without a text the name is only logged.
    if (text)
        text->SetText(name);
}
