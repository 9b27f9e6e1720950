#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Time.h"

namespace Engine {

class Lifecycle;
class RoutineScheduler;
class SceneRegistry;

// A piece of the platform that takes part in the frame: input latches its events, physics
// steps, the graphics device draws and presents.
class Subsystem {
  public:
    virtual ~Subsystem() = default;
    virtual void BeginFrame() {}
    virtual void FixedStep(float /*seconds*/) {}
    virtual void Render() {}
    // The frame's GUI command list has just been started: what a subsystem adds here is drawn
    // under what the OnGUI calls add after it (the canvases of the user interface).
    virtual void BeginGUI() {}
    virtual void Overlay() {}
    virtual void EndFrame() {}
};

// The engine: it owns the scenes, the lifecycle, the routines and the time, and runs the frame:
// 1 pending scene loads, 2 physics steps, 3 first-frame calls, 4 per-frame calls, 5 routines
// waiting a frame or for time, 6 after-update calls, 7 rendering, 8 overlay drawing, 9 routines
// waiting for the end of the frame, 10 destruction of what was destroyed during the frame.
class Runtime {
  public:
    explicit Runtime(std::unique_ptr<Clock> clock = std::make_unique<RealClock>());
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The one runtime of the process; an InvalidOperationException when there is none.
    static Runtime& Current();
    static bool Exists();
    // Tells one runtime of the process from the next, even at the same address.
    uint64_t Generation() const { return _generation; }

    void RunFrame();
    // Runs frames until quit, or until `maxFrames` frames have run (then quits); a negative
    // count runs until quit.
    void Run(int64_t maxFrames = -1);

    // Ends the run at the end of this frame: the quit calls, then every object is destroyed.
    void Quit() { _quitRequested = true; }
    // True from the quit request, and while the engine is torn down, to the end.
    bool QuitRequested() const { return _quitRequested; }
    bool HasQuit() const { return _hasQuit; }

    // Frames per second that Run holds by waiting after each frame; 0 runs as fast as it can.
    void SetTargetFrameRate(int framesPerSecond) { _targetFrameRate = framesPerSecond; }
    int TargetFrameRate() const { return _targetFrameRate; }

    void SetPaused(bool paused);
    bool IsPaused() const { return _paused; }

    void AddSubsystem(Subsystem* subsystem);
    void RemoveSubsystem(Subsystem* subsystem);

    Clock& GetClock() { return *_clock; }
    double RealtimeSinceStartup() const;
    const TimeState& GetTime() const { return _time; }
    TimeState& GetTime() { return _time; }
    Lifecycle& GetLifecycle() { return *_lifecycle; }
    RoutineScheduler& Routines() { return *_routines; }
    SceneRegistry& Scenes() { return *_scenes; }

  private:
    void AdvanceTime();
    void RunFixedSteps();
    template <class Step>
    void ForEachSubsystem(const Step& step);
    void Shutdown(bool quitCalls);

    std::unique_ptr<Clock> _clock;
    TimeState _time;
    int64_t _startNanoseconds = 0;
    int64_t _lastFrameNanoseconds = 0;
    int64_t _fixedAccumulator = 0;
    std::unique_ptr<RoutineScheduler> _routines;
    std::unique_ptr<Lifecycle> _lifecycle;
    std::unique_ptr<SceneRegistry> _scenes;
    std::vector<Subsystem*> _subsystems;
    uint64_t _generation;
    int _targetFrameRate = 0;
    bool _quitRequested = false;
    bool _hasQuit = false;
    bool _paused = false;
};

}  // namespace Engine
