/*
 * Checks when Engine::Destroy takes effect and which calls the destroyed components receive.
 * Recorder components write each of their calls into a shared log, and the tests compare that log,
 * or its tail, with the expected order. A request only marks its target; the objects are released
 * at the end of the frame, so a test asks, runs a frame and then looks. Ref handles are used to
 * see whether something still exists, because they turn empty when their target goes while a raw
 * pointer would dangle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "FrameTest.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"

namespace EngineTests {
namespace {

using Engine::Ref;
using Engine::SceneManager;
using Engine::SceneObject;

class Destruction : public FrameTest {
  protected:
    // Counts entries equal to the whole text, so "d.OnDestroy" does not match an entry of another
    // recorder.
    size_t Count(const std::string& entry) const {
        return std::count(log.begin(), log.end(), entry);
    }
};

// Packs five facts about a doomed object and its child into one log entry, so that a single
// comparison covers them all. Before any request it gives "doomed=there child=there listed=yes
// childOfDoomed=yes marked=no".
std::string Presence(const Ref<SceneObject>& doomed, const Ref<SceneObject>& child) {
    std::vector<SceneObject*> roots = SceneManager::GetActiveScene().GetRootObjects();
    bool listed = std::find(roots.begin(), roots.end(), doomed.Get()) != roots.end();
    // The handles are tested before they are followed, so the text can also be built once the
    // doomed object is gone.
    return std::string("doomed=") + (doomed ? "there" : "gone") +
           " child=" + (child ? "there" : "gone") + " listed=" + (listed ? "yes" : "no") +
           " childOfDoomed=" +
           (doomed && doomed->ChildCount() == 1 && doomed->Child(0) == child.Get() ? "yes" : "no") +
           " marked=" + (doomed && doomed->IsDestroyed() && child->IsDestroyed() ? "yes" : "no");
}

// Frame 1 gets everything started, and the hook on "a" acts in frame 2. It asks for the
// destruction in Update and notes the state in LateUpdate and OnGUI, which is why the same entry
// is expected twice.
TEST_F(Destruction, DestroyTakesEffectAtTheEndOfTheFrame) {
    SceneObject* doomed = SceneObject::Create("doomed");
    auto* d = doomed->AddComponent<Recorder>(&log, "d");
    SceneObject* child = SceneObject::Create("child", doomed);
    child->AddComponent<Recorder>(&log, "c");
    auto* a = SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    const Ref<SceneObject> doomedRef(doomed);
    const Ref<SceneObject> childRef(child);
    const Ref<Recorder> dRef(d);
    Frame();
    // The hook holds handles rather than pointers, because it runs again in frame 3, after both
    // objects have been released.
    a->after = [this, doomedRef, childRef](std::string_view call) {
        if (Engine::Time::FrameCount() != 2)
            return;
        if (call == "Update")
            Engine::Destroy(doomedRef.Get());
        if (call == "LateUpdate" || call == "OnGUI")
            log.push_back(Presence(doomedRef, childRef));
    };
    log.clear();

    Frame();
    EXPECT_EQ(Count("doomed=there child=there listed=yes childOfDoomed=yes marked=yes"), 2u)
        << "still there after the request, through the rest of the frame";
    EXPECT_FALSE(doomedRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(dRef);
    EXPECT_EQ(SceneManager::GetActiveScene().RootCount(), 1u);
    // The last four entries show the order inside a destroyed tree: parent before child, and every
    // OnDisable before the first OnDestroy.
    const std::vector<std::string> tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (CallLog{"d.OnDisable", "c.OnDisable", "d.OnDestroy", "c.OnDestroy"}));
    EXPECT_GT(std::find(log.begin(), log.end(), "d.OnDisable"),
              std::find(log.begin(), log.end(), "a.OnGUI"))
        << "after the frame's last calls";

    // One more frame shows that nothing of the destroyed tree is still being called.
    log.clear();
    Frame();
    EXPECT_EQ(log, (CallLog{"frame 3", "a.Update", "a.LateUpdate", "a.OnGUI"}));
}

// The request is made between two frames. The component is hidden from GetComponent at once, but
// its memory and its OnDestroy wait until the next frame ends.
TEST_F(Destruction, DestroyingAComponentLeavesItsObjectAndTheOtherComponents) {
    SceneObject* object = SceneObject::Create("object");
    auto* doomed = object->AddComponent<Recorder>(&log, "doomed");
    auto* other = object->AddComponent<Recorder>(&log, "other");
    const Ref<Recorder> doomedRef(doomed);
    const Ref<SceneObject> objectRef(object);
    Frame();
    log.clear();

    Engine::Destroy(doomed);
    EXPECT_TRUE(doomedRef) << "released only at the end of the frame";
    EXPECT_EQ(object->GetComponent<Recorder>(), other)
        << "a component marked for destruction is not found";
    Frame();
    EXPECT_FALSE(doomedRef);
    ASSERT_TRUE(objectRef);
    // The raw pointer to the doomed component is not used after the frame; only the handle may
    // still be asked.
    EXPECT_EQ(object->GetComponents<Recorder>(), std::vector<Recorder*>{other});
    EXPECT_EQ(object->Components().size(), 2u) << "its transform and the other one";
    EXPECT_EQ(Count("doomed.OnDestroy"), 1u);
    EXPECT_EQ(Count("other.OnDisable"), 0u);
    EXPECT_EQ(log.back(), "doomed.OnDestroy");
}

// The request is refused with a log line, and the transform stays the first entry in the object's
// component list.
TEST_F(Destruction, ATransformIsNotDestroyedApartFromItsObject) {
    SceneObject* object = SceneObject::Create("object");
    Engine::Destroy(&object->GetTransform());
    Frame();
    EXPECT_EQ(&object->GetTransform(), object->Components().at(0).get());
    EXPECT_FALSE(object->GetTransform().IsDestroyed());
    EXPECT_TRUE(lines.Contains("A transform cannot be destroyed apart from its object."));
}

// What one request aims at; Nothing stands for a request with a null pointer.
enum class Target { Parent, Child, ParentComponent, ChildComponent, Nothing };

// The requests are made in the order listed. The expected numbers also serve for OnDisable, which
// must come as often as OnDestroy.
struct RepeatCase {
    const char* name;
    std::vector<Target> requests;
    size_t parentDestroyed;  // OnDestroy calls expected on the parent's recorder
    size_t childDestroyed;
};

std::ostream& operator<<(std::ostream& out, const RepeatCase& c) {
    return out << c.name;
}

// Adds the parameter to the frame fixture, so these cases have the same log and frames as the
// plain tests.
class DestructionRepeated : public Destruction, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(DestructionRepeated, EveryComponentIsDestroyedOnceHoweverOftenItWasAskedFor) {
    SceneObject* parent = SceneObject::Create("parent");
    auto* p = parent->AddComponent<Recorder>(&log, "p");
    SceneObject* child = SceneObject::Create("child", parent);
    auto* c = child->AddComponent<Recorder>(&log, "c");
    Frame();
    // All requests are made before the next frame runs, so they overlap while their targets are
    // marked but still exist. That keeps the raw pointers valid throughout the loop.
    for (Target target : GetParam().requests) {
        switch (target) {
            case Target::Parent:
                Engine::Destroy(parent);
                break;
            case Target::Child:
                Engine::Destroy(child);
                break;
            case Target::ParentComponent:
                Engine::Destroy(p);
                break;
            case Target::ChildComponent:
                Engine::Destroy(c);
                break;
            case Target::Nothing:
                // The casts choose the overload, as a bare nullptr would not say whether an object
                // or a component is meant.
                Engine::Destroy(static_cast<SceneObject*>(nullptr));
                Engine::Destroy(static_cast<Engine::Component*>(nullptr));
                break;
        }
    }
    // The second frame would expose a request that was left over and carried out again.
    Frames(2);
    EXPECT_EQ(Count("p.OnDestroy"), GetParam().parentDestroyed);
    EXPECT_EQ(Count("p.OnDisable"), GetParam().parentDestroyed);
    EXPECT_EQ(Count("c.OnDestroy"), GetParam().childDestroyed);
    EXPECT_EQ(Count("c.OnDisable"), GetParam().childDestroyed);
    const auto& requests = GetParam().requests;
    // The child is never a root, so the count depends on the parent alone: 0 when it was
    // destroyed, otherwise 1.
    const bool parentGone =
        std::find(requests.begin(), requests.end(), Target::Parent) != requests.end();
    EXPECT_EQ(SceneManager::GetActiveScene().RootCount(), parentGone ? 0u : 1u);
}

// Destroying the parent takes the child along, hence 1 and 1 in each case that names Parent.
// "ComponentTwice" touches only the child's recorder, giving 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Requests, DestructionRepeated,
    ::testing::Values(
        RepeatCase{"ObjectTwice", {Target::Parent, Target::Parent}, 1, 1},
        RepeatCase{"ComponentTwice", {Target::ChildComponent, Target::ChildComponent}, 0, 1},
        RepeatCase{"ParentThenChild", {Target::Parent, Target::Child}, 1, 1},
        RepeatCase{"ChildThenParent", {Target::Child, Target::Parent}, 1, 1},
        RepeatCase{"ComponentThenItsObject", {Target::ParentComponent, Target::Parent}, 1, 1},
        RepeatCase{"ObjectThenItsComponent", {Target::Parent, Target::ParentComponent}, 1, 1},
        RepeatCase{"ChildComponentThenParent", {Target::ChildComponent, Target::Parent}, 1, 1},
        RepeatCase{"Null", {Target::Nothing}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second object is asked for while the first is already being torn down. Its calls must still
// follow in that same frame, after those of the first, and not wait for another.
TEST_F(Destruction, DestroyingDuringOnDestroyIsCarriedOutInTheSameFrame) {
    SceneObject* first = SceneObject::Create("first");
    auto* a = first->AddComponent<Recorder>(&log, "a");
    SceneObject* second = SceneObject::Create("second");
    second->AddComponent<Recorder>(&log, "b");
    const Ref<SceneObject> firstRef(first);
    const Ref<SceneObject> secondRef(second);
    // The hook runs within the component's own OnDestroy, so asking for its own object again must
    // not start a second round.
    a->after = [firstRef, secondRef](std::string_view call) {
        if (call != "OnDestroy")
            return;
        Engine::Destroy(secondRef.Get());
        Engine::Destroy(firstRef.Get());  // itself again: harmless
    };
    Frame();
    log.clear();

    Engine::Destroy(first);
    Frame();
    EXPECT_FALSE(firstRef);
    EXPECT_FALSE(secondRef);
    const std::vector<std::string> tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (CallLog{"a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy"}));
    EXPECT_EQ(Count("a.OnDestroy"), 1u);
}

// Awake and OnEnable run inside AddComponent, which is why they appear straight after "a.Update".
// The request comes before the component's Start is due, so neither Start nor Update follows, yet
// it still gets OnDisable and OnDestroy when the frame ends.
TEST_F(Destruction, AComponentDestroyedInTheFrameItWasAddedNeverStarts) {
    SceneObject* holder = SceneObject::Create("holder");
    auto* a = SceneObject::Create("a")->AddComponent<Recorder>(&log, "a");
    a->after = [this, holder](std::string_view call) {
        if (call == "Update" && Engine::Time::FrameCount() == 1)
            Engine::Destroy(holder->AddComponent<Recorder>(&log, "brief"));
    };
    Frames(2);
    EXPECT_EQ(log,
              (CallLog{"a.Awake", "a.OnEnable", "frame 1", "a.Start", "a.Update", "brief.Awake",
                       "brief.OnEnable", "a.LateUpdate", "a.OnGUI", "brief.OnDisable",
                       "brief.OnDestroy", "frame 2", "a.Update", "a.LateUpdate", "a.OnGUI"}));
    EXPECT_EQ(holder->Components().size(), 1u) << "only its transform is left";
}

TEST_F(Destruction, AComponentThatNeverAwokeGetsNoDestroyCall) {
    SceneObject* object = SceneObject::Create("sleeper");
    // The object is made inactive before the component is added; on an active object Awake would
    // run during AddComponent.
    object->SetActive(false);
    object->AddComponent<Recorder>(&log, "s");
    const Ref<SceneObject> ref(object);
    Engine::Destroy(object);
    Frame();
    EXPECT_FALSE(ref);
    // Without an Awake there is neither OnDisable nor OnDestroy, so the frame's own entry is all
    // that is logged.
    EXPECT_EQ(log, (CallLog{"frame 1"}));
}

// Handles of different types to one target compare equal and empty together, since they follow the
// target and not each other.
TEST_F(Destruction, ARefReadsTheSameTargetThroughItsBaseAndEmptiesWithIt) {
    SceneObject* object = SceneObject::Create("object");
    auto* recorder = object->AddComponent<Recorder>(&log, "r");
    const Ref<Recorder> exact(recorder);
    const Ref<Engine::Behaviour> base(exact);
    const Ref<Engine::Component> other(&object->GetTransform());
    EXPECT_EQ(base.Get(), recorder);
    EXPECT_TRUE(base == recorder);
    EXPECT_FALSE(other == Ref<Engine::Component>(base));
    Ref<Recorder> reset = exact;
    reset.Reset();
    EXPECT_FALSE(reset);
    EXPECT_TRUE(exact) << "resetting a copy leaves the others";

    // Destroying the object also releases its recorder and its transform, so all three handles
    // turn empty.
    Engine::Destroy(object);
    Frame();
    EXPECT_FALSE(exact);
    EXPECT_FALSE(base);
    EXPECT_FALSE(other);
    // An empty handle gives null here instead of throwing, so code has to test it before following
    // it.
    EXPECT_EQ(base.operator->(), nullptr);
    EXPECT_TRUE(Ref<Engine::Behaviour>(exact) == base) << "two empty handles are equal";
}

}  // namespace
}  // namespace EngineTests
