/*
 * Checks how fingers, and the mouse standing in for one, are reported as touches frame by frame.
 * Most of it is table-driven: a TouchCase lists frames, each with the injections to run before it
 * and the exact touches expected after it. The small functions such as Down and MouseTo only build
 * injections, which run later, when the test walks through the frames. Touches reads the current
 * list back in index order, so the order of the fingers is checked as well. Separate tests cover
 * indices out of range and whether a touch screen is reported at all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/engine/Errors.h"
#include "platform/input/Input.h"

namespace InputTests {
namespace {

using Engine::Input;
using Engine::RuntimePlatform;
using Engine::TouchPhase;
using Engine::Vector2;

// What a reader of the touches sees of one finger.
struct Seen {
    int fingerId;
    TouchPhase phase;
    Vector2 position;
    // Movement since the position last reported, not since the finger went down. It is zero in the
    // frame a touch begins.
    Vector2 delta;
    // Compares positions and deltas exactly, without a tolerance, which works because the cases
    // use small whole coordinates.
    friend bool operator==(const Seen&, const Seen&) = default;
};

const char* NameOf(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began:
            return "Began";
        case TouchPhase::Moved:
            return "Moved";
        case TouchPhase::Stationary:
            return "Stationary";
        case TouchPhase::Ended:
            return "Ended";
        case TouchPhase::Canceled:
            return "Canceled";
    }
    // Reached only by a value outside the phases above, so that a failure message can still be
    // printed.
    return "?";
}

// GoogleTest finds this by argument type and uses it to print the touches when a comparison fails.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "{finger " << seen.fingerId << " " << NameOf(seen.phase) << " at (" << seen.position.x
         << ", " << seen.position.y << ") moved (" << seen.delta.x << ", " << seen.delta.y << ")}";
}

std::vector<Seen> Touches() {
    std::vector<Seen> touches;
    for (int index = 0; index < Input::TouchCount(); ++index) {
        const Engine::Touch touch = Input::GetTouch(index);
        touches.push_back({touch.fingerId, touch.phase, touch.position, touch.deltaPosition});
    }
    return touches;
}

using Inject = std::function<void()>;

// The arguments are captured by value because the returned function runs long after this call has
// ended.
Inject Down(int finger, Vector2 at) {
    return [=] { Input::InjectTouchDown(finger, at); };
}
Inject Move(int finger, Vector2 at) {
    return [=] { Input::InjectTouchMove(finger, at); };
}
Inject Up(int finger, Vector2 at) {
    return [=] { Input::InjectTouchUp(finger, at); };
}
Inject MouseTo(Vector2 at) {
    return [=] { Input::InjectMousePosition(at); };
}
Inject MouseButton(int button, bool down) {
    return [=] { Input::InjectMouseButton(button, down); };
}
Inject MouseAsTouch(bool on) {
    return [=] { Input::SetMouseAsTouch(on); };
}

// What is fed in before a frame, and the touches of that frame.
struct Step {
    // Run in this order within one frame; Down before Up is a tap, while an Up with no finger down
    // is ignored.
    std::vector<Inject> inject;
    std::vector<Seen> seen;
};

struct TouchCase {
    std::string name;
    std::vector<Step> frames;
    // Desktop cases can leave this out. Phone cases set it because the default of mouse-as-touch
    // depends on the platform.
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
};

void PrintTo(const TouchCase& touchCase, std::ostream* out) {
    *out << touchCase.name;
}

class TouchPhaseTest : public DesktopInputParamTest<TouchCase> {};

TEST_P(TouchPhaseTest, EachFrameReportsTheFingersAsTheyWereFedIn) {
    // Must come before the injections, since the platform decides whether a mouse press counts as
    // a touch unless a case switches that itself.
    Engine::Application::SetPlatform(GetParam().platform);
    // Empty, as no finger is down before the first frame.
    std::vector<Seen> before;
    int frame = 0;
    for (const Step& step : GetParam().frames) {
        ++frame;
        for (const Inject& inject : step.inject)
            inject();
        // Injections are held back until the frame starts, so readers must still see the touches
        // of the previous frame here.
        EXPECT_EQ(Touches(), before) << "frame " << frame << " before it started";
        engine.Frame();
        EXPECT_EQ(Touches(), step.seen) << "frame " << frame;
        // Kept for the check above in the next round. It takes what was really reported, so one
        // wrong frame does not make the next "before" check fail too.
        before = Touches();
    }
}

// Chosen for easy deltas: kA to kB is (5, 0) and kB to kC is (0, 6). The far point kD keeps a
// second finger apart; from kD to kC is (-285, -14).
constexpr Vector2 kA{10, 20};
constexpr Vector2 kB{15, 20};
constexpr Vector2 kC{15, 26};
constexpr Vector2 kD{300, 40};

// A touch shows one phase per frame, so quick input is spread over later frames. In
// AQuickSecondTapWaitsUntilTheFirstIsReportedLifted, two taps fed in over two frames take four:
// Began at kA, Ended at kA, Began at kD, Ended at kD. A finger that goes down again joins the end
// of the list, whatever its id, and a second Down for a finger already down changes nothing, not
// even its position.
INSTANTIATE_TEST_SUITE_P(
    Fingers, TouchPhaseTest,
    testing::Values(
        TouchCase{"DownMoveStillUp",
                  {{{Down(0, kA)}, {{0, TouchPhase::Began, kA, {}}}},
                   {{Move(0, kB)}, {{0, TouchPhase::Moved, kB, {5, 0}}}},
                   {{}, {{0, TouchPhase::Stationary, kB, {}}}},
                   {{Up(0, kC)}, {{0, TouchPhase::Ended, kC, {0, 6}}}},
                   {{}, {}}}},
        TouchCase{"MovesWithinTheFrameItWentDownAreNoMovement",
                  {{{Down(0, kA), Move(0, kB)}, {{0, TouchPhase::Began, kB, {}}}},
                   {{}, {{0, TouchPhase::Stationary, kB, {}}}}}},
        TouchCase{"DownAndUpInOneFrameIsReportedDownThenLifted",
                  {{{Down(0, kA), Up(0, kB)}, {{0, TouchPhase::Began, kA, {}}}},
                   {{}, {{0, TouchPhase::Ended, kB, {5, 0}}}},
                   {{}, {}}}},
        TouchCase{"AQuickSecondTapWaitsUntilTheFirstIsReportedLifted",
                  {{{Down(0, kA), Up(0, kA)}, {{0, TouchPhase::Began, kA, {}}}},
                   {{Down(0, kD), Up(0, kD)}, {{0, TouchPhase::Ended, kA, {}}}},
                   {{}, {{0, TouchPhase::Began, kD, {}}}},
                   {{}, {{0, TouchPhase::Ended, kD, {}}}},
                   {{}, {}}}},
        TouchCase{"TwoFingersInTheOrderTheyWentDown",
                  {{{Down(7, kD), Down(2, kA)},
                    {{7, TouchPhase::Began, kD, {}}, {2, TouchPhase::Began, kA, {}}}},
                   {{Move(2, kB)},
                    {{7, TouchPhase::Stationary, kD, {}}, {2, TouchPhase::Moved, kB, {5, 0}}}}}},
        TouchCase{
            "LiftingTheFirstOfTwoLeavesTheSecondFirst",
            {{{Down(0, kA), Down(1, kD)},
              {{0, TouchPhase::Began, kA, {}}, {1, TouchPhase::Began, kD, {}}}},
             {{Up(0, kA)}, {{0, TouchPhase::Ended, kA, {}}, {1, TouchPhase::Stationary, kD, {}}}},
             {{Move(1, kC)}, {{1, TouchPhase::Moved, kC, {-285, -14}}}},
             {{Down(0, kB)},
              {{1, TouchPhase::Stationary, kC, {}}, {0, TouchPhase::Began, kB, {}}}}}},
        TouchCase{"AMoveOrLiftOfAFingerThatIsNotDownIsIgnored",
                  {{{Move(4, kA), Up(4, kA)}, {}},
                   {{Down(4, kB), Down(4, kC)}, {{4, TouchPhase::Began, kB, {}}}},
                   {{}, {{4, TouchPhase::Stationary, kB, {}}}}}}),
    [](const testing::TestParamInfo<TouchCase>& info) { return info.param.name; });

// The primary mouse button as finger 0, where mouse-as-touch is on.
INSTANTIATE_TEST_SUITE_P(
    Mouse, TouchPhaseTest,
    testing::Values(
        TouchCase{"OnByDefaultOnADesktop",
                  {{{MouseTo(kA), MouseButton(0, true)}, {{0, TouchPhase::Began, kA, {}}}},
                   {{MouseTo(kB)}, {{0, TouchPhase::Moved, kB, {5, 0}}}},
                   {{}, {{0, TouchPhase::Stationary, kB, {}}}},
                   {{MouseTo(kC), MouseButton(0, false)}, {{0, TouchPhase::Ended, kC, {0, 6}}}},
                   {{MouseTo(kD)}, {}}}},
        TouchCase{"AClickWithinOneFrameIsReportedDownThenLifted",
                  {{{MouseTo(kA), MouseButton(0, true), MouseButton(0, false)},
                    {{0, TouchPhase::Began, kA, {}}}},
                   {{}, {{0, TouchPhase::Ended, kA, {}}}},
                   {{}, {}}}},
        TouchCase{"OnlyThePrimaryButtonTouches",
                  {{{MouseTo(kA), MouseButton(1, true), MouseButton(2, true)}, {}}}},
        TouchCase{"OffByDefaultOnAPhone",
                  {{{MouseTo(kA), MouseButton(0, true)}, {}}},
                  RuntimePlatform::Android},
        TouchCase{"SwitchedOffOnADesktop",
                  {{{MouseAsTouch(false), MouseTo(kA), MouseButton(0, true)}, {}}}},
        TouchCase{"SwitchedOnOnAPhone",
                  {{{MouseAsTouch(true), MouseTo(kA), MouseButton(0, true)},
                    {{0, TouchPhase::Began, kA, {}}}}},
                  RuntimePlatform::Android},
        TouchCase{"SwitchedOffWhileHeldCancelsTheTouch",
                  {{{MouseTo(kA), MouseButton(0, true)}, {{0, TouchPhase::Began, kA, {}}}},
                   {{MouseAsTouch(false)}, {{0, TouchPhase::Canceled, kA, {}}}},
                   {{MouseTo(kB)}, {}},
                   {{MouseButton(0, false), MouseAsTouch(true)}, {}}}},
        TouchCase{"CountsAmongTheFingers",
                  {{{Down(1, kD), MouseTo(kA), MouseButton(0, true)},
                    {{1, TouchPhase::Began, kD, {}}, {0, TouchPhase::Began, kA, {}}}},
                   {{Up(1, kD), MouseTo(kB)},
                    {{1, TouchPhase::Ended, kD, {}}, {0, TouchPhase::Moved, kB, {5, 0}}}}}}),
    [](const testing::TestParamInfo<TouchCase>& info) { return info.param.name; });

// With one finger down only index 0 is valid, so -1 and 1 are the nearest wrong values on either
// side.
TEST_F(DesktopInputTest, ATouchOutsideTheFingersDownIsAnError) {
    Input::InjectTouchDown(0, kA);
    engine.Frame();
    for (int index : {-1, 1}) {
        EXPECT_TRUE(ErrorFrom<Engine::ArgumentOutOfRangeException>([&] { Input::GetTouch(index); }))
            << "index " << index;
    }
}

struct TouchSupportCase {
    RuntimePlatform platform;
    // Empty leaves the platform's own answer in place, which differs from an explicit false.
    std::optional<bool> set;
    bool supported;
};

void PrintTo(const TouchSupportCase& support, std::ostream* out) {
    *out << Engine::ToString(support.platform);
    // Tests whether a value is present, not whether it is true, so a case set to false is still
    // printed, as "set to 0".
    if (support.set)
        *out << " set to " << *support.set;
}

class TouchSupportTest : public DesktopInputParamTest<TouchSupportCase> {};

TEST_P(TouchSupportTest, APhoneHasATouchScreenADesktopNotUnlessToldSo) {
    Engine::Application::SetPlatform(GetParam().platform);
    // Dereferenced only after the check, so a case without a value makes no call and tests the
    // platform's default.
    if (GetParam().set)
        Input::SetTouchSupported(*GetParam().set);
    // Read without running a frame, so both the platform and the override have to take effect at
    // once.
    EXPECT_EQ(Input::TouchSupported(), GetParam().supported);
}

// The last two cases override the default in both directions: on for a desktop, off for a phone.
// No naming function is given, so GoogleTest numbers the cases from 0 and PrintTo tells them
// apart.
INSTANTIATE_TEST_SUITE_P(Platforms, TouchSupportTest,
                         testing::Values(TouchSupportCase{RuntimePlatform::LinuxPlayer, {}, false},
                                         TouchSupportCase{RuntimePlatform::LinuxEditor, {}, false},
                                         TouchSupportCase{RuntimePlatform::Android, {}, true},
                                         TouchSupportCase{RuntimePlatform::IPhonePlayer, {}, true},
                                         TouchSupportCase{RuntimePlatform::LinuxPlayer, true, true},
                                         TouchSupportCase{RuntimePlatform::Android, false, false}));

}  // namespace
}  // namespace InputTests
