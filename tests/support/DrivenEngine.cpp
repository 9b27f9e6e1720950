/*
 * Steps an engine runtime by hand: a frame first advances the driven clock, then runs the runtime
 * once, and the paced variants add a short real sleep so that other threads get on.
 */
#include "support/DrivenEngine.h"

#include <chrono>
#include <thread>

#include "platform/engine/Log.h"

namespace TestSupport {

DrivenEngine::DrivenEngine() {
    auto clock = std::make_unique<Engine::DrivenClock>();
    // Taken before ownership moves into the runtime, so the pointer is good only while the runtime
    // keeps the clock.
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

bool DrivenEngine::RunUntil(const std::function<bool()>& done, int maxFrames, int settleFrames,
                            double seconds) {
    for (int frame = 0; frame < maxFrames && !done(); ++frame)
        RunPaced(1, seconds);
    Frames(settleFrames, seconds);
    Engine::Log::DeliverPending();  // what the workers logged during the last frame
    // Asked again after the settling frames, so a condition that held and then lapsed gives false.
    return done();
}

void DrivenEngine::RunPaced(int count, double seconds) {
    for (int i = 0; i < count; ++i) {
        Frame(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace TestSupport
