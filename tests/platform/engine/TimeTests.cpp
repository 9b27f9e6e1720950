/*
 * Checks how frame times follow from a clock, first with the real one and then with a driven one
 * whose steps the tests choose. Frame values are taken when a frame runs and hold until the next,
 * while RealtimeSinceStartup follows the clock in between.
 */
#include "platform/engine/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/Runtime.h"
#include "support/DrivenEngine.h"

namespace EngineTests {
namespace {

using Engine::Time;

TEST(TimeRealClock, TheRealClockMovesTimeForward) {
    Engine::Runtime runtime;  // the steady clock
    runtime.RunFrame();
    const double unscaled = Time::UnscaledTime();
    const double elapsed = Time::Elapsed();
    const double realtime = Time::RealtimeSinceStartup();
    // Makes sure the clock has visibly moved, so the strict comparisons after the second frame
    // cannot meet equal values.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    runtime.RunFrame();
    EXPECT_EQ(Time::FrameCount(), 2);
    EXPECT_GT(Time::UnscaledTime(), unscaled);
    EXPECT_GT(Time::Elapsed(), elapsed);
    EXPECT_GT(Time::RealtimeSinceStartup(), realtime);
    EXPECT_GT(Time::DeltaTime(), 0.0f);
}

class TimeDriven : public ::testing::Test {
  protected:
    // The cast to a reference throws std::bad_cast if the engine runs on another kind of clock.
    Engine::DrivenClock& Clock() {
        return dynamic_cast<Engine::DrivenClock&>(engine.Runtime().GetClock());
    }
    TestSupport::DrivenEngine engine;
};

TEST_F(TimeDriven, FrameTimesAreExactlyTheFramesTheTestChose) {
    engine.Frame(0.1);
    engine.Frame(0.25);
    EXPECT_EQ(Time::FrameCount(), 2);
    EXPECT_DOUBLE_EQ(Time::Elapsed(), 0.35);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.25f);

    // The scale applies to the coming frame only, not to time already passed: 0.2 becomes 0.1, so
    // Elapsed goes from 0.35 to 0.45 while UnscaledTime goes to 0.55.
    Time::SetTimeScale(0.5f);
    engine.Frame(0.2);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.2f);
    EXPECT_DOUBLE_EQ(Time::Elapsed(), 0.45);
    EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 0.55);
}

TEST_F(TimeDriven, FrameTimeHoldsThroughTheFrameWhileRealtimeMovesOn) {
    engine.Frame(1.0);
    Clock().Advance(0.5);
    EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 1.0) << "as of the frame's start";
    EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 1.5) << "now";
    // This frame adds no time of its own; its 0.5 is what the clock was advanced by since the last
    // one.
    engine.Frame(0.0);
    EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 1.5);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.5f);
}

TEST_F(TimeDriven, ANegativeScaleStopsTimeAndTheFixedStepCanBeChanged) {
    // A negative scale is stored as zero, so scaled time stands still instead of running
    // backwards.
    Time::SetTimeScale(-2.0f);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.0f);
    engine.Frame(0.5);
    EXPECT_DOUBLE_EQ(Time::Elapsed(), 0.0);
    EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 0.5);

    EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.02f);
    Time::SetFixedDeltaTime(0.01f);
    Time::SetFixedDeltaTime(0.0f);  // refused
    EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.01f);
}

}  // namespace
}  // namespace EngineTests
