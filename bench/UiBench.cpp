// The user interface's cost per frame on a phone-sized screen (1080 x 1920), drawn headless on
// the machine's OpenGL (llvmpipe here), without any 3D scene: the model list of 200 entries as
// the loader shows it, each entry a background picture, a name label, a VR button holding two
// pictures and a walk button, under a vertical layout group and a content-size fitter in a
// scroll view whose viewport clips them.
//
// BM_DragFrame runs whole frames with a finger dragging the list and times each part of the
// user interface's work within them:
//   events_us    the pointer events of the frame (the layout check before them included)
//   scroll_us    the scroll view's per-frame step (moving the content)
//   gui_us       building the frame's GUI commands from the canvas
//   overlay_us   the overlay renderer's drawing of those commands, to glFinish
//   ui_us        their sum
// and counts the heap allocations of each part (a global operator new hook): *_allocs.
// Within the same frames it times the least any drawing of this screen costs on the device:
//   limit_us     one full-screen textured, alpha-blended quad (the list's background) and the
//                viewport covered once more by such quads (the visible entries), to glFinish
//   overlay_per_limit   overlay_us as a multiple of it
// BM_LayoutRebuild times one rebuild of the list's layout (what a changed entry costs once).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/graphics/Texture2D.h"
#include "platform/input/Input.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/internal/GlApi.h"
#include "platform/render/internal/ShaderPrograms.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalLayoutGroup.h"

// Every allocation of the process is counted; the bench reads the count around each part. (The
// compiler, seeing the replacements inlined, would take their malloc and free for a mismatch
// with new and delete.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using namespace Engine;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kEntries = 200;
constexpr float kEntryHeight = 240;

// One mark of the frame: the time and the allocation count when it was passed.
struct Mark {
    Clock::time_point time;
    int64_t allocations = 0;
    void Take() {
        time = Clock::now();
        allocations = ::allocations.load(std::memory_order_relaxed);
    }
};

// The marks of one frame, in the order the frame passes them.
struct FrameMarks {
    Mark eventsStart, eventsEnd, scrollStart, scrollEnd, guiStart, guiEnd, overlayEnd;
};

FrameMarks marks;
GraphicsDevice* device = nullptr;

// Services of the user-interface stage, one joining before the user interface's own and one
// after it, so that their calls of each step of the frame fall just before and just after it.
class Before final : public Subsystem {
  public:
    void BeginFrame() override { marks.eventsStart.Take(); }
    void BeginGUI() override {
        device->Finish();  // the frame's 3D pass, finished before the GUI's time starts
        marks.guiStart.Take();
    }
    void Overlay() override {
        // The device, a service of an earlier stage, has drawn the GUI commands just before.
        device->Finish();
        marks.overlayEnd.Take();
    }
};

class After final : public Subsystem {
  public:
    void BeginFrame() override { marks.eventsEnd.Take(); }
    void BeginGUI() override { marks.guiEnd.Take(); }
};

// Late-update probes made before and after the scroll view, so that their calls fall around its
// step.
class ScrollStart final : public Behaviour {
  protected:
    void LateUpdate() override { marks.scrollStart.Take(); }
};
class ScrollEnd final : public Behaviour {
  protected:
    void LateUpdate() override { marks.scrollEnd.Take(); }
};

std::shared_ptr<const Texture2D> Picture(const char* name, uint8_t red, uint8_t green,
                                         uint8_t blue) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 64 * 64; ++i)
        rgba.insert(rgba.end(), {red, green, blue, 255});
    return std::make_shared<Texture2D>(name, 64, 64, std::move(rgba));
}

RectTransform& Placed(SceneObject* object, Vector2 anchorMin, Vector2 anchorMax, Vector2 position,
                      Vector2 size) {
    RectTransform& rect = RectTransform::Of(*object);
    rect.SetAnchorMin(anchorMin);
    rect.SetAnchorMax(anchorMax);
    rect.SetAnchoredPosition(position);
    rect.SetSizeDelta(size);
    return rect;
}

