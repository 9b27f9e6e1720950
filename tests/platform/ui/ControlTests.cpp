/*
 * Sends simulated touches to buttons, toggles and sliders and checks the state they end in and the
 * events they raise. The fixture sets up an event system and a canvas, and each test adds a
 * control to a box on that canvas. Tests that check events bind a method of the shared listener
 * before touching anything. What the listener records adds up through a test, so later
 * expectations include the earlier events. Positions are screen pixels with y growing upwards.
 */
#include <ostream>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace UiTests {
namespace {

using namespace Engine;

// Counts what the controls raise.
struct Listener {
    int clicks = 0;
    std::vector<bool> states;
    // Kept in the order raised, so comparing the whole list also catches a missing or repeated
    // event.
    std::vector<float> values;
    void Clicked() { ++clicks; }
    void StateChanged(bool on) { states.push_back(on); }
    void ValueChanged(float value) { values.push_back(value); }
};

class ControlTest : public UiTest {
  protected:
    void SetUp() override {
        AddEventSystem();
        canvas = AddCanvas()->Owner();
    }

    SceneObject* canvas = nullptr;
    // Handlers are bound to its address. GoogleTest builds a new fixture for each test, so the
    // records start empty.
    Listener listener;
};

TEST_F(ControlTest, AButtonClicksWhenTappedWhileInteractable) {
    SceneObject* object = AddBox(canvas, "Button", {100, 100, 200, 50});
    auto* button = object->AddComponent<Button>();
    button->OnClick() += Bind(&listener, &Listener::Clicked);
    // A label on the button is hit first; the click still goes to the button.
    SceneObject* label = AddBox(object, "Label", {10, 10, 100, 30});
    // The label is placed from the button's corner and covers 110 to 210 by 110 to 140, so this
    // point lies on both.
    Tap({120, 120});
    EXPECT_EQ(listener.clicks, 1);

    // Pressed on it and lifted elsewhere is no click.
    Down(1, {150, 120});
    // The button ends at (300, 150), so the finger is well off it when lifted.
    Move(1, {500, 500});
    Up(1, {500, 500});
    EXPECT_EQ(listener.clicks, 1);

    // Each way of switching the button off is undone before the next is tried, so each ignored tap
    // has a single cause.
    button->SetInteractable(false);
    Tap({150, 120});
    EXPECT_EQ(listener.clicks, 1);
    button->SetInteractable(true);
    button->SetEnabled(false);
    Tap({150, 120});
    EXPECT_EQ(listener.clicks, 1);
    button->SetEnabled(true);
    label->SetActive(false);
    // With the label inactive the button's own box takes the tap. The count going from 1 to 2 also
    // shows that the handler outlasted the disabling.
    Tap({150, 120});
    EXPECT_EQ(listener.clicks, 2);
}

TEST_F(ControlTest, AToggleFlipsOnEachClickAndShowsItsGraphicWhileOn) {
    SceneObject* object = AddBox(canvas, "Toggle", {100, 100, 40, 40});
    auto* toggle = object->AddComponent<Toggle>();
    SceneObject* check = AddBox(object, "Check", {5, 5, 30, 30});
    // The check covers the tapped point (110, 110); as it takes no touches, the toggle's own box
    // is hit.
    check->GetComponent<Image>()->SetRaycastTarget(false);
    toggle->SetGraphic(check->GetComponent<Image>());
    toggle->OnValueChanged() += Bind(&listener, &Listener::StateChanged);
    // The toggle starts off, and the graphic is hidden before any click.
    EXPECT_FALSE(check->GetComponent<Image>()->Enabled());

    Tap({110, 110});
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(check->GetComponent<Image>()->Enabled());
    Tap({110, 110});
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_FALSE(check->GetComponent<Image>()->Enabled());
    EXPECT_EQ(listener.states, (std::vector<bool>{true, false}));

    // Setting the state it already has raises nothing; a non-interactable toggle stays.
    toggle->SetIsOn(false);
    toggle->SetInteractable(false);
    Tap({110, 110});
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_EQ(listener.states, (std::vector<bool>{true, false}));
}

struct SliderCase {
    const char* name;
    Slider::Direction direction;
    Vector2 pointer;
    float value;  // between 10 and 20
};

// GoogleTest prints a failing parameter through this operator; without it the struct would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SliderCase& c) {
    return out << c.name;
}

