#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Recorder.h"
#include "platform/engine/Time.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace EngineTests {

// A driven engine, a shared call log and the log lines, for tests that follow the frame. Each
// frame is marked "frame N" in the call log so a test can state the whole sequence at once.
class FrameTest : public ::testing::Test {
  protected:
    void Frame(double seconds = 0.1) {
        log.push_back("frame " + std::to_string(Engine::Time::FrameCount() + 1));
        engine.Frame(seconds);
    }
    void Frames(int count, double seconds = 0.1) {
        for (int i = 0; i < count; ++i)
            Frame(seconds);
    }
    // The frame in which `entry` was first logged: 0 before the first frame, -1 never.
    int FrameOf(const std::string& entry) const {
        int frame = 0;
        for (const std::string& line : log) {
            if (line.rfind("frame ", 0) == 0)
                frame = std::stoi(line.substr(6));
            if (line == entry)
                return frame;
        }
        return -1;
    }

    // Declared before the engine: its shutdown still writes to them. Routines alive at the end
    // set their release flags then, so the flags live here rather than in a test's body.
    CallLog log;
    std::map<std::string, bool> released;
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
};

}  // namespace EngineTests