// The model list screen, in a run of its own on a headless device.
class ModelListScreen {
  public:
    ModelListScreen() {
        Log::SetEchoToStandardError(false);
        auto clock = std::make_unique<DrivenClock>();
        _time = clock.get();
        _runtime = std::make_unique<Runtime>(std::move(clock));
        _device = OpenHeadlessDevice(kWidth, kHeight);
        device = _device.get();
        _runtime->AddSubsystem(_device.get());
        Screen::SetSize(kWidth, kHeight);
        _runtime->RegisterService(std::make_unique<Before>(), ServiceStage::UserInterface);

        SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        _runtime->RegisterService(std::make_unique<After>(), ServiceStage::UserInterface);

        SceneObject::Create("Scroll start")->AddComponent<ScrollStart>();
        SceneObject* view = SceneObject::Create("Scroll View", canvas);
        Placed(view, {0, 0}, {1, 1}, {0, -100}, {0, -200});
        view->AddComponent<Image>()->SetColor({0.1f, 0.1f, 0.1f, 1});
        scroll = view->AddComponent<ScrollRect>();
        scroll->SetHorizontal(false);
        SceneObject* viewport = SceneObject::Create("Viewport", view);
        scroll->SetViewport(&Placed(viewport, {0, 0}, {1, 1}, {0, 0}, {0, 0}));
        viewport->AddComponent<RectMask2D>();
        SceneObject* contentObject = SceneObject::Create("Content", viewport);
        content = &Placed(contentObject, {0, 1}, {1, 1}, {0, 0}, {0, 0});
        content->SetPivot({0.5f, 1});
        auto* group = contentObject->AddComponent<VerticalLayoutGroup>();
        group->SetSpacing(12);
        group->SetPaddingTop(24);
        group->SetPaddingBottom(24);
        group->SetPaddingLeft(24);
        group->SetPaddingRight(24);
        group->SetChildForceExpandHeight(false);
        contentObject->AddComponent<ContentSizeFitter>()->SetVerticalFit(
            ContentSizeFitter::PreferredSize);
        scroll->SetContent(content);
        SceneObject::Create("Scroll end")->AddComponent<ScrollEnd>();

        const auto background = Picture("Entry", 40, 40, 60);
        const auto vrOn = Picture("VR on", 0, 200, 0);
        const auto vrOff = Picture("VR off", 200, 0, 0);
        for (int i = 0; i < kEntries; ++i)
            AddEntry(contentObject, i, background, vrOn, vrOff);

        Frame();
        scroll->SetVerticalNormalizedPosition(0.5f);
        Frame();
    }
    ~ModelListScreen() {
        _runtime->RemoveSubsystem(_device.get());
        _runtime.reset();
        device = nullptr;
    }

    void Frame() {
        _time->Advance(1.0 / 60);
        _runtime->RunFrame();
    }

    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    SceneObject* firstEntry = nullptr;

  private:
    void AddEntry(SceneObject* contentObject, int index,
                  const std::shared_ptr<const Texture2D>& background,
                  const std::shared_ptr<const Texture2D>& vrOn,
                  const std::shared_ptr<const Texture2D>& vrOff) {
        SceneObject* entry = SceneObject::Create("Entry", contentObject);
        auto* image = entry->AddComponent<Image>();
        image->SetSprite(background);
        entry->AddComponent<LayoutElement>()->SetPreferredHeight(kEntryHeight);
        if (!firstEntry)
            firstEntry = entry;

        SceneObject* label = SceneObject::Create("ModelName", entry);
        Placed(label, {0, 0.5f}, {0, 0.5f}, {300, 0}, {560, 80});
        auto* text = label->AddComponent<Text>();
        text->SetText("Model " + std::to_string(index));
        text->SetFontSize(40);
        text->SetRaycastTarget(false);

        SceneObject* vr = SceneObject::Create("VRButton", entry);
        Placed(vr, {1, 0.5f}, {1, 0.5f}, {-330, 0}, {180, 180});
        vr->AddComponent<Image>()->SetColor({0.2f, 0.2f, 0.3f, 1});
        vr->AddComponent<Button>();
        for (const auto& picture : {vrOn, vrOff}) {
            SceneObject* child = SceneObject::Create("Picture", vr);
            Placed(child, {0, 0}, {1, 1}, {0, 0}, {-40, -40});
            auto* childImage = child->AddComponent<Image>();
            childImage->SetSprite(picture);
            childImage->SetRaycastTarget(false);
        }

        SceneObject* walk = SceneObject::Create("NoVRButton", entry);
        Placed(walk, {1, 0.5f}, {1, 0.5f}, {-120, 0}, {180, 180});
        walk->AddComponent<Image>()->SetColor({0.3f, 0.2f, 0.2f, 1});
        walk->AddComponent<Button>();
    }

    DrivenClock* _time = nullptr;
    std::unique_ptr<Runtime> _runtime;
    std::unique_ptr<GraphicsDevice> _device;
};

