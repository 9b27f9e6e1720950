#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "cache/CacheCounters.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/KeyCode.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/render/GraphicsDevice.h"
#include "quality/QualityAdaption.h"

namespace Engine {
class Texture2D;
}

namespace Corvane::Core {

// The frame times of the last frames, oldest first; a full graph forgets its oldest frame.
class FrameTimeGraph {
  public:
    static constexpr size_t kFrames = 120;

    void Add(float milliseconds);
    void Clear() { _count = 0; }
    size_t Count() const { return _count; }
    // The frame `index` frames after the oldest one kept.
    float At(size_t index) const { return _times[(_next + kFrames - _count + index) % kFrames]; }
    float Latest() const { return _count == 0 ? 0 : At(_count - 1); }
    float Mean() const;
    float Max() const;

  private:
    std::array<float, kFrames> _times{};
    size_t _next = 0;  // where the next frame goes
    size_t _count = 0;
};

// What the overlay shows, as of its last drawing.
struct PerformanceFigures {
    // The index in the quality stack of the rung in force, while this scene has had a quality
    // adaptation; `adapting` while that adaptation is still stepping.
    std::optional<int> rung;
    bool adapting = false;
    int qualityLevel = 0;
    std::string_view qualityName;
    Engine::RenderStats render;
    Cache::CacheCounts cache;
};

// The performance overlay: a graph of the last frames' times, with lines at 60 and 30 frames a
// second, over the figures of the last frame drawn: the quality rung and level, draw calls,
// triangles, instanced draws, batched, visible and culled renderers, what textures and meshes
// take on the device, and the model cache's hits and misses in this run. F3 shows and hides
// it. Shown, it allocates nothing from frame to frame (its text is formatted into a buffer it
// keeps, and the GUI keeps its commands' storage); hidden, it only watches for its key.
class PerformanceOverlay final : public Engine::Behaviour {
  public:
    static constexpr Engine::KeyCode kToggleKey = Engine::KeyCode::F3;
    // The frame time at the top of the graph; a longer frame fills it.
    static constexpr float kGraphMilliseconds = 50;
    static constexpr float kSixtyFpsMilliseconds = 1000.0f / 60;
    static constexpr float kThirtyFpsMilliseconds = 1000.0f / 30;
    static constexpr float kBarWidth = 2;
    static constexpr float kGraphHeight = 100;

    // On an object of its own kept across scene changes, reading the figures of `device`
    // (which must outlive it; none: the render figures stay zero).
    static PerformanceOverlay* Create(const Engine::GraphicsDevice* device, bool shown);

    void SetDevice(const Engine::GraphicsDevice* device) { _device = device; }
    bool Shown() const { return _shown; }
    // Showing starts the graph afresh: the frames it missed while hidden are not its own.
    void SetShown(bool shown);

    const FrameTimeGraph& Graph() const { return _graph; }
    const PerformanceFigures& Figures() const { return _figures; }
    // The rectangle the bars stand in, on the screen as it now is.
    static Engine::Rect GraphArea();

  protected:
    void Awake() override;
    void Update() override;
    void OnGUI() override;

  private:
    void TakeFigures();
    void FollowQualityAdaption();
    void DrawGraph() const;
    void DrawText() const;
    void FormatText();

    const Engine::GraphicsDevice* _device = nullptr;
    bool _shown = false;
    FrameTimeGraph _graph;
    PerformanceFigures _figures;
    std::shared_ptr<const Engine::Texture2D> _white;
    // The quality adaptation of the active scene, looked for again when the scene changes and,
    // while there is none, once a second or so: a search walks the whole scene.
    Engine::Scene _searchedScene;
    Engine::Ref<QualityAdaption> _adaption;
    int _framesToNextSearch = 0;
    std::array<char, 512> _text{};
    size_t _textLength = 0;
    Engine::GUIStyle _textStyle;
};

}  // namespace Corvane::Core
