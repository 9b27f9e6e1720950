#pragma once

#include <string>

#include "Recorder.h"
#include "platform/engine/Routine.h"

namespace EngineTests {

// Sets its flag when it goes: a routine's local whose release a test watches.
struct ReleaseFlag {
    bool* released;
    ~ReleaseFlag() { *released = true; }
};

// Waits a frame `frames` times, noting "<name>.resumed" after each wait.
inline Engine::Routine ResumeEachFrame(CallLog* log, std::string name, int frames) {
    for (int i = 0; i < frames; ++i) {
        co_await Engine::NextFrame();
        log->push_back(name + ".resumed");
    }
}

}  // namespace EngineTests