// The physical limit of drawing the screen: what the device needs to blend a textured quad over
// every pixel of the screen and another over the viewport's, into a frame of the screen's size.
class DrawingLimit {
  public:
    DrawingLimit() {
        _program = LinkProgram({R"(#version 330 core
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() {
    vUv = aPosition * 0.5 + 0.5;
    gl_Position = vec4(aPosition, 0.0, 1.0);
})"},
                               {R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vec4(1.0, 1.0, 1.0, 0.9); })"});
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 64 * 64; ++i)
            rgba.insert(rgba.end(), {40, 40, static_cast<uint8_t>(i), 255});
        glGenTextures(1, &_texture);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, _colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glGenFramebuffers(1, &_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The screen, then the viewport (100 pixels in from the top and the bottom).
        const float inset = 2.0f * 100 / kHeight;
        const float corners[] = {-1, -1,        1,  -1,         1,  1,          -1, -1,
                                 1,  1,         -1, 1,          -1, -1 + inset, 1,  -1 + inset,
                                 1,  1 - inset, -1, -1 + inset, 1,  1 - inset,  -1, 1 - inset};
        glGenVertexArrays(1, &_vertexArray);
        glGenBuffers(1, &_buffer);
        glBindVertexArray(_vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, _buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~DrawingLimit() {
        glDeleteBuffers(1, &_buffer);
        glDeleteVertexArrays(1, &_vertexArray);
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteRenderbuffers(1, &_colour);
        glDeleteTextures(1, &_texture);
        glDeleteProgram(_program);
    }
    DrawingLimit(const DrawingLimit&) = delete;
    DrawingLimit& operator=(const DrawingLimit&) = delete;

    void Draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glBindVertexArray(_vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 12);
        glFinish();
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

  private:
    GLuint _program = 0, _texture = 0, _colour = 0, _framebuffer = 0, _vertexArray = 0, _buffer = 0;
};

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

void BM_DragFrame(benchmark::State& state) {
    ModelListScreen screen;
    // A finger down on an entry's button, dragged up and down the list, 24 pixels a frame.
    Vector2 finger{kWidth - 120.0f, 700};
    Input::InjectTouchDown(1, finger);
    screen.Frame();
    float step = 24;
    auto move = [&] {
        if (finger.y > 1300 || finger.y < 600)
            step = -step;
        finger.y += step;
        Input::InjectTouchMove(1, finger);
        screen.Frame();
    };
    for (int i = 0; i < 10; ++i)  // past the drag threshold, fonts and pictures on the device
        move();
    if (!screen.scroll->IsDragging()) {
        state.SkipWithError("the finger does not drag the list");
        return;
    }

    DrawingLimit limit;
    double events = 0, scrolling = 0, gui = 0, overlay = 0, least = 0;
    int64_t eventAllocs = 0, scrollAllocs = 0, guiAllocs = 0, overlayAllocs = 0, frameAllocs = 0;
    for (auto _ : state) {
        const int64_t before = allocations.load(std::memory_order_relaxed);
        move();
        frameAllocs += allocations.load(std::memory_order_relaxed) - before;
        events += Microseconds(marks.eventsStart.time, marks.eventsEnd.time);
        scrolling += Microseconds(marks.scrollStart.time, marks.scrollEnd.time);
        gui += Microseconds(marks.guiStart.time, marks.guiEnd.time);
        overlay += Microseconds(marks.guiEnd.time, marks.overlayEnd.time);
        eventAllocs += marks.eventsEnd.allocations - marks.eventsStart.allocations;
        scrollAllocs += marks.scrollEnd.allocations - marks.scrollStart.allocations;
        guiAllocs += marks.guiEnd.allocations - marks.guiStart.allocations;
        overlayAllocs += marks.overlayEnd.allocations - marks.guiEnd.allocations;
        const Clock::time_point limitStart = Clock::now();
        limit.Draw();
        least += Microseconds(limitStart, Clock::now());
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["events_us"] = benchmark::Counter(events, average);
    state.counters["scroll_us"] = benchmark::Counter(scrolling, average);
    state.counters["gui_us"] = benchmark::Counter(gui, average);
    state.counters["overlay_us"] = benchmark::Counter(overlay, average);
    state.counters["ui_us"] = benchmark::Counter(events + scrolling + gui + overlay, average);
    state.counters["limit_us"] = benchmark::Counter(least, average);
    state.counters["overlay_per_limit"] = least > 0 ? overlay / least : 0;
    state.counters["events_allocs"] = benchmark::Counter(static_cast<double>(eventAllocs), average);
    state.counters["scroll_allocs"] =
        benchmark::Counter(static_cast<double>(scrollAllocs), average);
    state.counters["gui_allocs"] = benchmark::Counter(static_cast<double>(guiAllocs), average);
    state.counters["overlay_allocs"] =
        benchmark::Counter(static_cast<double>(overlayAllocs), average);
    state.counters["frame_allocs"] = benchmark::Counter(static_cast<double>(frameAllocs), average);
    Input::InjectTouchUp(1, finger);
    screen.Frame();
}

void BM_LayoutRebuild(benchmark::State& state) {
    ModelListScreen screen;
    int64_t allocs = 0;
    for (auto _ : state) {
        const int64_t before = allocations.load(std::memory_order_relaxed);
        LayoutRebuilder::ForceRebuildLayoutImmediate(*screen.content);
        allocs += allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
