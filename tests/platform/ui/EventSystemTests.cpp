/*
 * Checks which objects the event system finds under a point, and which handlers then hear down,
 * drag, up and click. The fixture sets up an event system and a canvas with two separate boxes;
 * recorders attached to objects append what they hear to one shared log. Input tests inject
 * touches or mouse input and compare the whole log with an expected list, so a missing, extra or
 * misordered event fails the test. Raycast tests skip the input and ask the current event system
 * directly for the hits at a point, front to back.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiFixture.h"

namespace UiTests {
namespace {

using namespace Engine;

std::vector<std::string> NamesOf(const std::vector<RaycastResult>& results) {
    std::vector<std::string> names;
    for (const RaycastResult& result : results)
        names.push_back(result.sceneObject->Name());
    return names;
}

// Needs an enabled event system, since the current one is dereferenced. The list starts with a
// blank entry, so a raycast that appended instead of replacing would be noticed.
std::vector<std::string> HitsAt(Vector2 point) {
    PointerEventData data;
    data.position = point;
    std::vector<RaycastResult> results{RaycastResult{}};  // cleared first
    EventSystem::Current()->RaycastAll(data, results);
    return NamesOf(results);
}

// Runs the test's action from its per-frame call.
class Probe : public Behaviour {
  public:
    // Must be set before the probe's first update: calling an empty std::function throws.
    std::function<void()> update;

  protected:
    void Update() override { update(); }
};

// A spans x 100 to 200 and B x 300 to 400, both y 100 to 200, so a point such as (350,150) is on B
// and clear of A.
class EventTest : public UiTest {
  protected:
    void SetUp() override {
        system = AddEventSystem();
        canvas = AddCanvas()->Owner();
        a = AddBox(canvas, "A", {100, 100, 100, 100});
        b = AddBox(canvas, "B", {300, 100, 100, 100});
    }
    // The object's name becomes the prefix of its log entries, as in "A.down#1(150,150)": name,
    // event, finger and position.
    PointerRecorder* Record(SceneObject* object) {
        return object->AddComponent<PointerRecorder>(&events, object->Name());
    }

    EventSystem* system = nullptr;
    SceneObject* canvas = nullptr;
    SceneObject* a = nullptr;
    SceneObject* b = nullptr;
};

// Boxes are placed relative to their parent, so the child and grandchild both cover (110,110) to
// (130,130) and contain (115,115). Front ends at 150, which leaves it out at (160,160), where the
// later sibling starting at 150 lies over A.
TEST_F(EventTest, RaycastsFindTheFrontMostGraphicFirst) {
    SceneObject* child = AddBox(a, "A child", {10, 10, 20, 20});
    AddBox(child, "A grandchild", {0, 0, 20, 20});
    SceneObject* front = AddCanvas(10, "Front canvas")->Owner();
    AddBox(front, "Front", {0, 0, 150, 150});
    SceneObject* back = AddCanvas(-10, "Back canvas")->Owner();
    AddBox(back, "Back", {0, 0, 800, 600});
    AddBox(canvas, "Overlapping A", {150, 150, 100, 100});

    EXPECT_EQ(HitsAt({115, 115}),
              (std::vector<std::string>{"Front", "A grandchild", "A child", "A", "Back"}));
    EXPECT_EQ(HitsAt({160, 160}), (std::vector<std::string>{"Overlapping A", "A", "Back"}));
    EXPECT_EQ(HitsAt({500, 500}), (std::vector<std::string>{"Back"}));

    // A canvas of the same sorting order drawn later is in front.
    SceneObject* level = AddCanvas(0, "Level canvas")->Owner();
    AddBox(level, "Level", {150, 150, 20, 20});
    EXPECT_EQ(HitsAt({160, 160}),
              (std::vector<std::string>{"Level", "Overlapping A", "A", "Back"}));
}

TEST_F(EventTest, RaycastsSkipWhatIsNoTargetSwitchedOffOrHasNoRaycaster) {
    AddBox(a, "Not a target", {0, 0, 100, 100})->GetComponent<Image>()->SetRaycastTarget(false);
    AddBox(a, "Switched off", {0, 0, 100, 100})->GetComponent<Image>()->SetEnabled(false);
    AddBox(a, "Inactive", {0, 0, 100, 100})->SetActive(false);
    EXPECT_EQ(HitsAt({150, 150}), (std::vector<std::string>{"A"}));

    canvas->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    EXPECT_EQ(HitsAt({150, 150}), (std::vector<std::string>{}));
    // The raycaster goes back on before the canvas goes off, so the second empty result is due to
    // the canvas alone.
    canvas->GetComponent<GraphicRaycaster>()->SetEnabled(true);
    canvas->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(HitsAt({150, 150}), (std::vector<std::string>{}));
}

// The cover is a later sibling and so lies in front of A. It has a recorder too, so any event it
// took would appear in the log.
TEST_F(EventTest, ATapThroughANonTargetReachesWhatLiesBehind) {
    Record(a);
    SceneObject* cover = AddBox(canvas, "Cover", {0, 0, 800, 600});
    cover->GetComponent<Image>()->SetRaycastTarget(false);
    Record(cover);
    Tap({150, 150});
    EXPECT_EQ(events, (EventLog{"A.down#1(150,150)", "A.up#1(150,150)", "A.click#1(150,150)"}));
}

TEST_F(EventTest, WithoutAnEventSystemNoHandlerHearsAnything) {
    Record(a);
    system->SetEnabled(false);
    EXPECT_EQ(EventSystem::Current(), nullptr);
    Tap({150, 150});
    EXPECT_TRUE(events.empty());

    system->SetEnabled(true);
    Tap({150, 150});
    EXPECT_EQ(events, (EventLog{"A.down#1(150,150)", "A.up#1(150,150)", "A.click#1(150,150)"}));
}

TEST_F(EventTest, TheCurrentEventSystemIsTheOneEnabledLast) {
    EventSystem* second = AddEventSystem();
    EXPECT_EQ(EventSystem::Current(), second);
    second->SetEnabled(false);
    EXPECT_EQ(EventSystem::Current(), system);
    // Made current again before it is destroyed; otherwise the first system would already be
    // current and the last check would prove nothing.
    second->SetEnabled(true);
    Destroy(second->Owner());
    engine.Frame();
    EXPECT_EQ(EventSystem::Current(), system);
}

TEST_F(EventTest, ATapGoesToTheNearestHandlerUpThroughTheParents) {
    PointerRecorder* parent = Record(a);
    SceneObject* child = AddBox(a, "Child", {10, 10, 20, 20});
    Tap({115, 120});
    EXPECT_EQ(events, (EventLog{"A.down#1(115,120)", "A.up#1(115,120)", "A.click#1(115,120)"}));
    // The press belongs to A, whose handler took it, while the raycast result still names the
    // child that was actually hit.
    EXPECT_EQ(parent->last.pointerPress, a);
    EXPECT_EQ(parent->last.pointerCurrentRaycast.sceneObject, child);
    EXPECT_EQ(parent->last.pressPosition, (Vector2{115, 120}));

    // A handler of its own on the child takes the events; a switched-off one does not.
    events.clear();
    PointerRecorder* own = Record(child);
    Tap({115, 120});
    EXPECT_EQ(events,
              (EventLog{"Child.down#1(115,120)", "Child.up#1(115,120)", "Child.click#1(115,120)"}));
    events.clear();
    // The recorder stays on the child but is passed over, so the search goes on up to A.
    own->SetEnabled(false);
    Tap({115, 120});
    EXPECT_EQ(events, (EventLog{"A.down#1(115,120)", "A.up#1(115,120)", "A.click#1(115,120)"}));
}

TEST_F(EventTest, ADragGoesToThePressedObjectWhereverTheFingerGoes) {
    PointerRecorder* recorder = Record(a);
    Record(b);
    Down(1, {110, 110});
    // The first move, from (110,110) to (120,115), gives the delta (10,5) and logs both a
    // beginDrag and a drag at the same position.
    Move(1, {120, 115});
    EXPECT_TRUE(recorder->last.dragging);
    EXPECT_EQ(recorder->last.delta, (Vector2{10, 5}));
    EXPECT_EQ(recorder->last.pointerDrag, a);
    Move(1, {350, 150});  // over B
    // Lifted over B, so A hears up and endDrag but no click. B has a recorder as well, and its
    // absence from the log shows it was told nothing.
    Up(1, {350, 150});
    EXPECT_EQ(events, (EventLog{"A.down#1(110,110)", "A.beginDrag#1(120,115)", "A.drag#1(120,115)",
                                "A.drag#1(350,150)", "A.up#1(350,150)", "A.endDrag#1(350,150)"}));
    EXPECT_EQ(recorder->last.pressPosition, (Vector2{110, 110}));
    EXPECT_EQ(recorder->last.pointerCurrentRaycast.sceneObject, b);
}

// Only the place of the lift decides the click: the finger passes over B, but (190,190) is inside
// A again. The click comes between up and endDrag.
TEST_F(EventTest, LiftedBackOverThePressedObjectItIsAClick) {
    Record(a);
    Down(1, {110, 110});
    Move(1, {350, 150});
    Move(1, {190, 190});
    Up(1, {190, 190});
    EXPECT_EQ(events, (EventLog{"A.down#1(110,110)", "A.beginDrag#1(350,150)", "A.drag#1(350,150)",
                                "A.drag#1(190,190)", "A.up#1(190,190)", "A.click#1(190,190)",
                                "A.endDrag#1(190,190)"}));
}

// The two fingers' events are interleaved, so state shared between them would mix up the log.
// Finger 7 ends at (370,170), still on B, and therefore gets a click as well as its endDrag.
TEST_F(EventTest, EachFingerKeepsItsOwnPressAndDrag) {
    Record(a);
    Record(b);
    Down(3, {150, 150});
    Down(7, {350, 150});
    Move(7, {360, 160});
    Up(3, {150, 150});
    Move(7, {370, 170});
    Up(7, {370, 170});
    EXPECT_EQ(events, (EventLog{"A.down#3(150,150)", "B.down#7(350,150)", "B.beginDrag#7(360,160)",
                                "B.drag#7(360,160)", "A.up#3(150,150)", "A.click#3(150,150)",
                                "B.drag#7(370,170)", "B.up#7(370,170)", "B.click#7(370,170)",
                                "B.endDrag#7(370,170)"}));
}

TEST_F(EventTest, AFingerDownBeforeAFrameIsHandledBeforeThatFramesUpdates) {
    Record(a);
    size_t seenInUpdate = 0;
    // The lambda refers to a local variable, so no frame may run once the test body has ended.
    SceneObject::Create("Probe")->AddComponent<Probe>()->update = [&] {
        seenInUpdate = events.size();
    };
    engine.Frame();  // the probe starts
    Input::InjectTouchDown(1, {150, 150});
    engine.Frame();
    // One entry means the down was already logged when the probe updated; handling input after the
    // updates would leave 0 here.
    EXPECT_EQ(seenInUpdate, 1u);
}

// Down and up are both injected before any frame runs, so the press must not be lost just because
// the finger is already up when input is handled.
TEST_F(EventTest, AQuickTapWithinOneFrameIsStillAClick) {
    Record(a);
    Input::InjectTouchDown(1, {150, 150});
    Input::InjectTouchUp(1, {150, 150});
    engine.Frames(2);
    EXPECT_EQ(events, (EventLog{"A.down#1(150,150)", "A.up#1(150,150)", "A.click#1(150,150)"}));
}

TEST_F(EventTest, TheMouseIsTouchZero) {
    Record(a);
    Input::SetMouseAsTouch(true);
    // The coordinates differ, so swapped axes would show in the log.
    Input::InjectMousePosition({150, 160});
    Input::InjectMouseButton(0, true);
    engine.Frame();
    Input::InjectMouseButton(0, false);
    engine.Frame();
    EXPECT_EQ(events, (EventLog{"A.down#0(150,160)", "A.up#0(150,160)", "A.click#0(150,160)"}));
}

TEST_F(EventTest, SwitchingTheEventSystemOffEndsThePressesWithoutAClick) {
    Record(a);
    Down(1, {110, 110});
    Move(1, {120, 120});
    // The up and endDrag are expected straight away, with no frame in between, at the last known
    // position. There is no click even though (120,120) is still over A.
    system->SetEnabled(false);
    EXPECT_EQ(events, (EventLog{"A.down#1(110,110)", "A.beginDrag#1(120,120)", "A.drag#1(120,120)",
                                "A.up#1(120,120)", "A.endDrag#1(120,120)"}));
    events.clear();
    system->SetEnabled(true);
    Move(1, {130, 130});
    Up(1, {130, 130});
    EXPECT_TRUE(events.empty());  // that finger's press is over
}

TEST_F(EventTest, APressedObjectDestroyedBeforeTheLiftHearsNothingMore) {
    Record(a);
    Down(1, {150, 150});
    Destroy(a);
    // The frame lets the destruction take effect before the finger moves on. The log belongs to
    // the fixture, so it can still be read after A and its recorder are gone.
    engine.Frame();
    Move(1, {160, 160});
    Up(1, {160, 160});
    EXPECT_EQ(events, (EventLog{"A.down#1(150,150)"}));
}

// Throws from its pointer-down, as a faulty handler of the app might.
class FaultyHandler : public Behaviour, public IPointerDownHandler {
  public:
    void OnPointerDown(const PointerEventData&) override {
        throw std::runtime_error("cannot handle this");
    }
};

TEST_F(EventTest, AHandlerThatThrowsIsLoggedAndTheNextOneStillHears) {
    // Added before the recorder on the same object, so the exception is thrown ahead of the
    // handler that must still hear the down.
    a->AddComponent<FaultyHandler>();
    Record(a);
    Tap({150, 150});
    EXPECT_TRUE(lines.Contains("cannot handle this")) << lines.All();
    EXPECT_EQ(events, (EventLog{"A.down#1(150,150)", "A.up#1(150,150)", "A.click#1(150,150)"}));
}

}  // namespace
}  // namespace UiTests
