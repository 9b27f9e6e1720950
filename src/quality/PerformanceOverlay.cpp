/*
 * Draws a panel in the top-right corner with a frame-time graph above lines of text. Update only
 * watches the toggle key; the work happens in OnGUI, which on a repaint adds the frame's time to
 * the graph, collects the figures, formats them and then draws panel, graph and text. The drawing
 * methods read what the earlier steps stored, so collecting and formatting must come first. Frame
 * times sit in a ring buffer that the bars, the mean and the maximum read through At.
 */
#include "quality/PerformanceOverlay.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/graphics/Texture2D.h"
#include "platform/input/Input.h"

namespace Corvane::Core {
namespace {

constexpr float kMargin = 8;
constexpr float kPadding = 6;
constexpr float kPanelWidth = 400;
constexpr float kLineHeight = 18;
// Must equal the number of lines FormatText writes, since the panel's height is computed from it;
// a line added there needs one more here.
constexpr int kTextLines = 7;
// Frames between two searches for a quality adaptation while the scene has none.
constexpr int kSearchInterval = 60;

constexpr Engine::Color kPanel{0, 0, 0, 0.6f};
constexpr Engine::Color kFast{0, 1, 0, 1};
constexpr Engine::Color kSlow{1, 0.92f, 0.016f, 1};
constexpr Engine::Color kSlower{1, 0, 0, 1};
constexpr Engine::Color kGuide{1, 1, 1, 0.5f};

double Mebibytes(size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Right-aligned and worked out anew at each call, so it follows a resized screen: a width of 1920
// gives x = 1920 - 400 - 8 = 1512, and below 408 x stays at 0. The height is 18 + 100 + 7 * 18 =
// 244.
Engine::Rect Panel() {
    const float x =
        std::max(0.0f, static_cast<float>(Engine::Screen::Width()) - kPanelWidth - kMargin);
    return {x, kMargin, kPanelWidth,
            kPadding * 3 + PerformanceOverlay::kGraphHeight + kLineHeight * kTextLines};
}

// The height of a bar or guide line standing for a frame of `milliseconds`.
float HeightOf(float milliseconds) {
    // 16.7 ms gives a height of about 33 and 33.3 ms about 67; 50 ms and longer give the full 100.
    return std::clamp(milliseconds / PerformanceOverlay::kGraphMilliseconds, 0.0f, 1.0f) *
           PerformanceOverlay::kGraphHeight;
}

}  // namespace

// Once the buffer is full, _next is the oldest frame's place, so the write replaces it. With 120
// kept and _next at 5, At(0) reads index 5 and At(119) index 4.
void FrameTimeGraph::Add(float milliseconds) {
    _times[_next] = milliseconds;
    _next = (_next + 1) % kFrames;
    _count = std::min(_count + 1, kFrames);
}

// Summed afresh from the frames kept, so no rounding error builds up over time; an empty graph
// gives 0 rather than a division by zero.
float FrameTimeGraph::Mean() const {
    if (_count == 0)
        return 0;
    float sum = 0;
    for (size_t i = 0; i < _count; ++i)
        sum += At(i);
    return sum / static_cast<float>(_count);
}

float FrameTimeGraph::Max() const {
    float longest = 0;
    for (size_t i = 0; i < _count; ++i)
        longest = std::max(longest, At(i));
    return longest;
}

PerformanceOverlay* PerformanceOverlay::Create(const Engine::GraphicsDevice* device, bool shown) {
    Engine::SceneObject* object = Engine::SceneObject::Create("Performance overlay");
    Engine::SceneManager::KeepAcrossSceneChanges(object);
    auto* overlay = object->AddComponent<PerformanceOverlay>();
    overlay->SetDevice(device);
    overlay->SetShown(shown);
    return overlay;
}

void PerformanceOverlay::SetShown(bool shown) {
    if (shown && !_shown)
        _graph.Clear();
    _shown = shown;
}

Engine::Rect PerformanceOverlay::GraphArea() {
    const Engine::Rect panel = Panel();
    return {panel.x + kPadding, panel.y + kPadding, kBarWidth * FrameTimeGraph::kFrames,
            kGraphHeight};
}

void PerformanceOverlay::Awake() {
    _white = std::make_shared<const Engine::Texture2D>("White", 1, 1,
                                                       std::vector<uint8_t>{255, 255, 255, 255});
    _textStyle.textColor = Engine::Color::White();
    _textStyle.fontSize = 14;
    _textStyle.clipToRectangle = false;
}

void PerformanceOverlay::Update() {
    if (Engine::Input::GetKeyDown(kToggleKey))
        SetShown(!_shown);
}

void PerformanceOverlay::OnGUI() {
    // Events other than a repaint are ignored, so one frame is not entered in the graph once for
    // each GUI event.
    if (!_shown || Engine::GUI::CurrentEvent().type != Engine::GUIEvent::Type::Repaint)
        return;
    // Drawing comes after the frame's rendering, so the device's figures are this frame's.
    _graph.Add(Engine::Time::UnscaledDeltaTime() * 1000.0f);
    TakeFigures();
    FormatText();
    Engine::GUI::DrawTexture(Panel(), _white, kPanel);
    DrawGraph();
    DrawText();
}

void PerformanceOverlay::TakeFigures() {
    FollowQualityAdaption();
    _figures.qualityLevel = Engine::QualitySettings::GetQualityLevel();
    _figures.qualityName = Engine::QualitySettings::Current().name;
    _figures.render = _device ? _device->LastFrameStats() : Engine::RenderStats{};
    _figures.cache = Cache::CacheCounters::Run();
}

void PerformanceOverlay::FollowQualityAdaption() {
    const Engine::Scene active = Engine::SceneManager::GetActiveScene();
    // A new scene drops the old adaptation and its rung, and the zero makes the countdown below
    // search in this same call.
    if (active != _searchedScene) {
        _searchedScene = active;
        _adaption.Reset();
        _figures.rung.reset();
        _framesToNextSearch = 0;
    }
    // Once this scene's adaptation has been seen, it is not looked for again: when it ends, the
    // rung it left stays in force.
    if (!_adaption && !_figures.rung && --_framesToNextSearch <= 0) {
        _adaption = Engine::SceneManager::FindObjectOfType<QualityAdaption>();
        // The countdown runs only while the overlay is drawn: after a search that found nothing,
        // the next one comes 60 repaints later.
        _framesToNextSearch = kSearchInterval;
    }
    if (const QualityAdaption* adaption = _adaption.Get()) {
        _figures.rung = adaption->CurrentQualityConfigurationIndex();
        _figures.adapting = adaption->Enabled();
    } else {
        _figures.adapting = false;
    }
}

// With 30 frames kept, the bars take 60 of the 240 units and start 180 from the left edge, so a
// fresh graph grows leftwards from the right. A bar of 16 ms is green, 20 ms yellow and 40 ms red.
void PerformanceOverlay::DrawGraph() const {
    const Engine::Rect area = GraphArea();
    const float bottom = area.y + area.height;
    // The newest frame at the right edge.
    const float left = area.x + area.width - kBarWidth * static_cast<float>(_graph.Count());
    for (size_t i = 0; i < _graph.Count(); ++i) {
        const float milliseconds = _graph.At(i);
        const float height = HeightOf(milliseconds);
        const Engine::Color color = milliseconds <= kSixtyFpsMilliseconds    ? kFast
                                    : milliseconds <= kThirtyFpsMilliseconds ? kSlow
                                                                             : kSlower;
        Engine::GUI::DrawTexture(
            {left + kBarWidth * static_cast<float>(i), bottom - height, kBarWidth, height}, _white,
            color);
    }
    for (const float guide : {kSixtyFpsMilliseconds, kThirtyFpsMilliseconds})
        Engine::GUI::DrawTexture({area.x, bottom - HeightOf(guide), area.width, 1}, _white, kGuide);
}

void PerformanceOverlay::DrawText() const {
    const Engine::Rect graph = GraphArea();
    // A label a line, each a figure that a script driving the app can wait for.
    const std::string_view text(_text.data(), _textLength);
    Engine::Rect line{graph.x, graph.y + graph.height + kPadding, kPanelWidth - 2 * kPadding,
                      kLineHeight};
    // The last line has no newline: find then gives npos, end becomes the text's size and start
    // passes it, which ends the loop. An empty text draws nothing.
    for (size_t start = 0; start < text.size(); line.y += kLineHeight) {
        const size_t end = std::min(text.find('\n', start), text.size());
        Engine::GUI::Label(line, text.substr(start, end - start), _textStyle);
        start = end + 1;
    }
}

void PerformanceOverlay::FormatText() {
    const Engine::RenderStats& render = _figures.render;
    char rung[32] = "No rung";
    if (_figures.rung)
        std::snprintf(rung, sizeof rung, "Rung %d (%s)", *_figures.rung,
                      _figures.adapting ? "adapting" : "held");
    // The quality name is a view without a guaranteed terminator, so its length is passed along
    // with it.
    const int written = std::snprintf(
        _text.data(), _text.size(),
        "Frame %.1f ms, mean %.1f, longest %.1f\n"
        "%s, quality level %d %.*s\n"
        "Draw calls %d, triangles %lld\n"
        "Instanced draws %d, batched renderers %d\n"
        "Renderers %d visible, %d culled\n"
        "Device memory: textures %.1f MiB, meshes %.1f MiB\n"
        "Model cache: hits %llu, misses %llu",
        static_cast<double>(_graph.Latest()), static_cast<double>(_graph.Mean()),
        static_cast<double>(_graph.Max()), rung, _figures.qualityLevel,
        static_cast<int>(_figures.qualityName.size()), _figures.qualityName.data(),
        render.drawCalls, static_cast<long long>(render.triangles), render.instancedDraws,
        render.batchedRenderers, render.visibleRenderers, render.culledRenderers,
        Mebibytes(render.textureBytes), Mebibytes(render.meshBytes),
        static_cast<unsigned long long>(_figures.cache.hits),
        static_cast<unsigned long long>(_figures.cache.misses));
    // snprintf returns the length the whole text would have had, which can exceed the buffer. The
    // clamp keeps the length within the 511 characters that fit, and a negative result, an error,
    // becomes an empty text.
    _textLength =
        std::clamp<size_t>(written < 0 ? 0 : static_cast<size_t>(written), 0, _text.size() - 1);
}

}  // namespace Corvane::Core
