#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"

namespace Engine {
class Text;
}

namespace Corvane::Core {

// Logs what the keyboard does, for a developer trying a device's keys: while any key is held the
// characters typed this frame, and every keyboard event of the GUI with its key's name.
class KeyPressedChecker final : public Engine::Behaviour {
  protected:
    void Update() override;
    void OnGUI() override;
};

}  // namespace Corvane::Core

// Logs the characters typed in a frame in which a key went down, and the key of every key-down
// event of the GUI, whose name it also shows in its text.
class DebugTests final : public Engine::Behaviour {
  public:
    Engine::Ref<Engine::Text> text;

  protected:
    void Update() override;
    void OnGUI() override;
};
