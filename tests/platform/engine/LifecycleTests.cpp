/*
 * Runs a driven engine frame by frame and compares the shared call log with the exact sequence of
 * lifecycle calls expected. Recorder components append their calls to the log, and the fixture
 * writes "frame N" just before it runs a frame, so whatever a test triggers between frames stands
 * ahead of the next marker. Tests often clear the log after a setup frame, which leaves just the
 * calls under test. Where a test must act in the middle of a frame, it does so through a
 * recorder's `after` action or a coroutine. The parameterized tests repeat one scenario for
 * several triggers or frame lengths.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "FrameTest.h"
#include "TestRoutines.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"

namespace EngineTests {
namespace {

using Engine::LoadSceneMode;
using Engine::Routine;
using Engine::Scene;
using Engine::SceneManager;
using Engine::SceneObject;

class Lifecycle : public FrameTest {};

// The target is a function, not a pointer, because the object does not exist yet when the routine
// starts: its scene is loaded in the coming frame. It is looked up after the wait.
Routine DestroyAtEndOfFrame(CallLog* log, std::function<SceneObject*()> target) {
    co_await Engine::WaitForEndOfFrame();
    log->push_back("eof.resumed");
    // The object's OnDisable and OnDestroy are expected after the subsystem's "end", so
    // destruction asked for here waits until the frame's steps are over.
    Engine::Destroy(target());
}

TEST_F(Lifecycle, AddingToAnActiveObjectAwakesAtOnceAndStartsInTheNextFrame) {
    SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    // No frame has run yet, so both calls must come from AddComponent itself.
    EXPECT_EQ(log, (CallLog{"a.Awake", "a.OnEnable"}));

    Frames(2);
    EXPECT_EQ(log,
              (CallLog{"a.Awake", "a.OnEnable", "frame 1", "a.Start", "a.Update", "a.LateUpdate",
                       "a.OnGUI", "frame 2", "a.Update", "a.LateUpdate", "a.OnGUI"}));
}

TEST_F(Lifecycle, AFrameRunsItsStepsInOrder) {
    StepRecorder steps(&log);
    engine.Runtime().AddSubsystem(&steps);
    // The scene's content is built by this function when the scene loads, which the log places
    // after "begin" in frame 1, not at the LoadScene call.
    SceneManager::RegisterScene("Loaded", [this](Scene scene) {
        scene.CreateObject("s")->AddComponent<Recorder>(&log, "s");
    });
    auto* a = SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    // Two resumes, one in each of the two frames, falling between the last Update and the first
    // LateUpdate.
    a->StartCoroutine(ResumeEachFrame(&log, "next", 2));
    a->StartCoroutine(DestroyAtEndOfFrame(
        &log, [] { return SceneManager::GetSceneByName("Loaded").GetRootObjects().at(0); }));
    // Loaded additively, so "a" stays alive next to the new scene. Clearing the log afterwards
    // drops the Awake and OnEnable of "a".
    SceneManager::LoadScene("Loaded", LoadSceneMode::Additive);
    log.clear();

    // Two fixed steps of 0.02 s fit in each frame of 0.04 s.
    Frames(2, 0.04);
    // Fixed steps come before the Start calls of the same frame. Frame 2 has no Start and no "s"
    // calls, since "s" was destroyed at the end of frame 1.
    EXPECT_EQ(log, (CallLog{
                       "frame 1",      "begin",        "s.Awake",      "s.OnEnable",   "fixed",
                       "fixed",        "a.Start",      "s.Start",      "a.Update",     "s.Update",
                       "next.resumed", "a.LateUpdate", "s.LateUpdate", "render",       "gui",
                       "a.OnGUI",      "s.OnGUI",      "overlay",      "eof.resumed",  "end",
                       "s.OnDisable",  "s.OnDestroy",  "frame 2",      "begin",        "fixed",
                       "fixed",        "a.Update",     "next.resumed", "a.LateUpdate", "render",
                       "gui",          "a.OnGUI",      "overlay",      "end",
                   }));
    // The recorder is a local while the engine belongs to the fixture and outlives it, so it has
    // to be taken out before it goes out of scope.
    engine.Runtime().RemoveSubsystem(&steps);
}

// A component added during one of the frame's calls gets its Start in the next first-frame
// step: in the same pass when it was added by a Start, in the next frame otherwise.
struct AddedDuring {
    // Must be spelled as Recorder passes it to `after`, since the test compares the two.
    const char* call;
    int startFrame;
};

// GoogleTest prints a parameter through this operator. Without it, a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const AddedDuring& c) {
    return out << "added during " << c.call;
}

class LifecycleAddedDuring : public Lifecycle, public ::testing::WithParamInterface<AddedDuring> {};

TEST_P(LifecycleAddedDuring, StartsInTheNextFirstFrameStep) {
    const AddedDuring added = GetParam();
    SceneObject* holder = SceneObject::Create("holder");
    auto* a = SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    a->after = [this, holder, added](std::string_view call) {
        // The GetComponent check keeps this to one addition, as calls such as Update come round
        // again in each of the three frames.
        if (call == added.call && !holder->GetComponent<Recorder>())
            holder->AddComponent<Recorder>(&log, "late");
    };
    Frames(3);

    const std::string during = std::string("a.") + added.call;
    auto at = std::find(log.begin(), log.end(), during);
    ASSERT_NE(at, log.end());
    // The checks below read the two entries after the call, so three must be left, counting the
    // call itself.
    ASSERT_GE(std::distance(at, log.end()), 3);
    EXPECT_EQ(*(at + 1), "late.Awake") << "creation calls run at once";
    EXPECT_EQ(*(at + 2), "late.OnEnable");
    EXPECT_EQ(FrameOf("late.Start"), added.startFrame);
    EXPECT_EQ(FrameOf("late.Update"), added.startFrame) << "its first Update follows its Start";
    auto start = std::find(log.begin(), log.end(), "late.Start");
    EXPECT_LT(start, std::find(log.begin(), log.end(), "late.Update"));
}

// Frame 1 is the first frame for "a". Its Start runs while the first-frame step is still going on,
// so "late" starts in frame 1 too; from Update onwards that step is over, which makes it frame 2.
INSTANTIATE_TEST_SUITE_P(Calls, LifecycleAddedDuring,
                         ::testing::Values(AddedDuring{"Start", 1}, AddedDuring{"Update", 2},
                                           AddedDuring{"LateUpdate", 2}, AddedDuring{"OnGUI", 2}),
                         [](const auto& info) { return std::string(info.param.call); });

TEST_F(Lifecycle, ADisabledBehaviourAwakesButWaitsToBeEnabledForTheRest) {
    SceneObject* object = SceneObject::Create("object");
    auto made = std::make_unique<Recorder>(&log, "d");
    // Switched off before it is added, because an enabled component would get its OnEnable during
    // AddComponent.
    made->SetEnabled(false);
    // Ownership moves to the object, so from here on the component is reached through the returned
    // pointer.
    auto* d = static_cast<Recorder*>(object->AddComponent(std::move(made)));
    EXPECT_EQ(log, (CallLog{"d.Awake"}));
    EXPECT_FALSE(d->IsActiveAndEnabled());

    Frames(2);
    EXPECT_EQ(log, (CallLog{"d.Awake", "frame 1", "frame 2"}));

    log.clear();
    d->SetEnabled(true);
    Frame();
    d->SetEnabled(false);
    Frame();
    d->SetEnabled(true);
    Frame();
    // SetEnabled makes its calls at once, which is why they stand before the frame markers. The
    // second enabling brings OnEnable but no second Start.
    EXPECT_EQ(log, (CallLog{"d.OnEnable", "frame 3", "d.Start", "d.Update", "d.LateUpdate",
                            "d.OnGUI", "d.OnDisable", "frame 4", "d.OnEnable", "frame 5",
                            "d.Update", "d.LateUpdate", "d.OnGUI"}))
        << "Start once, at the first frame after it was first enabled";
}

TEST_F(Lifecycle, AComponentOfAnInactiveObjectAwakesWhenTheObjectIsActivated) {
    SceneObject* object = SceneObject::Create("object");
    object->SetActive(false);
    object->AddComponent<Recorder>(&log, "a");
    Frame();
    // Not even Awake has run, unlike for a disabled component on an active object.
    EXPECT_EQ(log, (CallLog{"frame 1"}));

    object->SetActive(true);
    Frame();
    EXPECT_EQ(log, (CallLog{"frame 1", "a.Awake", "a.OnEnable", "frame 2", "a.Start", "a.Update",
                            "a.LateUpdate", "a.OnGUI"}));
}

// A recorder whose Awake switches off its object or itself, as a component that is not ready
// to run might.
class ShyRecorder final : public Recorder {
  public:
    ShyRecorder(CallLog* log, bool objectToo) : Recorder(log, "shy"), _objectToo(objectToo) {}

  protected:
    void Awake() override {
        // Logs the call first, so "shy.Awake" is in the log before anything is switched off.
        Recorder::Awake();
        if (_objectToo) {
            Owner()->SetActive(false);
        } else {
            SetEnabled(false);
        }
    }

  private:
    bool _objectToo;
};

class LifecycleSwitchedOffInAwake : public Lifecycle, public ::testing::WithParamInterface<bool> {};

TEST_P(LifecycleSwitchedOffInAwake, NoOnEnableFollowsUntilSwitchedOnAgain) {
    const bool objectToo = GetParam();
    SceneObject* object = SceneObject::Create("object");
    auto* shy = object->AddComponent<ShyRecorder>(&log, objectToo);
    Frame();
    EXPECT_EQ(log, (CallLog{"shy.Awake", "frame 1"}));

    // Undoes the same switch that Awake used. Awake must not run a second time here, or it would
    // switch the component off again.
    if (objectToo) {
        object->SetActive(true);
    } else {
        shy->SetEnabled(true);
    }
    Frame();
    EXPECT_EQ(log, (CallLog{"shy.Awake", "frame 1", "shy.OnEnable", "frame 2", "shy.Start",
                            "shy.Update", "shy.LateUpdate", "shy.OnGUI"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, LifecycleSwitchedOffInAwake, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Object" : "Itself"; });

TEST_F(Lifecycle, DeactivatingDisablesTheWholeTreeAndReactivatingDoesNotAwakeAgain) {
    SceneObject* parent = SceneObject::Create("p");
    parent->AddComponent<Recorder>(&log, "p");
    SceneObject* child = SceneObject::Create("c", parent);
    child->AddComponent<Recorder>(&log, "c");
    SceneObject* sleeping = SceneObject::Create("s", child);
    // Inactive before its recorder is added, so "s" has not had its Awake when the parent is
    // switched off and on.
    sleeping->SetActive(false);
    sleeping->AddComponent<Recorder>(&log, "s");
    Frame();
    log.clear();

    parent->SetActive(false);
    // The calls come during SetActive, parent before child. The child's own flag stays set; it is
    // inactive through its parent.
    EXPECT_EQ(log, (CallLog{"p.OnDisable", "c.OnDisable"}));
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    Frame();
    parent->SetActive(true);
    Frame();
    EXPECT_EQ(log, (CallLog{"p.OnDisable", "c.OnDisable", "frame 2", "p.OnEnable", "c.OnEnable",
                            "frame 3", "p.Update", "c.Update", "p.LateUpdate", "c.LateUpdate",
                            "p.OnGUI", "c.OnGUI"}))
        << "no calls while inactive; the object that is inactive itself stays out";

    log.clear();
    // The first time this object is active in the hierarchy, so the Awake held back since
    // AddComponent comes now.
    sleeping->SetActive(true);
    EXPECT_EQ(log, (CallLog{"s.Awake", "s.OnEnable"}));
}

TEST_F(Lifecycle, PauseAndResumeReachTheActiveBehaviours) {
    SceneObject* a = SceneObject::Create("a");
    a->AddComponent<Recorder>(&log, "a");
    SceneObject::Create("b", a)->AddComponent<Recorder>(&log, "b");
    SceneObject* inactive = SceneObject::Create("i");
    inactive->AddComponent<Recorder>(&log, "i");
    // Its recorder has already been awake and enabled by now, so being inactive is what keeps the
    // pause calls from it.
    inactive->SetActive(false);
    Frame();
    log.clear();

    engine.Runtime().SetPaused(true);
    engine.Runtime().SetPaused(true);
    EXPECT_TRUE(engine.Runtime().IsPaused());
    engine.Runtime().SetPaused(false);
    EXPECT_EQ(log, (CallLog{"a.OnApplicationPause(true)", "b.OnApplicationPause(true)",
                            "a.OnApplicationPause(false)", "b.OnApplicationPause(false)"}))
        << "a repeated request changes nothing";
}

enum class QuitBy { Application, Runtime };

std::ostream& operator<<(std::ostream& out, QuitBy by) {
    return out << (by == QuitBy::Application ? "Application::Quit" : "Runtime::Quit");
}

class LifecycleQuit : public Lifecycle, public ::testing::WithParamInterface<QuitBy> {};

TEST_P(LifecycleQuit, QuitCallsRunAtTheEndOfTheFrameThenEverythingIsDestroyed) {
    SceneObject* root = SceneObject::Create("a");
    auto* a = root->AddComponent<Recorder>(&log, "a");
    SceneObject::Create("c", root)->AddComponent<Recorder>(&log, "c");
    SceneObject* kept = SceneObject::Create("k");
    kept->AddComponent<Recorder>(&log, "k");
    SceneManager::KeepAcrossSceneChanges(kept);
    a->after = [this](std::string_view call) {
        // Waits for frame 2, so the quitting frame has no Start calls in it.
        if (call != "Update" || Engine::Time::FrameCount() != 2)
            return;
        if (GetParam() == QuitBy::Application) {
            Engine::Application::Quit();
        } else {
            engine.Runtime().Quit();
        }
    };
    Frame();
    log.clear();

    Frame();
    EXPECT_TRUE(engine.Runtime().HasQuit());
    // Quitting in Update does not cut the frame short: LateUpdate and OnGUI still run. All three
    // get OnApplicationQuit before the first OnDisable. Then "a" and "c" are both disabled before
    // either is destroyed, and the kept object goes last.
    EXPECT_EQ(
        log, (CallLog{"frame 2", "a.Update", "c.Update", "k.Update", "a.LateUpdate", "c.LateUpdate",
                      "k.LateUpdate", "a.OnGUI", "c.OnGUI", "k.OnGUI", "a.OnApplicationQuit",
                      "c.OnApplicationQuit", "k.OnApplicationQuit", "a.OnDisable", "c.OnDisable",
                      "a.OnDestroy", "c.OnDestroy", "k.OnDisable", "k.OnDestroy"}));

    log.clear();
    // Calls the engine directly, because the fixture's Frame() would write its own marker and the
    // log could not be empty.
    engine.Frame();
    EXPECT_TRUE(log.empty()) << "no frame runs after quitting";
}

INSTANTIATE_TEST_SUITE_P(Callers, LifecycleQuit,
                         ::testing::Values(QuitBy::Application, QuitBy::Runtime),
                         [](const auto& info) {
                             return info.param == QuitBy::Application ? "Application" : "Runtime";
                         });

TEST(LifecycleShutdown, EndingTheRuntimeWithoutQuitDestroysEverythingWithoutQuitCalls) {
    // Declared outside the block so that it outlives the engine, whose shutdown still writes to
    // it.
    CallLog log;
    {
        TestSupport::DrivenEngine engine;
        SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
        engine.Frame();
    }
    EXPECT_EQ(log, (CallLog{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate",
                            "a.OnGUI", "a.OnDisable", "a.OnDestroy"}));
}

class FixedCounter final : public Engine::Behaviour {
  public:
    int calls = 0;

  protected:
    void FixedUpdate() override { ++calls; }
};

struct FixedCase {
    std::vector<double> frames;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const FixedCase& c) {
    out << "frames of";
    for (double seconds : c.frames)
        out << " " << seconds;
    return out << " s";
}

class LifecycleFixedSteps : public Lifecycle, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(LifecycleFixedSteps, FixedUpdateRunsOncePerFixedStepOfTimePassed) {
    auto* counter = SceneObject::Create("physics")->AddComponent<FixedCounter>();
    // A frame of no length adds no time, so the counter is started without any fixed step having
    // been due.
    Frame(0);  // its Start
    for (double seconds : GetParam().frames)
        Frame(seconds);
    EXPECT_EQ(counter->calls, GetParam().expected);
}

// With steps of 0.02 s, time left over carries into the next frame. Two frames of 0.05 s run 2
// steps with 0.01 s left, then 3, which makes 5. Two of 0.03 s run 1 and 2. Three of 0.01 s run 0,
// 1 and 0. After a stall of 1 s, the 0.01 s frame adds nothing to the eight, as no time was
// carried over.
INSTANTIATE_TEST_SUITE_P(
    Frames, LifecycleFixedSteps,
    ::testing::Values(FixedCase{{0.1}, 5}, FixedCase{{0.05, 0.05}, 5}, FixedCase{{0.03, 0.03}, 3},
                      FixedCase{{0.01, 0.01, 0.01}, 1},
                      // A long stall runs at most eight steps and drops the rest of its time.
                      FixedCase{{1.0}, 8}, FixedCase{{1.0, 0.01}, 8}));

}  // namespace
}  // namespace EngineTests
