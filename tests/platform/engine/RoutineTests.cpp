/*
 * Checks when coroutines resume, what they can wait for and what ends them. A routine runs up to
 * its first wait inside StartCoroutine; after that the engine's frames resume it, and the tests
 * read the outcome from the shared call log, from handles and from release flags. Such a flag
 * belongs to a local of the routine, so it turns true when the routine's frame is destroyed,
 * whether the routine finished, threw or was stopped. The flags and the log live in the fixture
 * because routines still alive at shutdown touch them then.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <tuple>

#include "FrameTest.h"
#include "TestRoutines.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace EngineTests {
namespace {

using Engine::Behaviour;
using Engine::CompletableOperation;
using Engine::Routine;
using Engine::RoutineHandle;
using Engine::SceneObject;

class Routines : public FrameTest {
  protected:
    // A plain Behaviour writes nothing to the log, so what a test finds there comes from its
    // routines and the frame markers.
    Behaviour* NewOwner(const char* name = "owner") {
        return SceneObject::Create(name)->AddComponent<Behaviour>();
    }
    // Counts exact matches over the whole log, including entries from before the latest step of a
    // test.
    size_t Count(const std::string& entry) const {
        return std::count(log.begin(), log.end(), entry);
    }
};

// Writes through the pointer after the wait, so the caller's variable must outlive the routine.
// Frames are counted from 1, which leaves 0 to mean "not resumed yet".
Routine NoteFrameAfterWait(bool realtime, double seconds, int* resumedFrame) {
    if (realtime) {
        co_await Engine::WaitForSecondsRealtime(seconds);
    } else {
        co_await Engine::WaitForSeconds(seconds);
    }
    *resumedFrame = static_cast<int>(Engine::Time::FrameCount());
}

struct SecondsCase {
    double frameSeconds;
    // Frames run before the routine starts, so that the wait is measured from a clock that is not
    // at zero.
    int framesBeforeStart;
    int expectedFrame;
};

std::ostream& operator<<(std::ostream& out, const SecondsCase& c) {
    return out << "frames of " << c.frameSeconds << " s, started after " << c.framesBeforeStart;
}

class RoutinesWaitForSeconds : public Routines,
                               public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(RoutinesWaitForSeconds, ResumesInTheFirstFrameAtOrAfterTheTime) {
    const SecondsCase c = GetParam();
    Frames(c.framesBeforeStart, c.frameSeconds);
    int resumed = 0;
    NewOwner()->StartCoroutine(NoteFrameAfterWait(false, 1.5, &resumed));
    // Steps up to the frame before the expected one, checking after each that the routine still
    // waits. With frames of 0.4 s these are frames 1 to 3, ending at 1.2 s; frame 4 ends at 1.6 s
    // and must resume it.
    for (int frame = c.framesBeforeStart + 1; frame < c.expectedFrame; ++frame) {
        Frame(c.frameSeconds);
        ASSERT_EQ(resumed, 0) << "resumed early, in frame " << frame;
    }
    Frame(c.frameSeconds);
    EXPECT_EQ(resumed, c.expectedFrame);
}

// A frame that ends exactly on time counts as reaching it: six frames of 0.25 s make 1.5 s, so the
// routine resumes in frame 6. Frames of 0.7 s reach 1.4 s and then 2.1 s, hence frame 3.
INSTANTIATE_TEST_SUITE_P(
    FrameLengths, RoutinesWaitForSeconds,
    ::testing::Values(SecondsCase{0.1, 0, 15}, SecondsCase{0.25, 0, 6}, SecondsCase{0.4, 0, 4},
                      SecondsCase{0.7, 0, 3}, SecondsCase{0.15, 0, 10},
                      // Started at 0.8 s: due at 2.3 s, which the frame ending 2.4 s reaches.
                      SecondsCase{0.4, 2, 6},
                      // Started at 0.7 s: due at 2.2 s, after the frame at 2.1 s.
                      SecondsCase{0.7, 1, 4}));

struct ScaleCase {
    float timeScale;
    bool realtime;
    int expectedFrame;  // 0: not within the frames run
};

std::ostream& operator<<(std::ostream& out, const ScaleCase& c) {
    return out << (c.realtime ? "real time" : "scaled time") << " at scale " << c.timeScale;
}

class RoutinesTimeScale : public Routines, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(RoutinesTimeScale, ScaledWaitsFollowTheScaleAndRealtimeWaitsIgnoreIt) {
    const ScaleCase c = GetParam();
    Engine::Time::SetTimeScale(c.timeScale);
    int resumed = 0;
    NewOwner()->StartCoroutine(NoteFrameAfterWait(c.realtime, 1.5, &resumed));
    // Forty frames are 4 s of real time, enough for the slowest case that ends: at scale 0.5 a
    // frame adds 0.05 s, so 1.5 s takes 30 frames. At scale 2 seven frames give 1.4 s and the
    // eighth 1.6 s. At scale 0 the scaled clock stands still and the routine is never resumed.
    Frames(40, 0.1);
    EXPECT_EQ(resumed, c.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P(Scales, RoutinesTimeScale,
                         ::testing::Values(ScaleCase{1.0f, false, 15}, ScaleCase{0.5f, false, 30},
                                           ScaleCase{2.0f, false, 8}, ScaleCase{0.0f, false, 0},
                                           ScaleCase{0.5f, true, 15}, ScaleCase{2.0f, true, 15},
                                           ScaleCase{0.0f, true, 15}));

TEST_F(Routines, NextFrameResumesInTheNextFrameNotTheSameOne) {
    auto* a = SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    a->after = [this, a](std::string_view call) {
        // Routines waiting for a frame are resumed after the Updates, so one started in an Update
        // still has that step ahead of it in frame 1. It must be passed over there and resumed in
        // frames 2 and 3.
        if (call == "Update" && Engine::Time::FrameCount() == 1)
            a->StartCoroutine(ResumeEachFrame(&log, "r", 2));
    };
    Frames(4);
    EXPECT_EQ(log, (CallLog{"a.Awake",      "a.OnEnable", "frame 1", "a.Start",  "a.Update",
                            "a.LateUpdate", "a.OnGUI",    "frame 2", "a.Update", "r.resumed",
                            "a.LateUpdate", "a.OnGUI",    "frame 3", "a.Update", "r.resumed",
                            "a.LateUpdate", "a.OnGUI",    "frame 4", "a.Update", "a.LateUpdate",
                            "a.OnGUI"}));
}

// The name is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle after the first wait. The log is a pointer and must outlive the routine.
Routine AtEndOfFrame(CallLog* log, std::string name, int times) {
    for (int i = 0; i < times; ++i) {
        co_await Engine::WaitForEndOfFrame();
        log->push_back(name + ".resumed");
    }
}

TEST_F(Routines, WaitForEndOfFrameResumesAfterTheOverlayOfThisFrame) {
    auto* a = SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    a->after = [this, a](std::string_view call) {
        // Started in Update, the routine has the end of frame 1 still ahead, so its first resume
        // falls in that same frame.
        if (call == "Update" && Engine::Time::FrameCount() == 1)
            a->StartCoroutine(AtEndOfFrame(&log, "eof", 2));
    };
    Frames(3);
    EXPECT_EQ(log,
              (CallLog{"a.Awake", "a.OnEnable", "frame 1", "a.Start", "a.Update", "a.LateUpdate",
                       "a.OnGUI", "eof.resumed", "frame 2", "a.Update", "a.LateUpdate", "a.OnGUI",
                       "eof.resumed", "frame 3", "a.Update", "a.LateUpdate", "a.OnGUI"}))
        << "waiting again at the end of a frame waits for the next frame's end";
}

// With `frames` at 0 the loop has no wait, so the routine ends in its first step. The two tests
// below use 2 and 0 to cover both paths.
Routine Inner(CallLog* log, int frames) {
    log->push_back("inner.start");
    for (int i = 0; i < frames; ++i)
        co_await Engine::NextFrame();
    log->push_back("inner.end");
}

Routine Middle(CallLog* log, int frames) {
    log->push_back("middle.start");
    co_await Inner(log, frames);
    log->push_back("middle.end");
}

// The wait after "outer.after" separates what follows directly from the nested end from what needs
// another frame.
Routine Outer(CallLog* log, int frames) {
    log->push_back("outer.start");
    co_await Middle(log, frames);
    log->push_back("outer.after");
    co_await Engine::NextFrame();
    log->push_back("outer.end");
}

TEST_F(Routines, AwaitingANestedRoutineResumesRightAfterItEnds) {
    NewOwner()->StartCoroutine(Outer(&log, 2));
    Frames(3);
    // Inner's second wait ends in frame 2, and both awaiting routines go on in that frame,
    // innermost first. Just Outer's own wait moves "outer.end" to frame 3.
    EXPECT_EQ(log, (CallLog{"outer.start", "middle.start", "inner.start", "frame 1", "frame 2",
                            "inner.end", "middle.end", "outer.after", "frame 3", "outer.end"}));
}

TEST_F(Routines, ANestedRoutineThatEndsInItsFirstStepDoesNotSuspendTheAwaiter) {
    NewOwner()->StartCoroutine(Outer(&log, 0));
    Frame();
    // The whole chain up to "outer.after" runs inside StartCoroutine, before the first frame. A
    // suspended awaiter would have put "middle.end" after the marker.
    EXPECT_EQ(log, (CallLog{"outer.start", "middle.start", "inner.start", "inner.end", "middle.end",
                            "outer.after", "frame 1", "outer.end"}));
}

Routine AwaitHandle(CallLog* log, RoutineHandle handle) {
    log->push_back("waiter.start");
    co_await handle;
    log->push_back("waiter.resumed");
}

TEST_F(Routines, AwaitingAHandleResumesWhenThatRoutineEnds) {
    RoutineHandle x = NewOwner("x")->StartCoroutine(ResumeEachFrame(&log, "x", 2));
    ASSERT_TRUE(x.IsRunning());
    NewOwner("waiter")->StartCoroutine(AwaitHandle(&log, x));
    Frames(3);
    EXPECT_FALSE(x.IsRunning());
    // The routine "x" ends with its second resume in frame 2, and the waiter goes on in that same
    // frame instead of the next.
    EXPECT_EQ(log, (CallLog{"waiter.start", "frame 1", "x.resumed", "frame 2", "x.resumed",
                            "waiter.resumed", "frame 3"}));

    log.clear();
    NewOwner("late")->StartCoroutine(AwaitHandle(&log, x));
    EXPECT_EQ(log, (CallLog{"waiter.start", "waiter.resumed"})) << "an ended routine: no wait";
}

TEST_F(Routines, AwaitingAHandleOfAStoppedRoutineResumesInTheNextFrame) {
    Behaviour* x = NewOwner("x");
    RoutineHandle forever = x->StartCoroutine(ResumeEachFrame(&log, "x", 1000));
    NewOwner("waiter")->StartCoroutine(AwaitHandle(&log, forever));
    Frames(2);
    x->StopCoroutine(forever);
    // The stop happens between frames, and StopCoroutine must not run the waiter itself. The
    // waiter goes on in the next frame, the third.
    EXPECT_EQ(Count("waiter.resumed"), 0u);
    Frames(2);
    EXPECT_EQ(FrameOf("waiter.resumed"), 3);
}

// Holds the operation through a shared pointer of its own, so it stays alive while the routine
// waits, whatever the caller does with its copy.
Routine AwaitOperation(CallLog* log, std::shared_ptr<CompletableOperation> operation) {
    co_await operation;
    log->push_back("operation.resumed");
}

TEST_F(Routines, AwaitingAnOperationResumesInTheFirstFrameAfterItIsDone) {
    auto operation = std::make_shared<CompletableOperation>();
    NewOwner()->StartCoroutine(AwaitOperation(&log, operation));
    Frames(2);
    operation->SetProgress(0.5f);
    Frame();
    EXPECT_EQ(Count("operation.resumed"), 0u) << "progress alone does not resume it";

    // Three frames have run by now, so the first frame after completion is the fourth.
    operation->Complete();
    EXPECT_EQ(Count("operation.resumed"), 0u) << "completion does not resume it outside a frame";
    Frames(2);
    EXPECT_EQ(FrameOf("operation.resumed"), 4);
    EXPECT_EQ(Count("operation.resumed"), 1u);
    // Completing also moves the progress from 0.5 to its end.
    EXPECT_FLOAT_EQ(operation->Progress(), 1.0f);
}

TEST_F(Routines, AwaitingAnOperationThatIsAlreadyDoneDoesNotWait) {
    auto operation = std::make_shared<CompletableOperation>();
    operation->Complete();
    NewOwner()->StartCoroutine(AwaitOperation(&log, operation));
    // No frame has run, so the routine went straight through the wait inside StartCoroutine.
    EXPECT_EQ(log, (CallLog{"operation.resumed"}));
}

Routine ThrowAfter(int frames, bool* released) {
    ReleaseFlag flag{released};
    for (int i = 0; i < frames; ++i)
        co_await Engine::NextFrame();
    // With 0 frames this is thrown while StartCoroutine is still running, with more while a frame
    // resumes the routine.
    throw std::runtime_error("the routine failed after " + std::to_string(frames) + " frames");
}

TEST_F(Routines, AnExceptionIsLoggedAndEndsOnlyThatRoutine) {
    auto* a = SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    // The exception must not come out of StartCoroutine: the caller gets a handle that has already
    // ended. The flag's address stays valid as further names are added, because a std::map does
    // not move its elements.
    RoutineHandle atOnce = a->StartCoroutine(ThrowAfter(0, &released["at once"]));
    EXPECT_FALSE(atOnce.IsRunning());
    EXPECT_TRUE(released["at once"]);
    a->StartCoroutine(ThrowAfter(1, &released["later"]));
    a->StartCoroutine(ResumeEachFrame(&log, "good", 3));
    Frames(3);

    EXPECT_TRUE(released["later"]);
    // Neither the owner nor the routine beside it misses a frame because of the one that threw in
    // frame 1.
    EXPECT_EQ(Count("good.resumed"), 3u);
    EXPECT_EQ(Count("a.Update"), 3u);
    for (const char* text : {"the routine failed after 0 frames", "the routine failed after 1"}) {
        auto line = std::find_if(lines.Lines().begin(), lines.Lines().end(), [&](const auto& l) {
            return l.message.find(text) != std::string::npos;
        });
        ASSERT_NE(line, lines.Lines().end()) << text << "\n" << lines.All();
        EXPECT_EQ(line->type, Engine::LogType::Exception);
    }
}

// Has no end of its own, so its release flag can turn true just by the routine being ended from
// outside.
Routine HoldForever(CallLog* log, std::string name, bool* released) {
    ReleaseFlag flag{released};
    for (;;) {
        co_await Engine::NextFrame();
        log->push_back(name + ".tick");
    }
}

// Ways to end or switch off a routine's owner. Disabling the component alone is the one that
// leaves the routine running.
enum class Ending {
    DestroyComponent,
    DestroyObject,
    DestroyParent,
    DeactivateObject,
    DeactivateParent,
    DeactivateWhileDisabled,
    DisableOnly,
};

struct EndingCase {
    const char* name;
    Ending ending;
    bool ends;
};

std::ostream& operator<<(std::ostream& out, const EndingCase& c) {
    return out << c.name;
}

class RoutinesOwnerEnds : public Routines, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(RoutinesOwnerEnds, TheRoutineEndsAndReleasesWhatItHolds) {
    SceneObject* parent = SceneObject::Create("parent");
    SceneObject* object = SceneObject::Create("object", parent);
    Behaviour* owner = object->AddComponent<Behaviour>();
    Engine::Ref<SceneObject> objectRef(object);
    // Turns false once the component is destroyed, which tells the end of the test whether the raw
    // pointers may still be used.
    Engine::Ref<Behaviour> ownerRef(owner);
    owner->StartCoroutine(HoldForever(&log, "r", &released["r"]));
    Frame();
    ASSERT_EQ(Count("r.tick"), 1u);

    switch (GetParam().ending) {
        case Ending::DestroyComponent:
            Engine::Destroy(owner);
            break;
        case Ending::DestroyObject:
            Engine::Destroy(object);
            break;
        case Ending::DestroyParent:
            Engine::Destroy(parent);
            break;
        case Ending::DeactivateObject:
            object->SetActive(false);
            break;
        case Ending::DeactivateParent:
            parent->SetActive(false);
            break;
        case Ending::DeactivateWhileDisabled:
            owner->SetEnabled(false);
            object->SetActive(false);
            break;
        case Ending::DisableOnly:
            owner->SetEnabled(false);
            break;
    }
    // Destruction takes effect with a frame, so the flag is checked after one. The ticks are
    // counted from here as well, since a tick during this frame would not show that the routine
    // had survived it.
    Frame();
    EXPECT_EQ(released["r"], GetParam().ends);
    const size_t ticks = Count("r.tick");
    Frames(3);
    EXPECT_EQ(Count("r.tick"), GetParam().ends ? ticks : ticks + 3);

    // Where the owner is still there, bringing it back does not bring an ended routine back.
    if (ownerRef) {
        // Switches on all three levels, whichever of them the case switched off; setting one that
        // is already on changes nothing here.
        parent->SetActive(true);
        object->SetActive(true);
        owner->SetEnabled(true);
        const size_t before = Count("r.tick");
        Frames(2);
        // A routine that ended stays ended, while one that was merely running under a disabled
        // owner goes on ticking once a frame.
        EXPECT_EQ(Count("r.tick"), GetParam().ends ? before : before + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RoutinesOwnerEnds,
    ::testing::Values(EndingCase{"DestroyComponent", Ending::DestroyComponent, true},
                      EndingCase{"DestroyObject", Ending::DestroyObject, true},
                      EndingCase{"DestroyParent", Ending::DestroyParent, true},
                      EndingCase{"DeactivateObject", Ending::DeactivateObject, true},
                      EndingCase{"DeactivateParent", Ending::DeactivateParent, true},
                      EndingCase{"DeactivateWhileDisabled", Ending::DeactivateWhileDisabled, true},
                      EndingCase{"DisableOnly", Ending::DisableOnly, false}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Wait { Frame, Seconds, RealSeconds, EndOfFrame, Operation, Nested, Handle };

std::ostream& operator<<(std::ostream& out, Wait wait) {
    // Indexed by the enumerator's value, so the names must stay in the order of Wait.
    const char* names[] = {
        "a frame",      "seconds",          "real seconds", "the end of the frame",
        "an operation", "a nested routine", "a handle"};
    return out << "waiting for " << names[static_cast<int>(wait)];
}

// Never ends by itself, so the routine that awaits it stays suspended until its owner goes.
Routine HoldAndNest(bool* released) {
    ReleaseFlag flag{released};
    for (;;)
        co_await Engine::NextFrame();
}

// Waits for one kind of thing for ever, noting each resume.
Routine WaitForEver(Wait wait, CallLog* log, bool* released, bool* nestedReleased,
                    std::shared_ptr<CompletableOperation> operation, RoutineHandle other) {
    ReleaseFlag flag{released};
    for (;;) {
        switch (wait) {
            case Wait::Frame:
                co_await Engine::NextFrame();
                break;
            case Wait::Seconds:
                // Shorter than the test's frame of 0.1 s, so this wait is over in the next frame.
                co_await Engine::WaitForSeconds(0.05);
                break;
            case Wait::RealSeconds:
                co_await Engine::WaitForSecondsRealtime(0.05);
                break;
            case Wait::EndOfFrame:
                co_await Engine::WaitForEndOfFrame();
                break;
            case Wait::Operation:
                co_await operation;
                // Awaiting a finished operation does not suspend. Without this second wait the
                // loop would spin for ever within one step once the operation is done.
                co_await Engine::NextFrame();
                break;
            case Wait::Nested:
                co_await HoldAndNest(nestedReleased);
                break;
            case Wait::Handle:
                // Relies on the other routine still running: awaiting one that has ended does not
                // suspend, and this branch has no other wait to leave the loop's step.
                co_await other;
                break;
        }
        log->push_back("resumed");
    }
}

enum class Stop { Deactivate, Destroy };

std::ostream& operator<<(std::ostream& out, Stop stop) {
    return out << (stop == Stop::Deactivate ? "deactivated" : "destroyed");
}

class RoutinesWhileWaiting : public Routines,
                             public ::testing::WithParamInterface<std::tuple<Wait, Stop>> {};

TEST_P(RoutinesWhileWaiting, EndingTheOwnerEndsTheRoutineWhateverItWaitsFor) {
    const auto [wait, stop] = GetParam();
    SceneObject* object = SceneObject::Create("object");
    Behaviour* owner = object->AddComponent<Behaviour>();
    // Lives on its own object, so ending the waiter's owner must leave its routine alone. That
    // routine is also what the handle case waits for.
    Behaviour* bystander = NewOwner("bystander");
    auto operation = std::make_shared<CompletableOperation>();
    RoutineHandle other =
        bystander->StartCoroutine(HoldForever(&log, "bystander", &released["bystander"]));
    owner->StartCoroutine(
        WaitForEver(wait, &log, &released["waiter"], &released["nested"], operation, other));
    Frame();

    if (stop == Stop::Deactivate) {
        object->SetActive(false);
        // Checked before the next frame for deactivation alone. A destroyed owner may keep its
        // routine until the frame below has run.
        EXPECT_TRUE(released["waiter"]) << "deactivating ends the routine at once";
    } else {
        Engine::Destroy(object);
    }
    Frame();
    EXPECT_TRUE(released["waiter"]);
    if (wait == Wait::Nested) {
        EXPECT_TRUE(released["nested"]) << "the nested routine ends too";
    }
    const size_t resumes = Count("resumed");
    // Completes what the operation case was waiting for. A waiter still registered with it would
    // resume in the next frames and raise the count.
    operation->Complete();
    Frames(3);
    EXPECT_EQ(Count("resumed"), resumes);
    EXPECT_FALSE(released["bystander"]) << "another owner's routine goes on";
    EXPECT_TRUE(other.IsRunning());
}

// Seven kinds of wait times two ways to end the owner, 14 tests in all.
INSTANTIATE_TEST_SUITE_P(Waits, RoutinesWhileWaiting,
                         ::testing::Combine(::testing::Values(Wait::Frame, Wait::Seconds,
                                                              Wait::RealSeconds, Wait::EndOfFrame,
                                                              Wait::Operation, Wait::Nested,
                                                              Wait::Handle),
                                            ::testing::Values(Stop::Deactivate, Stop::Destroy)));

TEST_F(Routines, StopCoroutineEndsOneRoutineAtOnce) {
    Behaviour* owner = NewOwner();
    RoutineHandle stopped =
        owner->StartCoroutine(HoldForever(&log, "stopped", &released["stopped"]));
    owner->StartCoroutine(ResumeEachFrame(&log, "other", 3));
    Frame();
    owner->StopCoroutine(stopped);
    // Checked without running a frame in between: the stop itself must destroy the routine's frame
    // and what it holds.
    EXPECT_TRUE(released["stopped"]);
    EXPECT_FALSE(stopped.IsRunning());

    // A handle of an ended routine stops nothing, not even the routine that took over its place.
    RoutineHandle newer = owner->StartCoroutine(HoldForever(&log, "newer", &released["newer"]));
    // The rest of this test means nothing unless both handles share an index. With equal indexes,
    // the old handle has to be told from the new one by something else in it.
    ASSERT_EQ(newer.Id().index, stopped.Id().index) << "the test wants the place reused";
    owner->StopCoroutine(stopped);
    EXPECT_TRUE(newer.IsRunning());
    EXPECT_FALSE(released["newer"]);

    Frames(2);
    EXPECT_EQ(Count("stopped.tick"), 1u);
    // Started after frame 1, so it ticks in frames 2 and 3, while "other" has all three of its
    // resumes.
    EXPECT_EQ(Count("newer.tick"), 2u);
    EXPECT_EQ(Count("other.resumed"), 3u);
}

TEST_F(Routines, StopAllCoroutinesEndsEveryRoutineOfThatOwnerOnly) {
    Behaviour* owner = NewOwner("owner");
    Behaviour* other = NewOwner("other");
    owner->StartCoroutine(HoldForever(&log, "first", &released["first"]));
    // Three routines deep in nested waits when the stop comes. The missing "outer.after" shows
    // that ending the inner ones did not resume the outer one.
    owner->StartCoroutine(Outer(&log, 100));
    owner->StartCoroutine(HoldForever(&log, "second", &released["second"]));
    RoutineHandle kept = other->StartCoroutine(HoldForever(&log, "kept", &released["kept"]));
    Frame();
    owner->StopAllCoroutines();
    EXPECT_TRUE(released["first"]);
    EXPECT_TRUE(released["second"]);
    EXPECT_FALSE(released["kept"]);
    EXPECT_TRUE(kept.IsRunning());
    Frames(2);
    EXPECT_EQ(Count("first.tick"), 1u);
    EXPECT_EQ(Count("second.tick"), 1u);
    // One tick before the stop and two after it.
    EXPECT_EQ(Count("kept.tick"), 3u);
    EXPECT_EQ(Count("outer.after"), 0u);
}

class SelfStopper final : public Behaviour {
  public:
    // Filled in by the test after StartCoroutine returns, so the routine may read it no sooner
    // than after its first wait.
    RoutineHandle self;
    bool all = false;
};

Routine StopMyself(SelfStopper* owner, CallLog* log, bool* released) {
    ReleaseFlag flag{released};
    // This wait lets the test store the handle first. Without it the routine would read an empty
    // handle inside StartCoroutine.
    co_await Engine::NextFrame();
    if (owner->all) {
        owner->StopAllCoroutines();
    } else {
        owner->StopCoroutine(owner->self);
    }
    // A routine that stops itself is still executing, so its frame cannot be destroyed under it.
    // It runs on to the next wait and is ended there, and "never" is not logged.
    log->push_back("after the stop");
    co_await Engine::NextFrame();
    log->push_back("never");
}

class RoutinesStopThemselves : public Routines, public ::testing::WithParamInterface<bool> {};

TEST_P(RoutinesStopThemselves, TheRoutineRunsToItsNextWaitAndEndsThere) {
    auto* owner = SceneObject::Create("owner")->AddComponent<SelfStopper>();
    owner->all = GetParam();
    owner->self = owner->StartCoroutine(StopMyself(owner, &log, &released["self"]));
    Frame();
    // Released within the same frame as the stop, not at the next resume.
    EXPECT_TRUE(released["self"]);
    EXPECT_FALSE(owner->self.IsRunning());
    Frames(2);
    EXPECT_EQ(log, (CallLog{"frame 1", "after the stop", "frame 2", "frame 3"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, RoutinesStopThemselves, ::testing::Bool(), [](const auto& info) {
    return info.param ? "StopAllCoroutines" : "StopCoroutine";
});

// The token is a parameter, so it lives in the coroutine's frame, and its use count tells whether
// that frame still exists. The body has no need to read it.
Routine HoldToken([[maybe_unused]] std::shared_ptr<int> token) {
    for (;;)
        co_await Engine::NextFrame();
}

TEST_F(Routines, ARoutineIsRefusedOnAnInactiveOrDestroyedOwnerAndReleasedAtOnce) {
    auto token = std::make_shared<int>(0);
    SceneObject* inactive = SceneObject::Create("Sleeper");
    Behaviour* sleeping = inactive->AddComponent<Behaviour>();
    inactive->SetActive(false);
    Behaviour* doomed = NewOwner("doomed");
    // No frame runs before the pointer is used below, so the component is marked for destruction
    // but has not been taken away yet.
    Engine::Destroy(doomed);

    for (Behaviour* owner : {sleeping, doomed}) {
        RoutineHandle handle = owner->StartCoroutine(HoldToken(token));
        EXPECT_FALSE(handle.IsRunning());
        // The test's own copy is the one that remains. A count of 2 would mean that the refused
        // routine's frame was still holding the token.
        EXPECT_EQ(token.use_count(), 1) << "the refused routine's frame is gone";
    }
    // The refusal is logged with the name of the owner's object, which lets a reader of the log
    // find it.
    EXPECT_TRUE(lines.Contains("'Sleeper' is inactive or destroyed")) << lines.All();
}

}  // namespace
}  // namespace EngineTests
