#include "platform/input/Input.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/GUI.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Screen.h"
#include "platform/input/HeadTracker.h"

namespace Engine {
namespace {

struct KeyEvent {
    KeyCode key;
    bool down;
    bool repeat = false;
};

struct TextEvent {
    std::string text;
};

struct MouseMoveEvent {
    Vector2 position;
};

enum class FingerAction { Down, Move, Up };

struct TouchEvent {
    FingerAction action;
    int fingerId;
    Vector2 position;
    bool fromMouse = false;  // the primary mouse button standing in for a finger
};

using Event = std::variant<KeyEvent, TextEvent, MouseMoveEvent, TouchEvent>;

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// C++20 deduces this from the aggregate's initializers, which clang 14 does not implement yet.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

constexpr float kAxisPerPixel = 0.1f;
constexpr float kAxisPerNotch = 0.1f;
constexpr int kMouseButtons = 3;

// How far a press (of the primary mouse button or of a finger) got from where it went down: a
// press that ends within the drag threshold is a click, one that went farther a drag.
class PressTravel {
  public:
    explicit PressTravel(Vector2 from) : _from(from) {}
    void Reach(Vector2 position) {
        _farthest = std::max(_farthest, (position - _from).Magnitude());
    }
    bool IsClick() const { return _farthest <= Input::kDragThreshold; }

  private:
    Vector2 _from;
    float _farthest = 0;
};

// The fingers as of the current frame, made from the downs, moves and lifts of the past one.
class TouchTracker {
  public:
    // Starts a frame: what ended last frame is gone, a lift that came in the frame its finger
    // went down is reported now, and every other finger is stationary until it moves. The mouse's
    // finger is cancelled once mouse-as-touch is switched off.
    void BeginFrame(bool mouseAsTouch) {
        std::erase_if(_fingers, [](const Finger& finger) { return Finished(finger.touch); });
        _deferred.clear();
        for (Finger& finger : _fingers) {
            finger.previous = finger.touch.position;
            finger.touch.phase = TouchPhase::Stationary;
            if (finger.lift) {
                finger.touch.position = *std::exchange(finger.lift, std::nullopt);
                finger.touch.phase = TouchPhase::Ended;
            } else if (finger.fromMouse && !mouseAsTouch) {
                finger.touch.phase = TouchPhase::Canceled;
            }
        }
    }

    // Answers false when the event belongs to the next frame: a finger going down again in the
    // frame it is reported lifted waits, and so does all that finger does after it.
    bool Apply(const TouchEvent& event) {
        const Key key{event.fromMouse, event.fingerId};
        if (std::ranges::find(_deferred, key) != _deferred.end())
            return false;
        Finger* finger = Find(key);
        const bool down = finger && !Finished(finger->touch) && !finger->lift;
        switch (event.action) {
            case FingerAction::Down:
                if (finger && !down) {
                    _deferred.push_back(key);
                    return false;
                }
                if (!finger) {
                    _fingers.push_back({{event.fingerId, event.position, {}, TouchPhase::Began},
                                        event.fromMouse,
                                        event.position,
                                        std::nullopt,
                                        PressTravel(event.position)});
                }
                break;  // a finger that is already down stays as it is
            case FingerAction::Move:
                if (down) {
                    finger->touch.position = event.position;
                    finger->travel.Reach(event.position);
                }
                break;
            case FingerAction::Up:
                if (!down)
                    break;
                finger->travel.Reach(event.position);
                // A finger lifted in the frame it went down is reported down first, so that
                // a quick tap is seen as a whole.
                if (finger->touch.phase == TouchPhase::Began) {
                    finger->lift = event.position;
                } else {
                    finger->touch.position = event.position;
                    finger->touch.phase = TouchPhase::Ended;
                }
                break;
        }
        return true;
    }

    // Ends the frame's events: a finger that is still down moved if its position changed.
    void Settle() {
        for (Finger& finger : _fingers) {
            Touch& touch = finger.touch;
            if (touch.phase == TouchPhase::Stationary && !(touch.position == finger.previous))
                touch.phase = TouchPhase::Moved;
            touch.deltaPosition =
                touch.phase == TouchPhase::Began ? Vector2{} : touch.position - finger.previous;
        }
    }

