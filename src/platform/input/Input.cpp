#include "input/Input.h"

#include <mutex>
#include <set>
#include <vector>

#include "engine/Application.h"
#include "engine/Runtime.h"

namespace Engine {
namespace {

struct KeyEvent {
    KeyCode key;
    bool down;
};

// Latches the events of the past frame at the start of each frame.
class InputState final : public Subsystem {
  public:
    void EnsureAttached() {
        if (!Runtime::Exists())
            return;
        Runtime& runtime = Runtime::Current();
        if (runtime.Generation() == _attached)
            return;
        runtime.AddSubsystem(this);
        _attached = runtime.Generation();
    }

    void BeginFrame() override {
        std::vector<KeyEvent> events;
        {
            std::lock_guard lock(mutex);
            events.swap(pending);
        }
        wentDown.clear();
        wentUp.clear();
        for (const KeyEvent& event : events) {
            if (event.down) {
                if (held.insert(event.key).second)
                    wentDown.insert(event.key);
            } else if (held.erase(event.key) > 0) {
                wentUp.insert(event.key);
            }
        }
        if (leavesApp && wentDown.contains(KeyCode::Escape) &&
            Application::Platform() == RuntimePlatform::Android) {
            Application::Quit();
        }
    }

    std::mutex mutex;  // events may come from a window thread
    std::vector<KeyEvent> pending;
    std::set<KeyCode> held;
    std::set<KeyCode> wentDown;
    std::set<KeyCode> wentUp;
    bool leavesApp = false;

  private:
    uint64_t _attached = 0;
};

InputState& State() {
    static InputState state;
    state.EnsureAttached();
    return state;
}

}  // namespace

bool Input::GetKey(KeyCode key) {
    return State().held.contains(key) || State().wentUp.contains(key);
}
bool Input::GetKeyDown(KeyCode key) {
    return State().wentDown.contains(key);
}
bool Input::GetKeyUp(KeyCode key) {
    return State().wentUp.contains(key);
}

bool Input::BackButtonLeavesApp() {
    return State().leavesApp;
}
void Input::SetBackButtonLeavesApp(bool leaves) {
    State().leavesApp = leaves;
}

void Input::InjectKey(KeyCode key, bool down) {
    InputState& state = State();
    std::lock_guard lock(state.mutex);
    state.pending.push_back({key, down});
}

void Input::InjectKeyPress(KeyCode key) {
    InjectKey(key, true);
    InjectKey(key, false);
}

}  // namespace Engine
