#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/ServiceRegistry.h"
#include "platform/engine/Time.h"

namespace Engine {

class Lifecycle;
class RoutineScheduler;
class SceneRegistry;

// The engine: it owns the scenes, the lifecycle, the routines, the time and the run's services,
// and runs the frame:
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
    // Numbers the runs of the process, from 1: tells one run from the next, even one made at the
    // same address, for state that the app keeps per run outside the runtime's services.
    uint64_t RunNumber() const { return _runNumber; }
    // The services of this run (see ServiceRegistry): made on first use or registered, in the
    // frame in their stage's order, stopped in the reverse order once every object is gone.
    template <class T>
    T& Service() {
        return _services.Get<T>();
    }
    template <class T>
    T* FindService() const {
        return _services.Find<T>();
    }
    template <class T>
    T& RegisterService(std::unique_ptr<T> service, ServiceStage stage) {
        return _services.Register(std::move(service), stage);
    }

    void RunFrame();
    // Runs frames until quit, or until `maxFrames` frames have run (then quits); a negative
    // count runs until quit.
    void Run(int64_t maxFrames = -1);

    // Ends the run at the end of this frame: the quit calls, then every object is destroyed.
    void Quit() { _quitRequested = true; }
    // True from the quit request, and while the engine is torn down, to the end.
    bool QuitRequested() const { return _quitRequested; }
    bool HasQuit() const { return _hasQuit; }

    // Hands the memory the heap holds free back to the system at the end of the frame after
    // next: by then the objects destroyed until now are released (at the end of their frame),
    // and so are those of a scene that a load asked for now replaces (at the start of the next
    // frame), and the graphics device has drawn a frame without either, letting go of its copies
    // of their meshes and textures.
    void HandBackFreedMemorySoon() { _handBackInFrameEnds = 3; }

    // Frames per second that Run holds by waiting after each frame; 0 runs as fast as it can.
    void SetTargetFrameRate(int framesPerSecond) { _targetFrameRate = framesPerSecond; }
    int TargetFrameRate() const { return _targetFrameRate; }

    void SetPaused(bool paused);
    bool IsPaused() const { return _paused; }

    // A frame participant owned elsewhere (a test's device or recorder), with the platform
    // stage, until it is removed or the run ends.
    void AddSubsystem(Subsystem* subsystem) { _services.AddParticipant(*subsystem); }
    void RemoveSubsystem(Subsystem* subsystem) { _services.RemoveParticipant(*subsystem); }

    Clock& GetClock() { return *_clock; }
    double RealtimeSinceStartup() const;
    const TimeState& GetTime() const { return _time; }
    TimeState& GetTime() { return _time; }
    Lifecycle& GetLifecycle() { return *_lifecycle; }
    RoutineScheduler& Routines() { return *_routines; }
    SceneRegistry& Scenes() { return *_scenes; }

  private:
    uint64_t _runNumber;
    void AdvanceTime();
    void RunFixedSteps();
    void Shutdown(bool quitCalls);

    std::unique_ptr<Clock> _clock;
    TimeState _time;
    int64_t _startNanoseconds = 0;
    int64_t _lastFrameNanoseconds = 0;
    int64_t _fixedAccumulator = 0;
    std::unique_ptr<RoutineScheduler> _routines;
    std::unique_ptr<Lifecycle> _lifecycle;
    std::unique_ptr<SceneRegistry> _scenes;
    ServiceRegistry _services;
    int _handBackInFrameEnds = 0;  // frame ends until the hand-back; 0 when none is asked for
    int _targetFrameRate = 0;
    bool _quitRequested = false;
    bool _hasQuit = false;
    bool _paused = false;
};

}  // namespace Engine
