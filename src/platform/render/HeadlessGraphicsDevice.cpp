#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/internal/FontMeasures.h"
#include "platform/render/internal/GlRenderer.h"
#include "platform/render/internal/OverlayRenderer.h"
#include "platform/render/internal/SdlInput.h"

namespace Engine {
namespace {

std::string EglReason(const char* what) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

void CheckSize(int width, int height) {
    if (width <= 0 || height <= 0)
        throw ArgumentOutOfRangeException("width, height", "The screen needs a positive size");
}

// An EGL display on Mesa's surfaceless platform with an OpenGL 3.3 core context and no surface.
// Made without being made current, so that one thread may make it (loading the driver is most
// of a headless start) while another goes on and later draws with it.
class EglContext {
  public:
    EglContext() {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            throw Exception("Cannot open a headless display: EGL has no platform displays");
        _display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (_display == EGL_NO_DISPLAY || !eglInitialize(_display, nullptr, nullptr)) {
            _display = EGL_NO_DISPLAY;
            throw Exception(EglReason("Cannot open a headless display"));
        }
        if (!eglBindAPI(EGL_OPENGL_API))
            Fail("Cannot use OpenGL through EGL");
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        _context = eglCreateContext(_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (_context == EGL_NO_CONTEXT)
            Fail("Cannot create an OpenGL 3.3 core context");
    }
    EglContext(EglContext&& other) noexcept
        : _display(std::exchange(other._display, EGL_NO_DISPLAY)),
          _context(std::exchange(other._context, EGL_NO_CONTEXT)) {}
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;
    EglContext& operator=(EglContext&&) = delete;
    ~EglContext() { Release(); }

    // The API and the context are the calling thread's from here on.
    void MakeCurrent() {
        if (!eglBindAPI(EGL_OPENGL_API))
            Fail("Cannot use OpenGL through EGL");
        if (!eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context))
            Fail("Cannot make the headless context current");
    }

  private:
    [[noreturn]] void Fail(const std::string& what) {
        std::string reason = EglReason(what.c_str());
        Release();
        throw Exception(reason);
    }
    void Release() {
        if (_display == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (_context != EGL_NO_CONTEXT)
            eglDestroyContext(_display, _context);
        eglTerminate(_display);
        eglReleaseThread();
        _context = EGL_NO_CONTEXT;
        _display = EGL_NO_DISPLAY;
    }

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
};

// Draws with its context into the renderer's offscreen output, which stands in for the screen.
// What it sets of the engine (the screen's size, the device's name, the text metrics) it sets
// on the thread that makes it, the one that runs the frames.
class HeadlessGraphicsDevice final : public GraphicsDevice {
  public:
    HeadlessGraphicsDevice(int width, int height, EglContext egl)
        : _width(width), _height(height), _egl(std::move(egl)) {
        _egl.MakeCurrent();
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        _name = renderer ? renderer : "OpenGL (headless)";
        try {
            _renderer = std::make_unique<GlRenderer>();
            _overlay = std::make_unique<OverlayRenderer>();
        } catch (const std::exception& error) {
            ReleaseDrawing();
            throw Exception(error.what());
        }
        SystemInfo::SetGraphicsDeviceName(_name);
        Screen::SetSize(width, height);
        Log::Info("Graphics device: " + _name + " (headless)");
    }
    ~HeadlessGraphicsDevice() override { ReleaseDrawing(); }

    std::string Name() const override { return _name; }
    void Render() override {
        FollowOrientation();
        _renderer->RenderFrame(_width, _height);
    }
    void Overlay() override {
        _overlay->Draw(GUI::Commands(), _renderer->OutputFramebuffer(), _width, _height);
    }
    std::optional<FrameImage> CaptureFrame() override { return _renderer->ReadFrame(); }
    RenderStats LastFrameStats() const override { return _renderer->Stats(); }
    RenderTargetInfo Targets() const override { return _renderer->Targets(); }
    void Finish() override { glFinish(); }
    bool UploadsPending() const override { return GpuResourceCache::AnyUploadsPending(); }

    // There is no window system: the events it would send wait here for the next frame, which
    // takes them in through the window's own translation.
    void PostInput(const SyntheticInput& input) override {
        for (const SDL_Event& event : ToSdlEvents(input, 0, _width, _height))
            _posted.push_back(event);
    }
    void BeginFrame() override {
        for (const SDL_Event& event : _posted)
            _input.Feed(event, _width, _height);
        _posted.clear();
    }

  private:
    // The screen turned (an orientation request swaps its width and height): the offscreen
    // screen turns with it, as a phone's display does, so what is drawn for the new proportions
    // fills the frame. Any other size the screen is told stays the screen's business.
    void FollowOrientation() {
        if (_width != _height && Screen::Width() == _height && Screen::Height() == _width)
            std::swap(_width, _height);
    }

    // Their GL objects go while the context is still current.
    void ReleaseDrawing() {
        _overlay.reset();
        _renderer.reset();
    }

    int _width;
    int _height;
    EglContext _egl;  // the first made, the last gone
    std::unique_ptr<GlRenderer> _renderer;
    std::unique_ptr<OverlayRenderer> _overlay;
    FontMeasures _fontMeasures{FontAtlas::PackagedFontFile()};
    std::string _name;
    SdlInputTranslation _input;
    std::vector<SDL_Event> _posted;
};

}  // namespace

std::unique_ptr<GraphicsDevice> OpenHeadlessDevice(int width, int height) {
    CheckSize(width, height);
    return std::make_unique<HeadlessGraphicsDevice>(width, height, EglContext());
}

struct HeadlessDeviceOpening::Pending {
    int width, height;
    std::future<EglContext> context;
};

HeadlessDeviceOpening::HeadlessDeviceOpening(int width, int height)
    : _pending(std::make_unique<Pending>(Pending{width, height, {}})) {
    // EGL alone: nothing of the engine is touched off the frames' thread.
    if (width > 0 && height > 0)
        _pending->context = std::async(std::launch::async, [] { return EglContext(); });
}

HeadlessDeviceOpening::~HeadlessDeviceOpening() = default;

std::unique_ptr<GraphicsDevice> HeadlessDeviceOpening::Take() {
    if (!_pending)
        throw InvalidOperationException("The headless device was taken already");
    const std::unique_ptr<Pending> pending = std::move(_pending);
    CheckSize(pending->width, pending->height);
    return std::make_unique<HeadlessGraphicsDevice>(pending->width, pending->height,
                                                    pending->context.get());
}

}  // namespace Engine
