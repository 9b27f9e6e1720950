/*
 * Keeps the spinner's style and running flag as a service of the current Runtime, looked up
 * through State on each call, so no pointer is held from one run to the next.
 */
#include "platform/engine/ActivityIndicator.h"

#include "platform/engine/Runtime.h"

namespace Engine {
namespace {

struct ActivityIndicatorState {
    static constexpr ServiceStage kServiceStage = ServiceStage::Platform;
    ActivityIndicatorStyle style = ActivityIndicatorStyle::Large;
    bool running = false;
};

ActivityIndicatorState* State() {
    // Null outside a run, so callers must test it.
    return Runtime::Exists() ? &Runtime::Current().Service<ActivityIndicatorState>() : nullptr;
}

}  // namespace

void ActivityIndicator::SetStyle(ActivityIndicatorStyle style) {
    if (auto* state = State())
        state->style = style;
}

ActivityIndicatorStyle ActivityIndicator::Style() {
    const auto* state = State();
    // The same value as the field's initialiser, so a read outside a run matches a fresh state;
    // change both together.
    return state ? state->style : ActivityIndicatorStyle::Large;
}

void ActivityIndicator::Start() {
    if (auto* state = State())
        state->running = true;
}

void ActivityIndicator::Stop() {
    if (auto* state = State())
        state->running = false;
}

bool ActivityIndicator::IsRunning() {
    const auto* state = State();
    return state && state->running;
}

}  // namespace Engine