// A slider from 10 to 20 over the box at (100, 100), 200 x 100.
class SliderPosition : public ControlTest, public ::testing::WithParamInterface<SliderCase> {};

// Pressing alone sets the value, with no move or lift needed.
TEST_P(SliderPosition, TakesTheValueFromWhereTheFingerGoesDown) {
    const SliderCase& c = GetParam();
    SceneObject* object = AddBox(canvas, "Slider", {100, 100, 200, 100});
    auto* slider = object->AddComponent<Slider>();
    slider->SetMinValue(10);
    slider->SetMaxValue(20);
    slider->SetDirection(c.direction);
    Down(1, c.pointer);
    EXPECT_FLOAT_EQ(slider->Value(), c.value);
}

using Direction = Slider::Direction;
// The share of the box along the direction is mapped onto 10 to 20. For x = 150 it is (150 - 100)
// / 200 = 0.25, giving 12.5, or 17.5 when reversed. For y = 175 it is 0.75, giving 17.5 upwards
// and 12.5 downwards. The case names hold spaces, which test names may not, so no name function is
// passed.
INSTANTIATE_TEST_SUITE_P(
    DirectionsAndPlaces, SliderPosition,
    ::testing::Values(SliderCase{"left end", Direction::LeftToRight, {100, 150}, 10},
                      SliderCase{"a quarter", Direction::LeftToRight, {150, 120}, 12.5f},
                      SliderCase{"near the right end", Direction::LeftToRight, {290, 150}, 19.5f},
                      SliderCase{"reversed quarter", Direction::RightToLeft, {150, 150}, 17.5f},
                      SliderCase{
                          "upwards, across ignored", Direction::BottomToTop, {290, 175}, 17.5f},
                      SliderCase{"downwards", Direction::TopToBottom, {110, 175}, 12.5f}));

TEST_F(ControlTest, ASliderFollowsTheDragHeldToItsEndsAndMovesItsHandleAndFill) {
    SceneObject* object = AddBox(canvas, "Slider", {100, 100, 200, 20});
    auto* slider = object->AddComponent<Slider>();
    RectTransform& fill = RectTransform::Of(*SceneObject::Create("Fill", object));
    RectTransform& handle = RectTransform::Of(*SceneObject::Create("Handle", object));
    handle.SetAnchorMin({0, 0});
    handle.SetAnchorMax({0, 1});
    handle.SetSizeDelta({10, 0});
    fill.SetAnchorMin({0, 0});
    fill.SetAnchorMax({0, 1});
    fill.SetSizeDelta({0, 0});
    slider->SetHandleRect(&handle);
    slider->SetFillRect(&fill);
    slider->OnValueChanged() += Bind(&listener, &Listener::ValueChanged);

    // The slider keeps its default range of 0 to 1 here, so (150 - 100) / 200 gives 0.25.
    Down(1, {150, 110});
    Move(1, {250, 500});  // far above: only the position along the slider counts
    Move(1, {-40, 110});  // past the left end
    Up(1, {-40, 110});
    // x = 250 gives 0.75, and x = -40 would give -0.7 but is held to 0. Lifting at the same place
    // adds no fourth value.
    EXPECT_EQ(listener.values, (std::vector<float>{0.25f, 0.75f, 0}));

    slider->SetValue(0.5f);
    // Half of the 200 pixels from x = 100 puts the handle at 200 and makes the fill 100 wide.
    EXPECT_EQ(handle.ScreenPosition(), (Vector2{200, 110}));
    EXPECT_EQ(fill.ScreenRect(), (Rect{100, 100, 100, 20}));

    // The value stays inside new bounds.
    slider->SetMaxValue(0.25f);
    // Lowering the maximum pulls the value from 0.5 down to 0.25, which is now the right end, so
    // the handle goes to 300.
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 1);
    EXPECT_EQ(handle.ScreenPosition(), (Vector2{300, 110}));
    slider->SetValue(7);
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    // The pull to the new maximum raised 0.25 once. Setting 7 is held to the same 0.25 and raises
    // nothing more.
    EXPECT_EQ(listener.values, (std::vector<float>{0.25f, 0.75f, 0, 0.5f, 0.25f}));

    slider->SetInteractable(false);
    // On an interactable slider this press would give 0.05 of the range, a value of 0.0125.
    Down(1, {110, 110});
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
}

}  // namespace
}  // namespace UiTests
