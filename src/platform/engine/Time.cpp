/*
 * Converts the current runtime's whole-nanosecond frame times to seconds on each read, and writes
 * the time scale and the fixed step back into that same state. Nothing is cached here, so a change
 * shows at the next read. RealtimeSinceStartup asks the runtime itself instead of the frame's
 * state.
 */
#include "platform/engine/Time.h"

#include "platform/engine/Runtime.h"

namespace Engine {
namespace {
const TimeState& State() {
    return Runtime::Current().GetTime();
}
double Seconds(int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) * 1e-9;
}
}  // namespace

double Time::Elapsed() {
    return Seconds(State().scaledNanoseconds);
}
float Time::DeltaTime() {
    return static_cast<float>(Seconds(State().deltaNanoseconds));
}
double Time::UnscaledTime() {
    return Seconds(State().unscaledNanoseconds);
}
float Time::UnscaledDeltaTime() {
    return static_cast<float>(Seconds(State().unscaledDeltaNanoseconds));
}
double Time::RealtimeSinceStartup() {
    return Runtime::Current().RealtimeSinceStartup();
}
float Time::TimeScale() {
    return static_cast<float>(State().timeScale);
}
void Time::SetTimeScale(float scale) {
    Runtime::Current().GetTime().timeScale = scale < 0 ? 0.0 : static_cast<double>(scale);
}
float Time::FixedDeltaTime() {
    return static_cast<float>(Seconds(State().fixedStepNanoseconds));
}
void Time::SetFixedDeltaTime(float seconds) {
    // Zero or a negative step leaves the old one in place; 0.5 is stored as 500,000,000.
    if (seconds > 0)
        Runtime::Current().GetTime().fixedStepNanoseconds = static_cast<int64_t>(seconds * 1e9);
}
int64_t Time::FrameCount() {
    return State().frameCount;
}

}  // namespace Engine