    // A finger, not the mouse standing in for one, was lifted this frame without having moved
    // beyond the drag threshold.
    bool Tapped() const {
        return std::ranges::any_of(_fingers, [](const Finger& finger) {
            return !finger.fromMouse && finger.touch.phase == TouchPhase::Ended &&
                   finger.travel.IsClick();
        });
    }

    int Count() const { return static_cast<int>(_fingers.size()); }
    const Touch& At(int index) const { return _fingers[static_cast<size_t>(index)].touch; }

  private:
    using Key = std::pair<bool, int>;  // from the mouse, finger id
    struct Finger {
        Touch touch;
        bool fromMouse;
        Vector2 previous;  // the position reported the frame before
        std::optional<Vector2> lift;
        PressTravel travel;
    };

    static bool Finished(const Touch& touch) {
        return touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
    }
    Finger* Find(Key key) {
        auto found = std::ranges::find_if(_fingers, [&](const Finger& finger) {
            return Key{finger.fromMouse, finger.touch.fingerId} == key;
        });
        return found == _fingers.end() ? nullptr : &*found;
    }

    std::vector<Finger> _fingers;  // in the order they went down
    std::vector<Key> _deferred;
};

// What was fed in since the last frame started.
struct Pending {
    std::vector<Event> events;  // in the order they came, so that a quick tap or press is whole
    std::optional<std::string> composition;
    Vector2 scroll;
    Vector2 drag;
    std::optional<Quaternion> attitude;
    std::optional<Vector3> acceleration;
    std::optional<Vector3> compass;
};

// Input as one run of the engine sees it: latched from what was fed in, at the start of each
// frame; and the switches the run set.
struct RunState {
    std::set<KeyCode> held;
    std::set<KeyCode> heldBefore;  // as of the frame before
    std::set<KeyCode> wentDown;
    std::set<KeyCode> wentUp;
    std::string text;
    std::vector<KeyboardEvent> keyboard;
    std::string composition;
    bool textInput = false;
    bool secureTextInput = false;
    std::optional<Vector2> mousePosition;  // unknown until the pointer first reports
    Vector2 mouseDelta;
    Vector2 scroll;
    Vector2 drag;
    TouchTracker touches;
    std::vector<TouchEvent> carried;        // touch events that belong to the next frame
    std::optional<PressTravel> mousePress;  // while the primary mouse button is held
    bool primaryClick = false;              // a click of the mouse or a tap ended this frame
    std::optional<Quaternion> attitude;
    Vector3 acceleration;
    Vector3 compass;

    std::optional<bool> touchSupported;  // else as the platform has it
    std::optional<bool> mouseAsTouch;
    bool leavesApp = false;
    bool gyroRequested = false;
    bool compassEnabled = false;
};

// What was fed in and not yet latched. Injection may come from any thread (a window or sensor
// thread) and only adds here; a run's input takes it in at the start of each frame.
class Inbox {
  public:
    static Inbox& Shared() {
        static Inbox inbox;
        return inbox;
    }

    template <class Change>
    void Feed(Change change) {
        std::lock_guard lock(_mutex);
        change(_pending);
    }

    // Moves what was fed in to `batch`. Its event list, emptied, takes the next frame's events,
    // so that a frame's events cost no allocation once the lists have grown.
    void Take(Pending& batch) {
        Pending emptied;
        emptied.events = std::move(batch.events);
        emptied.events.clear();
        std::lock_guard lock(_mutex);
        batch = std::exchange(_pending, std::move(emptied));
    }
    void Clear() {
        Pending dropped;
        Take(dropped);
    }

  private:
    std::mutex _mutex;
    Pending _pending;
};

// The switches and latched state of calls made while no run exists, kept for the next run, so a
// test may set its facts before it starts the engine.
RunState& BetweenRuns() {
    static RunState state;
    return state;
}

// Input as one run of the engine sees it: a service of the run, latching the events of the past
// frame at the start of each frame, on the main thread. When the run ends, what was fed in and
// switched on during it goes with it.
class InputState final : public Subsystem {
  public:
    static constexpr ServiceStage kServiceStage = ServiceStage::Input;

