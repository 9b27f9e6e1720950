#include <SDL2/SDL.h>

#include <memory>

#include "engine/Errors.h"
#include "engine/GUI.h"
#include "engine/Log.h"
#include "engine/Screen.h"
#include "input/Input.h"
#include "render/GlRenderer.h"
#include "render/GraphicsDevice.h"
#include "render/OverlayRenderer.h"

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
        Log::Info("Graphics device: " + _name);
    }

    ~WindowGraphicsDevice() override { Release(); }

    std::string Name() const override { return _name; }
    std::optional<FrameImage> CaptureFrame() override { return _renderer->ReadFrame(); }
    RenderStats LastFrameStats() const override { return _renderer->Stats(); }
    RenderTargetInfo Targets() const override { return _renderer->Targets(); }

    void BeginFrame() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    Runtime::Current().Quit();
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (!event.key.repeat) {
                        KeyCode key = FromSdl(event.key.keysym.sym);
                        if (key != KeyCode::None)
                            Input::InjectKey(key, event.type == SDL_KEYDOWN);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    // A drag with the primary button turns the headset's view on a desktop.
                    if (event.motion.state & SDL_BUTTON_LMASK)
                        Input::InjectMouseDrag({static_cast<float>(event.motion.xrel),
                                                static_cast<float>(event.motion.yrel)});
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
    [[noreturn]] void Fail(const char* what) {
        std::string reason = std::string(what) + SDL_GetError();
        Release();
        throw Exception(reason);
    }
    void Release() {
        _overlay.reset();  // their GL objects go while the context is still current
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
    int _drawableWidth = 0;
    int _drawableHeight = 0;
    std::string _name;
};

}  // namespace

std::unique_ptr<GraphicsDevice> OpenWindowDevice(const std::string& title, int width, int height) {
    return std::make_unique<WindowGraphicsDevice>(title, width, height);
}

}  // namespace Engine
