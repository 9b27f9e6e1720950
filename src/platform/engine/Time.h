#pragma once

#include <chrono>
#include <cstdint>

namespace Engine {

// Where frame times come from: the steady clock, or a clock the caller moves by hand so that a
// test sees exactly the frame sequence it chose.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t NowNanoseconds() const = 0;
};

class RealClock final : public Clock {
  public:
    int64_t NowNanoseconds() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class DrivenClock final : public Clock {
  public:
    int64_t NowNanoseconds() const override { return _now; }
    void Advance(double seconds) { _now += static_cast<int64_t>(seconds * 1e9 + 0.5); }

  private:
    int64_t _now = 0;
};

// The frame's times. Kept in whole nanoseconds so that waiting 1.5 s after ten frames of 0.15 s
// lands exactly on the frame it should, with no drift from summing floats.
struct TimeState {
    int64_t frameCount = 0;
    int64_t scaledNanoseconds = 0;
    int64_t unscaledNanoseconds = 0;
    int64_t deltaNanoseconds = 0;
    int64_t unscaledDeltaNanoseconds = 0;
    int64_t fixedStepNanoseconds = 20'000'000;
    double timeScale = 1.0;
};

// The current frame's times, for the code that runs in it.
class Time {
  public:
    // Scaled seconds since start-up, as of the start of this frame.
    static double Elapsed();
    static float DeltaTime();
    static double UnscaledTime();
    static float UnscaledDeltaTime();
    // Seconds since start-up now, not as of the frame's start (the driven clock's time in tests).
    static double RealtimeSinceStartup();
    static float TimeScale();
    static void SetTimeScale(float scale);
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static int64_t FrameCount();
};

}  // namespace Engine
