#include "platform/render/internal/SdlInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/Screen.h"
#include "platform/input/Input.h"

namespace Engine {
namespace {

// SDL's keys with a code of the engine, both ways; the first of a code is the one it is sent as.
constexpr std::pair<SDL_Keycode, KeyCode> kKeys[] = {
    {SDLK_ESCAPE, KeyCode::Escape},     {SDLK_AC_BACK, KeyCode::Escape},
    {SDLK_RETURN, KeyCode::Return},     {SDLK_KP_ENTER, KeyCode::KeypadEnter},
    {SDLK_SPACE, KeyCode::Space},       {SDLK_BACKSPACE, KeyCode::Backspace},
    {SDLK_TAB, KeyCode::Tab},           {SDLK_DELETE, KeyCode::Delete},
    {SDLK_UP, KeyCode::UpArrow},        {SDLK_DOWN, KeyCode::DownArrow},
    {SDLK_LEFT, KeyCode::LeftArrow},    {SDLK_RIGHT, KeyCode::RightArrow},
    {SDLK_HOME, KeyCode::Home},         {SDLK_END, KeyCode::End},
    {SDLK_LCTRL, KeyCode::LeftControl}, {SDLK_RCTRL, KeyCode::RightControl},
    {SDLK_LSHIFT, KeyCode::LeftShift},  {SDLK_RSHIFT, KeyCode::RightShift},
    {SDLK_LALT, KeyCode::LeftAlt},      {SDLK_RALT, KeyCode::RightAlt},
};

// Letters and digits have the same codes in SDL and in the engine.
bool SameCode(int code) {
    return (code >= SDLK_a && code <= SDLK_z) || (code >= SDLK_0 && code <= SDLK_9);
}

// SDL numbers the function keys F1 to F12 in a row, as the engine does.
constexpr int kFunctionKeys = 12;

KeyCode FromSdl(SDL_Keycode key) {
    if (SameCode(key))
        return static_cast<KeyCode>(key);
    if (key >= SDLK_F1 && key < SDLK_F1 + kFunctionKeys)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
    for (const auto& [sdl, engine] : kKeys) {
        if (sdl == key)
            return engine;
    }
    return KeyCode::None;
}

SDL_Keycode ToSdl(KeyCode key) {
    if (SameCode(static_cast<int>(key)))
        return static_cast<SDL_Keycode>(key);
    if (key >= KeyCode::F1 && key <= KeyCode::F12)
        return SDLK_F1 + (static_cast<int>(key) - static_cast<int>(KeyCode::F1));
    for (const auto& [sdl, engine] : kKeys) {
        if (engine == key)
            return sdl;
    }
    return SDLK_UNKNOWN;
}

// SDL's mouse buttons as the engine numbers them: 0 primary, 1 secondary, 2 middle; -1 for others.
int MouseButton(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

// Window coordinates count points from the top-left corner; the screen counts drawable pixels
// (more than points on a high-density display) from the bottom-left one.
Vector2 ScreenPoint(int x, int y, int windowWidth, int windowHeight) {
    const float scaleX = windowWidth > 0 ? static_cast<float>(Screen::Width()) / windowWidth : 1.0f;
    const float scaleY =
        windowHeight > 0 ? static_cast<float>(Screen::Height()) / windowHeight : 1.0f;
    return {static_cast<float>(x) * scaleX, static_cast<float>(windowHeight - 1 - y) * scaleY};
}

// The touch device SDL would name for the fingers a driven app gets.
constexpr SDL_TouchID kSyntheticTouch = 1;

}  // namespace

int FingerIds::Down(Finger finger) {
    int id = 0;
    while (std::ranges::any_of(_ids, [&](const auto& entry) { return entry.second == id; }))
        ++id;
    _ids[finger] = id;
    return id;
}

std::optional<int> FingerIds::Find(Finger finger) const {
    auto found = _ids.find(finger);
    return found == _ids.end() ? std::nullopt : std::optional(found->second);
}

std::optional<int> FingerIds::Up(Finger finger) {
    std::optional<int> id = Find(finger);
    _ids.erase(finger);
    return id;
}

bool SdlInputTranslation::Feed(const SDL_Event& event, int windowWidth, int windowHeight) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (KeyCode key = FromSdl(event.key.keysym.sym); key != KeyCode::None) {
                if (event.key.repeat)
                    Input::InjectKeyRepeat(key);  // a held Backspace goes on deleting
                else
                    Input::InjectKey(key, event.type == SDL_KEYDOWN);
            }
            return true;
        case SDL_TEXTINPUT:
            Input::InjectText(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            Input::InjectComposition(event.edit.text);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The mouse events SDL makes up from a touch screen's fingers would count each
            // finger twice: the fingers come as finger events too.
            if (event.button.which != SDL_TOUCH_MOUSEID && MouseButton(event.button.button) >= 0) {
                Input::InjectMousePosition(
                    ScreenPoint(event.button.x, event.button.y, windowWidth, windowHeight));
                Input::InjectMouseButton(MouseButton(event.button.button),
                                         event.type == SDL_MOUSEBUTTONDOWN);
            }
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID)
                Input::InjectMousePosition(
                    ScreenPoint(event.motion.x, event.motion.y, windowWidth, windowHeight));
            // A drag with the primary button turns the headset's view on a desktop.
            if (event.motion.state & SDL_BUTTON_LMASK)
                Input::InjectMouseDrag(
                    {static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel)});
            return true;
        case SDL_MOUSEWHEEL:
            if (event.wheel.which != SDL_TOUCH_MOUSEID) {
                const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                Input::InjectMouseScroll(
                    {event.wheel.preciseX * sign, event.wheel.preciseY * sign});
            }
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // A finger's place comes as a fraction of the window, from its top-left corner.
            const SDL_TouchFingerEvent& finger = event.tfinger;
            const Vector2 position{finger.x * static_cast<float>(Screen::Width()),
                                   (1 - finger.y) * static_cast<float>(Screen::Height())};
            const FingerIds::Finger key{finger.touchId, finger.fingerId};
            if (finger.type == SDL_FINGERDOWN) {
                Input::InjectTouchDown(_fingers.Down(key), position);
            } else if (finger.type == SDL_FINGERMOTION) {
                if (const std::optional<int> id = _fingers.Find(key))
                    Input::InjectTouchMove(*id, position);
            } else if (const std::optional<int> id = _fingers.Up(key)) {
                Input::InjectTouchUp(*id, position);
            }
            return true;
        }
        default:
            return false;
    }
}

