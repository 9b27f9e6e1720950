/*
 * Drives the engine's run: builds the core parts, advances time, calls them in a fixed order each
 * frame and tears them down. Run repeats RunFrame, which first moves the time state that the
 * routines and physics steps depend on, and last releases destroyed objects. A quit is only a flag
 * until the end of a frame, where Shutdown empties the scenes and sets _hasQuit, after which no
 * frame runs.
 */
#include "platform/engine/Runtime.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/Errors.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/SceneRegistry.h"
#include "platform/engine/XRSettings.h"

namespace Engine {
namespace {
// Set as the constructor's last step and cleared as the destructor's last, so Current still works
// while objects and services are torn down.
Runtime* g_current = nullptr;
// Physics catches up at most this many steps in one frame, so one long stall does not turn
// into a spiral of ever longer frames.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

Runtime::Runtime(std::unique_ptr<Clock> clock) : _clock(std::move(clock)) {
    if (g_current)
        throw InvalidOperationException("An engine runtime is already running.");
    static uint64_t runs = 0;  // main thread only, like the runtime
    _runNumber = ++runs;
    MainThread::Claim();
    _startNanoseconds = _lastFrameNanoseconds = _clock->NowNanoseconds();
    // Each part keeps to the one before it: the scheduler refers to _time, the lifecycle is given
    // the scheduler, and the scenes the lifecycle. The destructor resets them in reverse.
    _routines = std::make_unique<RoutineScheduler>(_time);
    _lifecycle = std::make_unique<Lifecycle>(*_routines);
    _scenes = std::make_unique<SceneRegistry>(*_lifecycle);
    g_current = this;
}

Runtime::~Runtime() {
    if (!_hasQuit)
        Shutdown(false);
    _services.Stop();  // after the objects that use them, before the scenes' own state
    _scenes.reset();
    _lifecycle.reset();
    _routines.reset();
    g_current = nullptr;
}

Runtime& Runtime::Current() {
    if (!g_current)
        throw InvalidOperationException("No engine runtime is running.");
    return *g_current;
}

bool Runtime::Exists() {
    return g_current != nullptr;
}

double Runtime::RealtimeSinceStartup() const {
    return static_cast<double>(_clock->NowNanoseconds() - _startNanoseconds) * 1e-9;
}

void Runtime::AdvanceTime() {
    int64_t now = _clock->NowNanoseconds();
    // A clock that steps back counts as no time passed, so frame time never decreases through it.
    int64_t delta = std::max<int64_t>(0, now - _lastFrameNanoseconds);
    _lastFrameNanoseconds = now;
    // Only the scaled time is multiplied: 16,000,000 ns at a scale of 0.5 adds 8,000,000 here and
    // to the physics backlog, while unscaled time gains the full 16,000,000.
    int64_t scaled = static_cast<int64_t>(static_cast<double>(delta) * _time.timeScale + 0.5);
    ++_time.frameCount;
    _time.unscaledDeltaNanoseconds = delta;
    _time.unscaledNanoseconds += delta;
    _time.deltaNanoseconds = scaled;
    _time.scaledNanoseconds += scaled;
    _fixedAccumulator += scaled;
}

void Runtime::RunFixedSteps() {
    int steps = 0;
    // Time short of a whole step is carried over: with 20 ms steps, a backlog of 50 ms runs two
    // and keeps 10 ms.
    while (_fixedAccumulator >= _time.fixedStepNanoseconds && steps < kMaxFixedStepsPerFrame) {
        _fixedAccumulator -= _time.fixedStepNanoseconds;
        ++steps;
        float seconds = static_cast<float>(_time.fixedStepNanoseconds) * 1e-9f;
        _lifecycle->RunFixedUpdates();
        _services.ForEachParticipant(
            [seconds](Subsystem& subsystem) { subsystem.FixedStep(seconds); });
    }
    // At the limit the rest is dropped: of 200 ms in 20 ms steps, eight run and the last 40 ms are
    // lost to physics.
    if (steps == kMaxFixedStepsPerFrame)
        _fixedAccumulator = 0;
}

void Runtime::RunFrame() {
    if (_hasQuit)
        return;
    AdvanceTime();
    Log::DeliverPending();
    XRSettings::LoadPendingDevice();  // a device asked for by name takes effect from this frame
    _services.ForEachParticipant([](Subsystem& subsystem) { subsystem.BeginFrame(); });
    _scenes->ProcessPending();
    RunFixedSteps();
    _lifecycle->RunStarts();
    _lifecycle->RunUpdates();
    _routines->ResumeFrameWaits();
    _lifecycle->RunLateUpdates();
    _services.ForEachParticipant([](Subsystem& subsystem) { subsystem.Render(); });
    GUI::BeginFrame();
    _services.ForEachParticipant([](Subsystem& subsystem) { subsystem.BeginGUI(); });
    // A pass for each keyboard event of the frame, then the drawing pass.
    for (const GUIEvent& event : GUI::TakeQueuedEvents()) {
        GUI::SetCurrentEvent(event);
        _lifecycle->RunOnGUI();
    }
    // An empty event replaces the last keyboard event, so the drawing pass does not handle it
    // again.
    GUI::SetCurrentEvent({});
    _lifecycle->RunOnGUI();
    _services.ForEachParticipant([](Subsystem& subsystem) { subsystem.Overlay(); });
    _routines->ResumeEndOfFrameWaits();
    _services.ForEachParticipant([](Subsystem& subsystem) { subsystem.EndFrame(); });
    _lifecycle->ReleaseDestroyed();
    // Counted after the release, so this frame's freed objects are included. A request made during
    // frame N sets 3, and the trim comes at the end of frame N + 2.
    if (_handBackInFrameEnds > 0 && --_handBackInFrameEnds == 0)
        malloc_trim(0);
    if (_quitRequested)
        Shutdown(true);
}

void Runtime::Run(int64_t maxFrames) {
    for (int64_t frame = 0; !_hasQuit; ++frame) {
        int64_t started = _clock->NowNanoseconds();
        // Set before the last frame, so that frame already sees QuitRequested as true. Limits of 0
        // and 1 both run one frame.
        if (maxFrames >= 0 && frame + 1 >= maxFrames)
            _quitRequested = true;
        RunFrame();
        if (_targetFrameRate > 0 && !_hasQuit) {
            // Measured from the frame's start, so its work counts: at 60 per second a frame is due
            // after 16,666,666 ns, and only what is left is slept.
            int64_t due = started + 1'000'000'000 / _targetFrameRate;
            int64_t left = due - _clock->NowNanoseconds();
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        }
    }
}

void Runtime::Shutdown(bool quitCalls) {
    // What is destroyed from here on goes because the run ends, also when the engine is torn
    // down without a quit.
    _quitRequested = true;
    if (quitCalls) {
        Log::Info("Quitting");
        _lifecycle->BroadcastQuit();
    }
    _scenes->UnloadEverything();
    // No later frame will release these objects, so it happens here. _hasQuit follows last and
    // keeps the destructor from shutting down a second time.
    _lifecycle->ReleaseDestroyed();
    _hasQuit = true;
}

void Runtime::SetPaused(bool paused) {
    if (_paused == paused)
        return;
    // Stored before the broadcast, so receivers that ask IsPaused get the new state. RunFrame does
    // not consult it, so frames go on while paused.
    _paused = paused;
    _lifecycle->BroadcastPause(paused);
}

}  // namespace Engine
