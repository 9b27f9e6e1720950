#include <string>

#include "UiFixture.h"
#include "platform/ui/SelectionHandlers.h"

namespace UiTests {
namespace {

using namespace Engine;

// Notes its object's selection and deselection as "<name>.select" and "<name>.deselect", and
// pointer-downs as "<name>.down"; on a press it selects its object, as a control that takes the
// keyboard does.
class SelectRecorder : public Behaviour,
                       public ISelectHandler,
                       public IDeselectHandler,
                       public IPointerDownHandler {
  public:
    SelectRecorder(EventLog* log, std::string name) : _log(log), _name(std::move(name)) {}

    void OnSelect() override { _log->push_back(_name + ".select"); }
    void OnDeselect() override { _log->push_back(_name + ".deselect"); }
    void OnPointerDown(const PointerEventData&) override {
        _log->push_back(_name + ".down");
        EventSystem::Current()->SetSelectedObject(Owner());
    }

  private:
    EventLog* _log;
    std::string _name;
};

class SelectionTest : public UiTest {
  protected:
    void SetUp() override {
        system = AddEventSystem();
        canvas = AddCanvas()->Owner();
        a = AddBox(canvas, "A", {100, 100, 100, 100});
        a->AddComponent<SelectRecorder>(&events, "A");
        b = AddBox(canvas, "B", {300, 100, 100, 100});
        b->AddComponent<SelectRecorder>(&events, "B");
        // A label on B: a press on it selects B, the first object up that takes selection.
        AddBox(b, "Label", {10, 10, 50, 50});
        plain = AddBox(canvas, "Plain", {500, 100, 100, 100});
        engine.Frame();
    }

    EventSystem* system = nullptr;
    SceneObject* canvas = nullptr;
    SceneObject* a = nullptr;
    SceneObject* b = nullptr;
    SceneObject* plain = nullptr;
};

TEST_F(SelectionTest, APressElsewhereDeselectsBeforeThePressIsHeard) {
    Tap({150, 150});
    EXPECT_EQ(system->SelectedObject(), a);
    Tap({320, 120});  // on B's label
    EXPECT_EQ(system->SelectedObject(), b);
    Tap({150, 150});
    const EventLog expected = {"A.down",   "A.select",   "A.deselect", "B.down",
                               "B.select", "B.deselect", "A.down",     "A.select"};
    EXPECT_EQ(events, expected);

    // Pressing the selected object again keeps it selected, without calls.
    events.clear();
    Tap({160, 160});
    EXPECT_EQ(events, EventLog{"A.down"});
    // A press on what takes no selection, or on nothing, deselects.
    Tap({550, 150});
    EXPECT_EQ(system->SelectedObject(), nullptr);
    Tap({150, 150});
    Tap({5, 5});
    EXPECT_EQ(system->SelectedObject(), nullptr);
    EXPECT_EQ(events, (EventLog{"A.down", "A.deselect", "A.down", "A.select", "A.deselect"}));
}

TEST_F(SelectionTest, TheSelectionEndsWithTheEventSystemAndWithTheObject) {
    system->SetSelectedObject(a);
    system->SetSelectedObject(a);
    EXPECT_EQ(events, EventLog{"A.select"});
    system->SetEnabled(false);
    EXPECT_EQ(events, (EventLog{"A.select", "A.deselect"}));
    EXPECT_EQ(system->SelectedObject(), nullptr);

    system->SetEnabled(true);
    system->SetSelectedObject(b);
    Destroy(b);
    engine.Frame();
    EXPECT_EQ(system->SelectedObject(), nullptr);
}

}  // namespace
}  // namespace UiTests
