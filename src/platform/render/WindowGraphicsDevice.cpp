#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"
#include "platform/input/Clipboard.h"
#include "platform/input/GyroscopeIntegrator.h"
#include "platform/input/Input.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/internal/FontMeasures.h"
#include "platform/render/internal/GlRenderer.h"
#include "platform/render/internal/OverlayRenderer.h"

namespace Engine {
namespace {

KeyCode FromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<KeyCode>(key);
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<KeyCode>(key);
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        default:
            return KeyCode::None;
    }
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

// SDL names a finger by its touch device and a large id of the device's choosing; the engine
// gives each finger the lowest number free while it is down, as a phone does.
class FingerIds {
  public:
    using Finger = std::pair<SDL_TouchID, SDL_FingerID>;

    int Down(Finger finger) {
        int id = 0;
        while (std::ranges::any_of(_ids, [&](const auto& entry) { return entry.second == id; }))
            ++id;
        _ids[finger] = id;
        return id;
    }
    std::optional<int> Find(Finger finger) const {
        auto found = _ids.find(finger);
        return found == _ids.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<int> Up(Finger finger) {
        std::optional<int> id = Find(finger);
        _ids.erase(finger);
        return id;
    }

  private:
    std::map<Finger, int> _ids;
};

// The accelerometer and the gyroscope where SDL reports them (phones, tablets). A desktop
// usually has neither, and SDL reports no magnetometer, so the compass is never fed here.
class DeviceSensors {
  public:
    DeviceSensors() {
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0)
            return;
        _initialised = true;
        for (int index = 0; index < SDL_NumSensors(); ++index) {
            const SDL_SensorType type = SDL_SensorGetDeviceType(index);
            if (type != SDL_SENSOR_ACCEL && type != SDL_SENSOR_GYRO)
                continue;
            if (SDL_Sensor* sensor = SDL_SensorOpen(index)) {
                _open.push_back(sensor);
                if (type == SDL_SENSOR_GYRO)
                    SystemInfo::SetSupportsGyroscope(true);
            }
        }
    }
    ~DeviceSensors() {
        for (SDL_Sensor* sensor : _open)
            SDL_SensorClose(sensor);
        if (_initialised)
            SDL_QuitSubSystem(SDL_INIT_SENSOR);
    }
    DeviceSensors(const DeviceSensors&) = delete;
    DeviceSensors& operator=(const DeviceSensors&) = delete;

    void Feed(const SDL_SensorEvent& reading) {
        SDL_Sensor* sensor = SDL_SensorFromInstanceID(reading.which);
        if (!sensor)
            return;
        const Vector3 value{reading.data[0], reading.data[1], reading.data[2]};
        switch (SDL_SensorGetType(sensor)) {
            case SDL_SENSOR_ACCEL:
                // SDL reports the push that holds the device up, in m/s² (+y held upright); the
                // engine reports gravity's pull, in g.
                Input::InjectAcceleration(value * (-1.0f / SDL_STANDARD_GRAVITY));
                break;
            case SDL_SENSOR_GYRO: {
                const uint64_t microseconds = reading.timestamp_us != 0
                                                  ? reading.timestamp_us
                                                  : uint64_t{reading.timestamp} * 1000;
                Input::InjectGyroAttitude(_gyroscope.Add(value, microseconds));
                break;
            }
            default:
                break;
        }
    }

  private:
    bool _initialised = false;
    std::vector<SDL_Sensor*> _open;
    GyroscopeIntegrator _gyroscope;
};

// The system's clipboard, which SDL reaches through the window system.
class SystemClipboard final : public Clipboard::Store {
  public:
    SystemClipboard() { Clipboard::Install(this); }
    ~SystemClipboard() override { Clipboard::Install(nullptr); }
    SystemClipboard(const SystemClipboard&) = delete;
    SystemClipboard& operator=(const SystemClipboard&) = delete;

    std::string GetText() override {
        char* text = SDL_GetClipboardText();  // an empty string, never null, when there is none
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    }
    void SetText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
};

class WindowGraphicsDevice final : public GraphicsDevice {
  public:
    WindowGraphicsDevice(const std::string& title, int width, int height) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw Exception(std::string("Cannot open a window: ") + SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (!_window)
            Fail("Cannot open a window: ");
        _context = SDL_GL_CreateContext(_window);
        if (!_context)
            Fail("Cannot create an OpenGL 3.3 context: ");
        SDL_GL_SetSwapInterval(1);
        // SDL starts with text input on; it is on only while a text field has the keyboard, so
        // that a phone's on-screen keyboard or an input method's window shows only then.
        SDL_StopTextInput();
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        _name = renderer ? renderer : "OpenGL";
        try {
            _renderer = std::make_unique<GlRenderer>();
            _overlay = std::make_unique<OverlayRenderer>();
        } catch (const std::exception& error) {
            std::string reason = error.what();
            Release();
            throw Exception(reason);
        }
        SystemInfo::SetGraphicsDeviceName(_name);
        UpdateScreen();
        _clipboard = std::make_unique<SystemClipboard>();
        Log::Info("Graphics device: " + _name);
    }

    ~WindowGraphicsDevice() override { Release(); }

    std::string Name() const override { return _name; }
    std::optional<FrameImage> CaptureFrame() override { return _renderer->ReadFrame(); }
    RenderStats LastFrameStats() const override { return _renderer->Stats(); }
    RenderTargetInfo Targets() const override { return _renderer->Targets(); }
    void Finish() override { glFinish(); }