    InputState() : state(std::exchange(BetweenRuns(), {})) {}
    ~InputState() override { Inbox::Shared().Clear(); }
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;

    void BeginFrame() override {
        Pending& batch = _batch;
        Inbox::Shared().Take(batch);
        state.heldBefore = state.held;
        state.wentDown.clear();
        state.wentUp.clear();
        state.primaryClick = false;
        const std::optional<Vector2> mouseBefore = state.mousePosition;
        const bool mouseAsTouch = Input::MouseAsTouch();
        state.text.clear();
        state.keyboard.clear();
        state.touches.BeginFrame(mouseAsTouch);
        for (const TouchEvent& event : std::exchange(state.carried, {}))
            ApplyTouch(event);
        for (const Event& event : batch.events) {
            std::visit(Overloaded{
                           [&](const KeyEvent& key) { ApplyKey(key, mouseAsTouch); },
                           [&](const TextEvent& typed) { ApplyText(typed.text); },
                           [&](const MouseMoveEvent& move) {
                               state.mousePosition = move.position;
                               if (state.mousePress)
                                   state.mousePress->Reach(move.position);
                               if (mouseAsTouch && state.held.contains(KeyCode::Mouse0))
                                   ApplyTouch({FingerAction::Move, 0, move.position, true});
                           },
                           [&](const TouchEvent& touch) { ApplyTouch(touch); },
                       },
                       event);
        }
        state.touches.Settle();
        state.primaryClick = state.primaryClick || state.touches.Tapped();
        state.mouseDelta = mouseBefore ? *state.mousePosition - *mouseBefore : Vector2{};
        if (batch.composition)
            state.composition = std::move(*batch.composition);
        state.scroll = batch.scroll;
        state.drag = batch.drag;
        if (batch.attitude)
            state.attitude = batch.attitude;
        if (batch.acceleration)
            state.acceleration = *batch.acceleration;
        if (batch.compass)
            state.compass = *batch.compass;
        // The head's turn of this frame, once the frame's drag and attitude are in and before
        // anything reads where the camera looks.
        HeadTracker::Drive();
        if (state.leavesApp && state.wentDown.contains(KeyCode::Escape) &&
            Application::Platform() == RuntimePlatform::Android) {
            Application::Quit();
        }
    }

    RunState state;

  private:
    Pending _batch;  // the frame's intake, kept so that its event list keeps its storage

