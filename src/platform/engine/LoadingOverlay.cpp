#include "platform/engine/LoadingOverlay.h"

#include <cstdint>

#include "platform/engine/Runtime.h"

namespace Engine {
namespace {

struct LoadingOverlayState {
    static constexpr ServiceStage kServiceStage = ServiceStage::Platform;
    // The frame it was last drawn in: a frame without a report is a frame without the overlay.
    int64_t frame = -1;
    float progress = 0;
};

}  // namespace

void LoadingOverlay::ReportDrawn(float progress) {
    if (!Runtime::Exists())
        return;
    Runtime& runtime = Runtime::Current();
    auto& state = runtime.Service<LoadingOverlayState>();
    state.frame = runtime.GetTime().frameCount;
    state.progress = progress;
}

std::optional<float> LoadingOverlay::Drawn() {
    if (!Runtime::Exists())
        return std::nullopt;
    const Runtime& runtime = Runtime::Current();
    const auto* state = runtime.FindService<LoadingOverlayState>();
    if (!state || state->frame != runtime.GetTime().frameCount)
        return std::nullopt;
    return state->progress;
}

}  // namespace Engine
