#include "input/Input.h"

#include <mutex>
#include <optional>
#include <set>
#include <utility>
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
        // A new run starts without sensor readings until its platform code feeds them.
        std::lock_guard lock(mutex);
        pendingAttitude.reset();
        attitude.reset();
        pendingDrag = drag = {};
    }

    void BeginFrame() override {
        std::vector<KeyEvent> events;
        {
            std::lock_guard lock(mutex);
            events.swap(pending);
            if (pendingAttitude)
                attitude = std::exchange(pendingAttitude, std::nullopt);
            drag = std::exchange(pendingDrag, Vector2{});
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
    std::optional<Quaternion> pendingAttitude;
    std::optional<Quaternion> attitude;
    Vector2 pendingDrag;
    Vector2 drag;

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

bool Input::GyroEnabled() {
    return State().attitude.has_value();
}
Quaternion Input::GyroAttitude() {
    return State().attitude.value_or(Quaternion::Identity());
}
void Input::InjectGyroAttitude(Quaternion attitude) {
    InputState& state = State();
    std::lock_guard lock(state.mutex);
    state.pendingAttitude = attitude.Normalized();
}

Vector2 Input::MouseDragDelta() {
    return State().drag;
}
void Input::InjectMouseDrag(Vector2 delta) {
    InputState& state = State();
    std::lock_guard lock(state.mutex);
    state.pendingDrag = state.pendingDrag + delta;
}

}  // namespace Engine
