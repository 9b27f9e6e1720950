#include "platform/engine/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Recorder.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "support/Errors.h"

namespace EngineTests {
namespace {

using Engine::Runtime;
using Engine::ServiceStage;

// Notes its start of each frame and its end in a log the test owns; `onBegin` lets a test act
// from inside the frame's pass.
class Noted : public Engine::Subsystem {
  public:
    void Watch(CallLog* log, std::string name) {
        _log = log;
        _name = std::move(name);
    }
    ~Noted() override { Note("stopped"); }
    void BeginFrame() override {
        Note("begin");
        if (onBegin)
            onBegin();
    }
    std::function<void()> onBegin;

  private:
    void Note(const std::string& what) {
        if (_log)
            _log->push_back(_name + "." + what);
    }
    CallLog* _log = nullptr;
    std::string _name;
};

struct InputLike final : Noted {
    static constexpr ServiceStage kServiceStage = ServiceStage::Input;
};
struct PhysicsLike final : Noted {
    static constexpr ServiceStage kServiceStage = ServiceStage::Physics;
};
struct InterfaceLike final : Noted {
    static constexpr ServiceStage kServiceStage = ServiceStage::UserInterface;
};
// Not made on first use: a run has one only once it is given one.
struct Device final : Noted {};
struct Signals final : Noted {};

// A service of plain state, in no step of the frame.
struct Counter {
    static constexpr ServiceStage kServiceStage = ServiceStage::Loading;
    static inline int made = 0;
    Counter() { ++made; }
    int value = 0;
};

// Calls back when it is stopped.
struct AsksWhenStopped {
    static constexpr ServiceStage kServiceStage = ServiceStage::UserInterface;
    std::function<void()> onStop;
    ~AsksWhenStopped() { onStop(); }
};

std::unique_ptr<Runtime> StartRuntime() {
    return std::make_unique<Runtime>(std::make_unique<Engine::DrivenClock>());
}

TEST(ServiceRegistry, ServicesTakePartByStageWhateverOrderTheyCameInAndStopInReverse) {
    CallLog log;
    Noted recorder;  // a participant owned by the test, with the platform stage
    recorder.Watch(&log, "recorder");
    {
        auto runtime = StartRuntime();
        runtime->Service<InterfaceLike>().Watch(&log, "ui");
        runtime->Service<PhysicsLike>().Watch(&log, "physics");
        runtime->AddSubsystem(&recorder);
        runtime->Service<InputLike>().Watch(&log, "input");
        runtime->RegisterService(std::make_unique<Signals>(), ServiceStage::Platform)
            .Watch(&log, "signals");
        runtime->RegisterService(std::make_unique<Device>(), ServiceStage::Platform)
            .Watch(&log, "device");
        runtime->RunFrame();
        EXPECT_EQ(log, (CallLog{"recorder.begin", "signals.begin", "device.begin", "input.begin",
                                "physics.begin", "ui.begin"}));
        log.clear();
    }
    // The one the test owns is no service of the run: it is not stopped with it.
    EXPECT_EQ(log, (CallLog{"ui.stopped", "physics.stopped", "input.stopped", "device.stopped",
                            "signals.stopped"}));
}

// A service made or a participant removed while a step of the frame passes over the services:
// the pass calls each of the others once, and a newcomer when its place is still ahead.
TEST(ServiceRegistry, AServiceJoiningOrLeavingDuringAPassKeepsThePassWhole) {
    CallLog log;
    Noted leaving;
    leaving.Watch(&log, "leaving");
    auto runtime = StartRuntime();
    runtime->AddSubsystem(&leaving);
    runtime->RegisterService(std::make_unique<Device>(), ServiceStage::Platform)
        .Watch(&log, "device");
    InterfaceLike& ui = runtime->Service<InterfaceLike>();
    ui.Watch(&log, "ui");
    // Input stands before the user interface: made by it, it joins behind the pass.
    ui.onBegin = [&] { runtime->Service<InputLike>().Watch(&log, "input"); };
    // Physics stands after the device: made by it, it joins ahead of the pass.
    runtime->Service<Device>().onBegin = [&] {
        runtime->Service<PhysicsLike>().Watch(&log, "physics");
    };
    leaving.onBegin = [&] { runtime->RemoveSubsystem(&leaving); };

    runtime->RunFrame();
    EXPECT_EQ(log, (CallLog{"leaving.begin", "device.begin", "physics.begin", "ui.begin"}));
    log.clear();
    runtime->RunFrame();
    EXPECT_EQ(log, (CallLog{"device.begin", "input.begin", "physics.begin", "ui.begin"}));
}

TEST(ServiceRegistry, AServiceThatIsNotMadeOnFirstUseMustBeRegisteredFirst) {
    auto runtime = StartRuntime();
    try {
        runtime->Service<Device>();
        FAIL() << "a service that was never registered was handed out";
    } catch (const Engine::InvalidOperationException& error) {
        EXPECT_NE(std::string(error.what()).find("Device is not registered"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(runtime->FindService<Device>(), nullptr);

    Device& device = runtime->RegisterService(std::make_unique<Device>(), ServiceStage::Platform);
    EXPECT_EQ(&runtime->Service<Device>(), &device);
    EXPECT_THROW(runtime->RegisterService(std::make_unique<Device>(), ServiceStage::Platform),
                 Engine::InvalidOperationException);
    EXPECT_EQ(&runtime->Service<Device>(), &device);
}

// Stopping comes after the run's objects are gone; a service that would be made then, by the
// stop of another, would outlive the run.
TEST(ServiceRegistry, NoServiceIsMadeOnceTheRunStopsItsServices) {
    bool refused = false;
    {
        auto runtime = StartRuntime();
        Runtime* run = runtime.get();
        runtime->RegisterService(std::make_unique<Device>(), ServiceStage::Platform);
        runtime->Service<AsksWhenStopped>().onStop = [run, &refused] {
            EXPECT_NE(run->FindService<Device>(), nullptr) << "an earlier stage stopped first";
            try {
                run->Service<Counter>();
            } catch (const Engine::InvalidOperationException&) {
                refused = true;
            }
        };
    }
    EXPECT_TRUE(refused);
}

TEST(ServiceRegistry, ASecondRuntimeInTheProcessGetsServicesOfItsOwn) {
    const int before = Counter::made;
    {
        auto first = StartRuntime();
        first->Service<Counter>().value = 7;
        EXPECT_EQ(&first->Service<Counter>(), &first->Service<Counter>());
        EXPECT_EQ(Counter::made, before + 1);
    }
    CallLog log;
    auto second = StartRuntime();
    EXPECT_EQ(second->FindService<Counter>(), nullptr);
    EXPECT_EQ(second->Service<Counter>().value, 0);
    EXPECT_EQ(Counter::made, before + 2);
    // Made in the second run, it takes part in the second run's frames.
    second->Service<PhysicsLike>().Watch(&log, "physics");
    second->RunFrame();
    EXPECT_EQ(log, (CallLog{"physics.begin"}));
}

}  // namespace
}  // namespace EngineTests