    void ApplyKey(const KeyEvent& event, bool mouseAsTouch) {
        if (event.repeat) {
            if (state.held.contains(event.key))
                NoteKeyboard(event.key, {});
            return;
        }
        const bool changed =
            event.down ? state.held.insert(event.key).second : state.held.erase(event.key) > 0;
        if (!changed)
            return;
        if (event.down && (event.key < KeyCode::Mouse0 || event.key > KeyCode::Mouse2))
            NoteKeyboard(event.key, {});
        (event.down ? state.wentDown : state.wentUp).insert(event.key);
        if (event.key == KeyCode::Mouse0) {
            if (event.down) {
                state.mousePress.emplace(state.mousePosition.value_or(Vector2{}));
            } else {
                state.primaryClick =
                    state.primaryClick || (state.mousePress && state.mousePress->IsClick());
                state.mousePress.reset();
            }
        }
        // Mouse buttons are no keyboard events for the immediate-mode GUI; nor are the keys of
        // a password being typed, whose names would spell it.
        if ((event.key < KeyCode::Mouse0 || event.key > KeyCode::Mouse2) &&
            !state.secureTextInput) {
            GUI::QueueEvent(
                {event.down ? GUIEvent::Type::KeyDown : GUIEvent::Type::KeyUp, event.key, {}});
        }
        if (mouseAsTouch && event.key == KeyCode::Mouse0) {
            ApplyTouch({event.down ? FingerAction::Down : FingerAction::Up, 0,
                        state.mousePosition.value_or(Vector2{}), true});
        }
    }
    void NoteKeyboard(KeyCode key, std::string text) {
        const auto held = [&](KeyCode a, KeyCode b) {
            return state.held.contains(a) || state.held.contains(b);
        };
        state.keyboard.push_back({key, std::move(text),
                                  held(KeyCode::LeftShift, KeyCode::RightShift),
                                  held(KeyCode::LeftControl, KeyCode::RightControl)});
    }
    // Typed text goes to the keyboard events; unless text input is secure, to InputString and
    // to the GUI as well.
    void ApplyText(const std::string& text) {
        NoteKeyboard(KeyCode::None, text);
        if (state.secureTextInput)
            return;
        state.text += text;
        QueueTypedCharacters(text);
    }
    // One key-down without a code for each character typed, as the GUI reports typing.
    static void QueueTypedCharacters(const std::string& text) {
        auto continuation = [](char byte) {
            return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
        };
        for (size_t start = 0; start < text.size();) {
            size_t end = start + 1;
            while (end < text.size() && continuation(text[end]))
                ++end;
            GUI::QueueEvent(
                {GUIEvent::Type::KeyDown, KeyCode::None, text.substr(start, end - start)});
            start = end;
        }
    }
    void ApplyTouch(const TouchEvent& event) {
        if (!state.touches.Apply(event))
            state.carried.push_back(event);
    }
};

// The state for the main thread: the current run's, made with its first use.
RunState& State() {
    return Runtime::Exists() ? Runtime::Current().Service<InputState>().state : BetweenRuns();
}

template <class Change>
void Feed(Change change) {
    // The run's input is made on the main thread, which the runtime belongs to; from another
    // thread the event waits in the inbox for the main thread's next call or frame.
    if (MainThread::IsCurrent())
        State();
    Inbox::Shared().Feed(change);
}

void FeedEvent(Event event) {
    Feed([&](Pending& pending) { pending.events.push_back(std::move(event)); });
}

std::optional<KeyCode> MouseKey(int button) {
    if (button < 0 || button >= kMouseButtons)
        return std::nullopt;  // the engine names three buttons; any other is never down
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}

// The keys of a named button or one direction of an axis; KeyCode::None fills unused places.
using Keys = std::array<KeyCode, 2>;

struct NamedButton {
    std::string_view name;
    Keys keys;
    // Also pressed by a click of the primary pointer, in the frame the click ends.
    bool primaryClick = false;
};

// "Fire1" triggers: the primary button counts as a click only, so that dragging with it (to look
// around) presses nothing, and a tap on a touch screen presses it as the mouse would.
constexpr NamedButton kButtons[] = {
    {"Fire1", {KeyCode::LeftControl, KeyCode::None}, true},
    {"Fire2", {KeyCode::LeftAlt, KeyCode::Mouse1}},
    {"Fire3", {KeyCode::LeftShift, KeyCode::Mouse2}},
    {"Jump", {KeyCode::Space, KeyCode::None}},
    {"Submit", {KeyCode::Return, KeyCode::None}},
    {"Cancel", {KeyCode::Escape, KeyCode::None}},
};

struct KeyAxis {
    std::string_view name;
    Keys negative;
    Keys positive;
};

constexpr KeyAxis kKeyAxes[] = {
    {"Horizontal", {KeyCode::A, KeyCode::LeftArrow}, {KeyCode::D, KeyCode::RightArrow}},
    {"Vertical", {KeyCode::S, KeyCode::DownArrow}, {KeyCode::W, KeyCode::UpArrow}},
};

template <class Test>
bool AnyOf(const Keys& keys, Test test) {
    return std::ranges::any_of(keys,
                               [&](KeyCode key) { return key != KeyCode::None && test(key); });
}

// A press and release that land in one frame count as held in it, so that a reader who only asks
// whether a key is held sees a quick press too.
bool PressedWithin(const RunState& state, KeyCode key) {
    return state.wentDown.contains(key) && state.wentUp.contains(key);
}

const NamedButton& Button(std::string_view name) {
    for (const NamedButton& button : kButtons) {
        if (button.name == name)
            return button;
    }
    throw ArgumentException("Input button " + std::string(name) + " is not set up.", "buttonName");
}

}  // namespace

bool Input::GetKey(KeyCode key) {
    const RunState& state = State();
    return state.held.contains(key) || PressedWithin(state, key);
}
bool Input::GetKeyDown(KeyCode key) {
    return State().wentDown.contains(key);
}
bool Input::GetKeyUp(KeyCode key) {
    return State().wentUp.contains(key);
}
bool Input::AnyKey() {
    const RunState& state = State();
    return !state.held.empty() || std::ranges::any_of(state.wentUp, [&](KeyCode key) {
        return PressedWithin(state, key);
    });
}
bool Input::AnyKeyDown() {
    return !State().wentDown.empty();
}
const std::string& Input::InputString() {
    return State().text;
}
const std::vector<KeyboardEvent>& Input::KeyboardEvents() {
    return State().keyboard;
}

void Input::StartTextInput(bool secure) {
    RunState& state = State();
    state.textInput = true;
    state.secureTextInput = secure;
}
void Input::StopTextInput() {
    RunState& state = State();
    state.textInput = state.secureTextInput = false;
    state.composition.clear();
}
bool Input::IsTextInputActive() {
    return State().textInput;
}
bool Input::IsTextInputSecure() {
    return State().secureTextInput;
}
const std::string& Input::CompositionString() {
    return State().composition;
}

// The mouse buttons are the keys Mouse0..Mouse2, so GetKey and AnyKey see them too.
bool Input::GetMouseButton(int button) {
    const std::optional<KeyCode> key = MouseKey(button);
    return key && GetKey(*key);
}
bool Input::GetMouseButtonDown(int button) {
    const std::optional<KeyCode> key = MouseKey(button);
    return key && GetKeyDown(*key);
}
bool Input::GetMouseButtonUp(int button) {
    const std::optional<KeyCode> key = MouseKey(button);
    return key && GetKeyUp(*key);
}
Vector3 Input::MousePosition() {
    const Vector2 position = State().mousePosition.value_or(Vector2{});
    return {position.x, position.y, 0};
}
Vector2 Input::MouseScrollDelta() {
    return State().scroll;
}

int Input::TouchCount() {
    return State().touches.Count();
}
Touch Input::GetTouch(int index) {
    const TouchTracker& touches = State().touches;
    if (index < 0 || index >= touches.Count())
        throw ArgumentOutOfRangeException("index");
    return touches.At(index);
}
bool Input::TouchSupported() {
    return State().touchSupported.value_or(Application::IsMobilePlatform());
}
void Input::SetTouchSupported(bool supported) {
    State().touchSupported = supported;
}
bool Input::MouseAsTouch() {
    return State().mouseAsTouch.value_or(!Application::IsMobilePlatform());
}
void Input::SetMouseAsTouch(bool enabled) {
    State().mouseAsTouch = enabled;
}

// A button is one thing however many keys it has: it goes down when the first of its keys goes
// down and up when the last is released. A click is a press and release within its frame.
bool Input::GetButton(std::string_view name) {
    const NamedButton& button = Button(name);
    return AnyOf(button.keys, GetKey) || (button.primaryClick && State().primaryClick);
}
bool Input::GetButtonDown(std::string_view name) {
    const NamedButton& button = Button(name);
    const RunState& state = State();
    return (AnyOf(button.keys, GetKeyDown) || (button.primaryClick && state.primaryClick)) &&
           !AnyOf(button.keys, [&](KeyCode key) { return state.heldBefore.contains(key); });
}
bool Input::GetButtonUp(std::string_view name) {
    const NamedButton& button = Button(name);
    const RunState& state = State();
    return (AnyOf(button.keys, GetKeyUp) || (button.primaryClick && state.primaryClick)) &&
           !AnyOf(button.keys, [&](KeyCode key) { return state.held.contains(key); });
}

// No axis is smoothed: keys give -1, 0 or 1 at once and the mouse its movement of this frame, so
// GetAxis and GetAxisRaw read the same.
float Input::GetAxis(std::string_view name) {
    return GetAxisRaw(name);
}
float Input::GetAxisRaw(std::string_view name) {
    for (const KeyAxis& axis : kKeyAxes) {
        if (axis.name == name)
            return static_cast<float>(AnyOf(axis.positive, GetKey)) -
                   static_cast<float>(AnyOf(axis.negative, GetKey));
    }
    if (name == "Mouse X")
        return State().mouseDelta.x * kAxisPerPixel;
    if (name == "Mouse Y")
        return State().mouseDelta.y * kAxisPerPixel;
    if (name == "Mouse ScrollWheel")
        return State().scroll.y * kAxisPerNotch;
    throw ArgumentException("Input axis " + std::string(name) + " is not set up.", "axisName");
}

bool Input::BackButtonLeavesApp() {
    return State().leavesApp;
}
void Input::SetBackButtonLeavesApp(bool leaves) {
    State().leavesApp = leaves;
}

bool Input::GyroEnabled() {
    const RunState& state = State();
    return (state.gyroRequested && SystemInfo::SupportsGyroscope()) || state.attitude.has_value();
}
void Input::SetGyroEnabled(bool enabled) {
    State().gyroRequested = enabled;
}
Quaternion Input::GyroAttitude() {
    return State().attitude.value_or(Quaternion::Identity());
}
Vector3 Input::Acceleration() {
    return State().acceleration;
}
bool Input::CompassEnabled() {
    return State().compassEnabled;
}
void Input::SetCompassEnabled(bool enabled) {
    State().compassEnabled = enabled;
}
Vector3 Input::CompassRawVector() {
    const RunState& state = State();
    return state.compassEnabled ? state.compass : Vector3::Zero();
}

Vector2 Input::MouseDragDelta() {
    return State().drag;
}

void Input::InjectKey(KeyCode key, bool down) {
    FeedEvent(KeyEvent{key, down});
}
void Input::InjectKeyPress(KeyCode key) {
    InjectKey(key, true);
    InjectKey(key, false);
}
void Input::InjectKeyRepeat(KeyCode key) {
    FeedEvent(KeyEvent{key, true, true});
}
void Input::InjectText(std::string utf8) {
    if (!utf8.empty())
        FeedEvent(TextEvent{std::move(utf8)});
}
void Input::InjectComposition(std::string utf8) {
    Feed([&](Pending& pending) { pending.composition = std::move(utf8); });
}
void Input::InjectMouseButton(int button, bool down) {
    if (const std::optional<KeyCode> key = MouseKey(button))
        InjectKey(*key, down);
}
void Input::InjectMousePosition(Vector2 position) {
    FeedEvent(MouseMoveEvent{position});
}
void Input::InjectMouseScroll(Vector2 notches) {
    Feed([&](Pending& pending) { pending.scroll = pending.scroll + notches; });
}
void Input::InjectMouseDrag(Vector2 delta) {
    Feed([&](Pending& pending) { pending.drag = pending.drag + delta; });
}
void Input::InjectTouchDown(int fingerId, Vector2 position) {
    FeedEvent(TouchEvent{FingerAction::Down, fingerId, position});
}
void Input::InjectTouchMove(int fingerId, Vector2 position) {
    FeedEvent(TouchEvent{FingerAction::Move, fingerId, position});
}
void Input::InjectTouchUp(int fingerId, Vector2 position) {
    FeedEvent(TouchEvent{FingerAction::Up, fingerId, position});
}
void Input::InjectGyroAttitude(Quaternion attitude) {
    Feed([&](Pending& pending) { pending.attitude = attitude.Normalized(); });
}
void Input::InjectAcceleration(Vector3 acceleration) {
    Feed([&](Pending& pending) { pending.acceleration = acceleration; });
}
void Input::InjectCompassRawVector(Vector3 field) {
    Feed([&](Pending& pending) { pending.compass = field; });
}

}  // namespace Engine
