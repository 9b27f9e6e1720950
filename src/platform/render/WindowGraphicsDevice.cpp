#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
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
#include "platform/render/internal/SdlInput.h"

namespace Engine {
namespace {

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
    bool UploadsPending() const override { return GpuResourceCache::AnyUploadsPending(); }

    // Into SDL's own queue, which the next frame's pump empties with what the window system sent.
    void PostInput(const SyntheticInput& input) override {
        int width = 0, height = 0;
        SDL_GetWindowSize(_window, &width, &height);
        for (SDL_Event& event : ToSdlEvents(input, SDL_GetWindowID(_window), width, height)) {
            if (SDL_PushEvent(&event) < 0)
                throw Exception(std::string("Cannot post input to the window: ") + SDL_GetError());
        }
    }

    void BeginFrame() override {
        FollowTextInput();
        FollowOrientation();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            int width = 0, height = 0;
            SDL_GetWindowSize(_window, &width, &height);
            if (_input.Feed(event, width, height))
                continue;
            switch (event.type) {
                case SDL_QUIT:
                    Runtime::Current().Quit();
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
    SdlInputTranslation _input;
    DeviceSensors _sensors;
};

}  // namespace

std::unique_ptr<GraphicsDevice> OpenWindowDevice(const std::string& title, int width, int height) {
    return std::make_unique<WindowGraphicsDevice>(title, width, height);
}

}  // namespace Engine