    void BeginFrame() override {
        FollowTextInput();
        FollowOrientation();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    Runtime::Current().Quit();
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (KeyCode key = FromSdl(event.key.keysym.sym); key != KeyCode::None) {
                        if (event.key.repeat)
                            Input::InjectKeyRepeat(key);  // a held Backspace goes on deleting
                        else
                            Input::InjectKey(key, event.type == SDL_KEYDOWN);
                    }
                    break;
                case SDL_TEXTINPUT:
                    Input::InjectText(event.text.text);
                    break;
                case SDL_TEXTEDITING:
                    Input::InjectComposition(event.edit.text);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // The mouse events SDL makes up from a touch screen's fingers would count
                    // each finger twice: the fingers come as finger events too.
                    if (event.button.which != SDL_TOUCH_MOUSEID &&
                        MouseButton(event.button.button) >= 0) {
                        Input::InjectMousePosition(ScreenPoint(event.button.x, event.button.y));
                        Input::InjectMouseButton(MouseButton(event.button.button),
                                                 event.type == SDL_MOUSEBUTTONDOWN);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (event.motion.which != SDL_TOUCH_MOUSEID)
                        Input::InjectMousePosition(ScreenPoint(event.motion.x, event.motion.y));
                    // A drag with the primary button turns the headset's view on a desktop.
                    if (event.motion.state & SDL_BUTTON_LMASK)
                        Input::InjectMouseDrag({static_cast<float>(event.motion.xrel),
                                                static_cast<float>(event.motion.yrel)});
                    break;
                case SDL_MOUSEWHEEL:
                    if (event.wheel.which != SDL_TOUCH_MOUSEID) {
                        const float sign =
                            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                        Input::InjectMouseScroll(
                            {event.wheel.preciseX * sign, event.wheel.preciseY * sign});
                    }
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP:
                    FeedFinger(event.tfinger);
                    break;
                case SDL_SENSORUPDATE:
                    _sensors.Feed(event.sensor);
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        UpdateScreen();
                    if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
                        Runtime::Current().SetPaused(true);
                    if (event.window.event == SDL_WINDOWEVENT_RESTORED)
                        Runtime::Current().SetPaused(false);
                    break;
                default:
                    break;
            }
        }
    }

    void Render() override {
        SDL_GL_GetDrawableSize(_window, &_drawableWidth, &_drawableHeight);
        _renderer->RenderFrame(_drawableWidth, _drawableHeight);
    }

    void Overlay() override {
        _overlay->Draw(GUI::Commands(), _renderer->OutputFramebuffer(), _drawableWidth,
                       _drawableHeight);
    }

    void EndFrame() override {
        _renderer->PresentTo(0, _drawableWidth, _drawableHeight);
        SDL_GL_SwapWindow(_window);
    }

  private:
    // The app asked for the other orientation (the screen's width and height swapped): the
    // window turns to those proportions, as a phone's display would. What the window then has
    // is the screen's size at once, so a window manager that keeps the window as it was is
    // asked only once.
    void FollowOrientation() {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(_window, &width, &height);
        if (width == height || Screen::Width() != height || Screen::Height() != width)
            return;
        int pointsWide = 0, pointsHigh = 0;
        SDL_GetWindowSize(_window, &pointsWide, &pointsHigh);
        SDL_SetWindowSize(_window, pointsHigh, pointsWide);
        UpdateScreen();
    }

    // Text input follows the keyboard's owner as the engine has it since the last frame.
    static void FollowTextInput() {
        const bool wanted = Input::IsTextInputActive();
        if (wanted != static_cast<bool>(SDL_IsTextInputActive()))
            wanted ? SDL_StartTextInput() : SDL_StopTextInput();
    }
    [[noreturn]] void Fail(const char* what) {
        std::string reason = std::string(what) + SDL_GetError();
        Release();
        throw Exception(reason);
    }
    void Release() {
        _clipboard.reset();  // the clipboard goes back to the process's own before SDL's goes
        _overlay.reset();    // their GL objects go while the context is still current
        _renderer.reset();
        if (_context)
            SDL_GL_DeleteContext(_context);
        if (_window)
            SDL_DestroyWindow(_window);
        _context = nullptr;
        _window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Window coordinates count points from the top-left corner; the screen counts drawable pixels
    // (more than points on a high-density display) from the bottom-left one.
    Vector2 ScreenPoint(int x, int y) const {
        int width = 0, height = 0;
        SDL_GetWindowSize(_window, &width, &height);
        const float scaleX = width > 0 ? static_cast<float>(Screen::Width()) / width : 1.0f;
        const float scaleY = height > 0 ? static_cast<float>(Screen::Height()) / height : 1.0f;
        return {static_cast<float>(x) * scaleX, static_cast<float>(height - 1 - y) * scaleY};
    }
    // A finger's place comes as a fraction of the window, from its top-left corner.
    void FeedFinger(const SDL_TouchFingerEvent& finger) {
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
    }
    void UpdateScreen() {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(_window, &width, &height);
        Screen::SetSize(width, height);
        float dpi = 0;
        if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(_window), &dpi, nullptr, nullptr) == 0)
            Screen::SetDpi(dpi);
    }

    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    std::unique_ptr<GlRenderer> _renderer;
    std::unique_ptr<OverlayRenderer> _overlay;
    FontMeasures _fontMeasures{FontAtlas::PackagedFontFile()};
    std::unique_ptr<SystemClipboard> _clipboard;
    int _drawableWidth = 0;
    int _drawableHeight = 0;
    std::string _name;
    FingerIds _fingers;
    DeviceSensors _sensors;
};

}  // namespace

std::unique_ptr<GraphicsDevice> OpenWindowDevice(const std::string& title, int width, int height) {
    return std::make_unique<WindowGraphicsDevice>(title, width, height);
}

}  // namespace Engine
