#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Runtime.h"

namespace EngineTests {

// What the test behaviours, routines and subsystems did, in order: "a.Start", "frame 2",
// "wait.resumed".
using CallLog = std::vector<std::string>;

// A behaviour that writes every lifecycle call it receives into a shared log as "<name>.<call>"
// and then runs the test's `after` action, so a test can act at an exact point of the frame.
class Recorder : public Engine::Behaviour {
  public:
    Recorder(CallLog* log, std::string name) : _log(log), _name(std::move(name)) {}

    const std::string& Name() const { return _name; }
    std::function<void(std::string_view call)> after;

  protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnGUI() override { Note("OnGUI"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override {
        Note(paused ? "OnApplicationPause(true)" : "OnApplicationPause(false)");
    }
    void OnApplicationQuit() override { Note("OnApplicationQuit"); }

  private:
    void Note(std::string_view call) {
        _log->push_back(_name + "." + std::string(call));
        if (after)
            after(call);
    }

    CallLog* _log;
    std::string _name;
};

// A subsystem that marks its steps of the frame in the log, to show where the behaviours'
// calls fall between them.
class StepRecorder final : public Engine::Subsystem {
  public:
    explicit StepRecorder(CallLog* log) : _log(log) {}
    void BeginFrame() override { _log->push_back("begin"); }
    void FixedStep(float) override { _log->push_back("fixed"); }
    void Render() override { _log->push_back("render"); }
    void BeginGUI() override { _log->push_back("gui"); }
    void Overlay() override { _log->push_back("overlay"); }
    void EndFrame() override { _log->push_back("end"); }

  private:
    CallLog* _log;
};

}  // namespace EngineTests