std::vector<SDL_Event> ToSdlEvents(const SyntheticInput& input, Uint32 windowId, int windowWidth,
                                   int windowHeight) {
    std::vector<SDL_Event> events;
    const float width = static_cast<float>(std::max(1, Screen::Width()));
    const float height = static_cast<float>(std::max(1, Screen::Height()));
    switch (input.kind) {
        case SyntheticInput::Kind::PointerDown:
        case SyntheticInput::Kind::PointerUp: {
            const bool down = input.kind == SyntheticInput::Kind::PointerDown;
            SDL_Event event{};
            if (input.touch) {
                event.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
                event.tfinger.touchId = kSyntheticTouch;
                event.tfinger.fingerId = 0;
                event.tfinger.x = input.position.x / width;
                event.tfinger.y = 1 - input.position.y / height;
                event.tfinger.pressure = down ? 1.0f : 0.0f;
                event.tfinger.windowID = windowId;
                events.push_back(event);
                break;
            }
            // The inverse of ScreenPoint, to the nearest point.
            const int x = static_cast<int>(std::lround(input.position.x * windowWidth / width));
            const int y = windowHeight - 1 -
                          static_cast<int>(std::lround(input.position.y * windowHeight / height));
            if (down) {
                // A person moves the mouse there before pressing.
                SDL_Event motion{};
                motion.type = SDL_MOUSEMOTION;
                motion.motion.windowID = windowId;
                motion.motion.x = x;
                motion.motion.y = y;
                events.push_back(motion);
            }
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = windowId;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
            events.push_back(event);
            break;
        }
        case SyntheticInput::Kind::KeyDown:
        case SyntheticInput::Kind::KeyUp: {
            SDL_Event event{};
            const bool down = input.kind == SyntheticInput::Kind::KeyDown;
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = windowId;
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = ToSdl(input.key);
            events.push_back(event);
            break;
        }
        case SyntheticInput::Kind::Text: {
            // An SDL text event holds a few bytes; longer text comes in several, each of whole
            // characters.
            constexpr size_t kRoom = sizeof(SDL_TextInputEvent::text) - 1;
            for (size_t at = 0; at < input.text.size();) {
                size_t end = std::min(input.text.size(), at + kRoom);
                while (end < input.text.size() && end > at + 1 &&
                       (static_cast<unsigned char>(input.text[end]) & 0xC0) == 0x80)
                    --end;
                SDL_Event event{};
                event.type = SDL_TEXTINPUT;
                event.text.windowID = windowId;
                std::memcpy(event.text.text, input.text.data() + at, end - at);
                events.push_back(event);
                at = end;
            }
            break;
        }
    }
    return events;
}

}  // namespace Engine
