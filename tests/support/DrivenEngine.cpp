#include "support/DrivenEngine.h"

namespace TestSupport {

DrivenEngine::DrivenEngine() {
    auto clock = std::make_unique<Engine::DrivenClock>();
    _clock = clock.get();
    _runtime = std::make_unique<Engine::Runtime>(std::move(clock));
}

DrivenEngine::~DrivenEngine() = default;

void DrivenEngine::Frame(double seconds) {
    _clock->Advance(seconds);
    _runtime->RunFrame();
}

void DrivenEngine::Frames(int count, double seconds) {
    for (int i = 0; i < count; ++i)
        Frame(seconds);
}

}  // namespace TestSupport
