/*
 * Drives Input through its Inject calls and reads back what a game would see. Injected events wait
 * until the next engine frame, which turns them into the down, held and up states, axis values,
 * text and pointer movement of that frame. Most tests therefore inject, run a frame, check, and
 * run another frame to see one-frame values vanish. Tables of parameters cover the back key, mouse
 * buttons, named buttons, key axes and unknown names. The last tests check what carries over
 * between engine runs and that another thread may inject while frames run.
 */
#include "platform/input/Input.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "InputFixture.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "support/DrivenEngine.h"

namespace {

using Engine::Input;
using Engine::KeyCode;
using Engine::Vector2;
using Engine::Vector3;
using InputTests::DesktopInputParamTest;
using InputTests::DesktopInputTest;
using InputTests::ErrorFrom;
using InputTests::PlatformFacts;

// Follows one key through its whole life: queued, pressed, held, released and idle. The down and
// up flags each last one frame, while the held state lasts from the press to the release.
TEST(InputTest, AKeyGoesDownForExactlyOneFrameAndStaysHeldUntilReleased) {
    TestSupport::DrivenEngine engine;
    Input::InjectKey(KeyCode::J, true);
    EXPECT_FALSE(Input::GetKey(KeyCode::J));  // not before the next frame
    engine.Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::J));
    EXPECT_TRUE(Input::GetKey(KeyCode::J));
    engine.Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::J));
    EXPECT_TRUE(Input::GetKey(KeyCode::J));
    Input::InjectKey(KeyCode::J, false);
    engine.Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::J));
    engine.Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::J));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::J));
}

// Both edges must survive when they fall between two frames, or a quick tap would be lost.
TEST(InputTest, APressAndReleaseInOneFrameStillCountsAsDown) {
    TestSupport::DrivenEngine engine;
    Input::InjectKeyPress(KeyCode::Return);
    engine.Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Return));
}

// These codes match ASCII, so a number can be cast straight to a key. J has the code of the
// lower-case letter, 106, not that of the capital, 74.
TEST(InputTest, KeyCodesFromNumbersNameTheirKeys) {
    EXPECT_EQ(static_cast<KeyCode>(10), KeyCode::LineFeed);
    EXPECT_EQ(static_cast<KeyCode>(27), KeyCode::Escape);
    EXPECT_EQ(static_cast<KeyCode>('j'), KeyCode::J);
}

// A platform, whether the app lets the back key close it, and whether the engine should then have
// quit.
struct BackCase {
    Engine::RuntimePlatform platform;
    bool leavesApp;
    bool quits;
};

class BackKeyTest : public testing::TestWithParam<BackCase> {};

TEST_P(BackKeyTest, TheBackKeyLeavesOnlyAPhoneAppThatAllowsIt) {
    // Set before the engine is built, so the run starts on the platform under test.
    Engine::Application::SetPlatform(GetParam().platform);
    TestSupport::DrivenEngine engine;
    Input::SetBackButtonLeavesApp(GetParam().leavesApp);
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(engine.Runtime().HasQuit(), GetParam().quits);
}

// The Linux row allows leaving and still must not quit: Escape counts as a back key on the phone
// alone.
INSTANTIATE_TEST_SUITE_P(Platforms, BackKeyTest,
                         testing::Values(BackCase{Engine::RuntimePlatform::Android, true, true},
                                         BackCase{Engine::RuntimePlatform::Android, false, false},
                                         BackCase{Engine::RuntimePlatform::LinuxPlayer, true,
                                                  false}));

// Down this frame, held, up this frame: of a key or a mouse button.
struct Presses {
    bool down;
    bool held;
    bool up;
    // Lets EXPECT_EQ compare all three flags at once, so one wrong flag shows together with the
    // other two.
    friend bool operator==(const Presses&, const Presses&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints, for example, "down/held/-" for a
// key just pressed.
void PrintTo(const Presses& presses, std::ostream* out) {
    *out << (presses.down ? "down" : "-") << "/" << (presses.held ? "held" : "-") << "/"
         << (presses.up ? "up" : "-");
}

// The braces fill the fields by position, so the calls must keep the order down, held, up.
Presses OfButton(int button) {
    return {Input::GetMouseButtonDown(button), Input::GetMouseButton(button),
            Input::GetMouseButtonUp(button)};
}
Presses OfKey(KeyCode key) {
    return {Input::GetKeyDown(key), Input::GetKey(key), Input::GetKeyUp(key)};
}

class MouseButtonTest : public DesktopInputParamTest<int> {
  protected:
    // Every button as seen through the mouse and through its key, and whether any key is down;
    // only the button under test may show anything.
    void ExpectOnly(int pressed, Presses expected, const char* when) {
        for (int button = 0; button < 3; ++button) {
            const Presses want = button == pressed ? expected : Presses{};
            // Relies on the mouse key codes being consecutive: button 2 is Mouse0 + 2, which is
            // Mouse2.
            const KeyCode key = static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
            EXPECT_EQ(OfButton(button), want) << when << ", button " << button;
            EXPECT_EQ(OfKey(key), want) << when << ", key of button " << button;
        }
        // With a single button in play, the any-key reads must agree with its flags. In the
        // release frame expected.held is false, so AnyKey must be false too.
        EXPECT_EQ(Input::AnyKeyDown(), expected.down) << when;
        EXPECT_EQ(Input::AnyKey(), expected.held) << when;
    }
};

TEST_P(MouseButtonTest, AButtonIsDownOneFrameHeldUntilReleasedAndUpOneFrame) {
    Input::InjectMouseButton(GetParam(), true);
    ExpectOnly(GetParam(), {}, "before the next frame");
    engine.Frame();
    ExpectOnly(GetParam(), {true, true, false}, "pressed");
    engine.Frame();
    ExpectOnly(GetParam(), {false, true, false}, "held");
    Input::InjectMouseButton(GetParam(), false);
    engine.Frame();
    ExpectOnly(GetParam(), {false, false, true}, "released");
    engine.Frame();
    ExpectOnly(GetParam(), {}, "after");
}

// Held is true in the frame of the press even though the release came in the same frame. A release
// in a later frame gives held false at once, as the previous test shows.
TEST_P(MouseButtonTest, AClickWithinOneFrameIsDownHeldAndUpInIt) {
    Input::InjectMouseButton(GetParam(), true);
    Input::InjectMouseButton(GetParam(), false);
    engine.Frame();
    ExpectOnly(GetParam(), {true, true, true}, "clicked");
    engine.Frame();
    ExpectOnly(GetParam(), {}, "after");
}

INSTANTIATE_TEST_SUITE_P(Buttons, MouseButtonTest, testing::Values(0, 1, 2));

// Tries the numbers just outside 0 to 2. Such an event must be ignored both by the button read and
// by the any-key read.
TEST_F(DesktopInputTest, OnlyTheThreeMouseButtonsExist) {
    for (int button : {-1, 3}) {
        Input::InjectMouseButton(button, true);
        engine.Frame();
        EXPECT_FALSE(Input::GetMouseButton(button)) << "button " << button;
        EXPECT_FALSE(Input::AnyKey()) << "button " << button;
    }
}

// Two frames pass first, so the press no longer belongs to the frame of the release and cannot
// keep the key held.
TEST_F(DesktopInputTest, AKeyHeldLongIsNoLongerHeldTheFrameItIsReleased) {
    Input::InjectKey(KeyCode::D, true);
    engine.Frames(2);
    Input::InjectKey(KeyCode::D, false);
    engine.Frame();
    EXPECT_EQ(OfKey(KeyCode::D), (Presses{false, false, true}));
    EXPECT_FALSE(Input::AnyKey());
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
}

TEST_F(DesktopInputTest, TypedTextIsTheCharactersOfTheFrameInOrder) {
    Input::InjectText("h");
    // The bytes are UTF-8, two for é and three for the check mark. They must come through whole,
    // joined after the "h" from the earlier call.
    Input::InjectText("\xC3\xA9\xE2\x9C\x93");  // é and a check mark
    EXPECT_EQ(Input::InputString(), "");
    engine.Frame();
    EXPECT_EQ(Input::InputString(), "h\xC3\xA9\xE2\x9C\x93");
    Input::InjectText("!");
    engine.Frame();
    EXPECT_EQ(Input::InputString(), "!");
    // A frame without typing clears the text instead of repeating it.
    engine.Frame();
    EXPECT_EQ(Input::InputString(), "");
}

TEST_F(DesktopInputTest, TheMouseAxesAreTheMovementOfTheFrameAndTheFirstPositionIsNone) {
    // There is no earlier position to measure from, so the jump to (100, 50) must not count as
    // movement.
    Input::InjectMousePosition({100, 50});
    engine.Frame();
    EXPECT_EQ(Input::MousePosition(), (Vector3{100, 50, 0}));
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0);
    EXPECT_EQ(Input::GetAxis("Mouse Y"), 0);

    Input::InjectMousePosition({110, 45});
    // Only the last position of the frame counts, measured from the last frame's. That is 30
    // across and -10 up, and a tenth of each gives the 3 and -1 expected below.
    Input::InjectMousePosition({130, 40});
    engine.Frame();
    EXPECT_EQ(Input::MousePosition(), (Vector3{130, 40, 0}));
    // The raw read gives the same scaled movement as the plain one, with no smoothing to tell them
    // apart.
    for (auto read : {Input::GetAxis, Input::GetAxisRaw}) {
        EXPECT_FLOAT_EQ(read("Mouse X"), 3.0f);
        EXPECT_FLOAT_EQ(read("Mouse Y"), -1.0f);
    }

    // With no new event the position stays where it was while the movement falls back to zero.
    engine.Frame();
    EXPECT_EQ(Input::MousePosition(), (Vector3{130, 40, 0}));
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0);
    EXPECT_EQ(Input::GetAxis("Mouse Y"), 0);
}

TEST_F(DesktopInputTest, TheWheelIsItsMovementOfTheFrame) {
    Input::InjectMouseScroll({0, 1});
    // Scrolls within a frame add up, unlike positions: (0, 1) and (0.5, 2) make (0.5, 3). The axis
    // takes a tenth of the vertical part, 0.3.
    Input::InjectMouseScroll({0.5f, 2});
    engine.Frame();
    EXPECT_EQ(Input::MouseScrollDelta(), (Vector2{0.5f, 3}));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.3f);
    engine.Frame();
    EXPECT_EQ(Input::MouseScrollDelta(), (Vector2{0, 0}));
    EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0);
}

// The named buttons that NamedButtonTest reads after each step, so a key that also pressed a wrong
// one is caught.
constexpr std::array<std::string_view, 6> kButtonNames = {"Fire1", "Fire2",  "Fire3",
                                                          "Jump",  "Submit", "Cancel"};

// A key, or a mouse button by its key.
void Press(KeyCode key, bool down) {
    // Mouse keys lie above the keyboard keys used here, so a non-negative difference is the
    // button's number: Mouse1 gives 1, while Space gives a negative number and goes in as a key.
    const int button = static_cast<int>(key) - static_cast<int>(KeyCode::Mouse0);
    if (button >= 0)
        Input::InjectMouseButton(button, down);
    else
        Input::InjectKey(key, down);
}

struct NamedButtonCase {
    std::string_view button;
    KeyCode key;
};

void PrintTo(const NamedButtonCase& button, std::ostream* out) {
    *out << button.button << " by key " << static_cast<int>(button.key);
}

class NamedButtonTest : public DesktopInputParamTest<NamedButtonCase> {
  protected:
    // Reads every listed button and expects flags on the one under test alone. The others must
    // stay all false.
    void ExpectOnly(Presses expected, const char* when) {
        for (std::string_view name : kButtonNames) {
            const Presses seen{Input::GetButtonDown(name), Input::GetButton(name),
                               Input::GetButtonUp(name)};
            EXPECT_EQ(seen, name == GetParam().button ? expected : Presses{})
                << when << ", " << name;
        }
    }
};

TEST_P(NamedButtonTest, AKeyOfAButtonPressesThatButtonAlone) {
    Press(GetParam().key, true);
    engine.Frame();
    ExpectOnly({true, true, false}, "pressed");
    engine.Frame();
    ExpectOnly({false, true, false}, "held");
    Press(GetParam().key, false);
    engine.Frame();
    ExpectOnly({false, false, true}, "released");
}

// Fire2 and Fire3 appear twice, once for a key and once for a mouse button, as either one works
// the button.
INSTANTIATE_TEST_SUITE_P(Keys, NamedButtonTest,
                         testing::Values(NamedButtonCase{"Fire1", KeyCode::LeftControl},
                                         NamedButtonCase{"Fire2", KeyCode::LeftAlt},
                                         NamedButtonCase{"Fire2", KeyCode::Mouse1},
                                         NamedButtonCase{"Fire3", KeyCode::LeftShift},
                                         NamedButtonCase{"Fire3", KeyCode::Mouse2},
                                         NamedButtonCase{"Jump", KeyCode::Space},
                                         NamedButtonCase{"Submit", KeyCode::Return},
                                         NamedButtonCase{"Cancel", KeyCode::Escape}));

// The two inputs act as one button: it is held while at least one of them is.
TEST_F(DesktopInputTest, AButtonOfTwoKeysGoesDownWithTheFirstAndUpWithTheLast) {
    const auto seen = [] {
        return Presses{Input::GetButtonDown("Fire2"), Input::GetButton("Fire2"),
                       Input::GetButtonUp("Fire2")};
    };
    Input::InjectKey(KeyCode::LeftAlt, true);
    engine.Frame();
    EXPECT_EQ(seen(), (Presses{true, true, false}));
    // A second input on a button already held gives no new down edge.
    Input::InjectMouseButton(1, true);
    engine.Frame();
    EXPECT_EQ(seen(), (Presses{false, true, false}));
    // Letting go of the first input gives no up edge either, since the mouse button still holds
    // Fire2.
    Input::InjectKey(KeyCode::LeftAlt, false);
    engine.Frame();
    EXPECT_EQ(seen(), (Presses{false, true, false}));
    Input::InjectMouseButton(1, false);
    engine.Frame();
    EXPECT_EQ(seen(), (Presses{false, false, true}));
}

// An axis, the keys held together, and the value the axis must then have.
struct KeyAxisCase {
    std::string_view axis;
    std::vector<KeyCode> held;
    float value;
};

void PrintTo(const KeyAxisCase& axis, std::ostream* out) {
    *out << axis.axis << " with keys";
    for (KeyCode key : axis.held)
        *out << " " << static_cast<int>(key);
}

class KeyAxisTest : public DesktopInputParamTest<KeyAxisCase> {};

// Expects the full value in the very first frame and zero in the frame of the release, so the
// plain read does not ramp up or down.
TEST_P(KeyAxisTest, KeysHeldGiveMinusOneZeroOrOne) {
    for (KeyCode key : GetParam().held)
        Input::InjectKey(key, true);
    engine.Frame();
    EXPECT_EQ(Input::GetAxis(GetParam().axis), GetParam().value);
    EXPECT_EQ(Input::GetAxisRaw(GetParam().axis), GetParam().value);
    engine.Frame();
    EXPECT_EQ(Input::GetAxis(GetParam().axis), GetParam().value) << "held a second frame";
    for (KeyCode key : GetParam().held)
        Input::InjectKey(key, false);
    engine.Frame();
    EXPECT_EQ(Input::GetAxis(GetParam().axis), 0) << "released";
}

// Opposite keys cancel to 0, also when one is a letter and the other an arrow, as with W and
// DownArrow. Two keys for the same direction still give 1, not 2, and keys of the other axis count
// for nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAxisTest,
    testing::Values(KeyAxisCase{"Horizontal", {}, 0}, KeyAxisCase{"Horizontal", {KeyCode::D}, 1},
                    KeyAxisCase{"Horizontal", {KeyCode::A}, -1},
                    KeyAxisCase{"Horizontal", {KeyCode::RightArrow}, 1},
                    KeyAxisCase{"Horizontal", {KeyCode::LeftArrow}, -1},
                    KeyAxisCase{"Horizontal", {KeyCode::A, KeyCode::D}, 0},
                    KeyAxisCase{"Horizontal", {KeyCode::D, KeyCode::RightArrow}, 1},
                    KeyAxisCase{"Horizontal", {KeyCode::W, KeyCode::UpArrow}, 0},
                    KeyAxisCase{"Vertical", {KeyCode::W}, 1},
                    KeyAxisCase{"Vertical", {KeyCode::S}, -1},
                    KeyAxisCase{"Vertical", {KeyCode::UpArrow}, 1},
                    KeyAxisCase{"Vertical", {KeyCode::DownArrow}, -1},
                    KeyAxisCase{"Vertical", {KeyCode::W, KeyCode::DownArrow}, 0},
                    KeyAxisCase{"Vertical", {KeyCode::D, KeyCode::LeftArrow}, 0}));

struct UnknownNameCase {
    // Returning void lets one type hold readers that return a number and readers that return a
    // flag; the result is dropped, since only the error matters.
    std::function<void(std::string_view)> read;
    std::string_view name;
};

void PrintTo(const UnknownNameCase& unknown, std::ostream* out) {
    *out << '"' << unknown.name << '"';
}

class UnknownNameTest : public DesktopInputParamTest<UnknownNameCase> {};

// The message must contain the name as it was asked for, so that a misspelling can be found from
// the error.
TEST_P(UnknownNameTest, IsAnArgumentErrorNamingIt) {
    const auto error =
        ErrorFrom<Engine::ArgumentException>([] { GetParam().read(GetParam().name); });
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find(std::string(GetParam().name)), std::string::npos)
        << error->what();
}

// Besides plain misspellings, the rows show that names are case sensitive ("mouse x", "jump") and
// that an axis name is not a button name ("Horizontal").
INSTANTIATE_TEST_SUITE_P(Names, UnknownNameTest,
                         testing::Values(UnknownNameCase{Input::GetAxis, "Horizontall"},
                                         UnknownNameCase{Input::GetAxisRaw, "mouse x"},
                                         UnknownNameCase{Input::GetButton, "Fire4"},
                                         UnknownNameCase{Input::GetButtonDown, "jump"},
                                         UnknownNameCase{Input::GetButtonUp, "Horizontal"}));

TEST(InputRunTest, ANewRunStartsWithNothingHeldFedOrSwitchedOn) {
    // Declared before both engines, so the desktop facts hold for both runs and are put back last.
    PlatformFacts facts;
    {
        TestSupport::DrivenEngine first;
        Input::SetMouseAsTouch(true);
        Input::SetCompassEnabled(true);
        Input::SetBackButtonLeavesApp(true);
        Input::InjectKey(KeyCode::W, true);
        Input::InjectTouchDown(3, {1, 1});
        Input::InjectGyroAttitude(Engine::Quaternion::AngleAxis(30, Vector3::Up()));
        Input::InjectCompassRawVector({1, 2, 3});
        Input::InjectMousePosition({5, 5});
        first.Frame();
        // Makes sure the first run really held this state; otherwise the checks on the second
        // would prove nothing. The gyroscope counts as enabled once an attitude has been injected.
        ASSERT_TRUE(Input::GetKey(KeyCode::W));
        ASSERT_EQ(Input::TouchCount(), 1);
        ASSERT_TRUE(Input::GyroEnabled());
        // Turned off at the end so that the second run's true has to come from a fresh start.
        Input::SetMouseAsTouch(false);
        Input::InjectText("left over");  // fed in but never latched in this run
    }
    TestSupport::DrivenEngine second;
    // Had the first run's (5, 5) been kept, this would count as 45 across and the axis would read
    // 4.5 instead of 0.
    Input::InjectMousePosition({50, 5});
    second.Frame();
    EXPECT_FALSE(Input::AnyKey());
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_EQ(Input::InputString(), "");
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0);
    EXPECT_FALSE(Input::GyroEnabled());
    EXPECT_FALSE(Input::CompassEnabled());
    EXPECT_EQ(Input::CompassRawVector(), Vector3::Zero());
    EXPECT_FALSE(Input::BackButtonLeavesApp());
    EXPECT_TRUE(Input::MouseAsTouch());
}

// Complements the previous test: what one run set is forgotten, but a setting made between runs
// must reach the next one.
TEST(InputRunTest, WhatIsSetBeforeARunStartsHoldsInIt) {
    PlatformFacts facts;
    {
        TestSupport::DrivenEngine earlier;
        Input::SetTouchSupported(false);
        earlier.Frame();
    }
    // Set after the earlier engine is gone and before the next is built, which is the moment under
    // test. The touch setting also has to replace the false from the earlier run.
    Input::SetMouseAsTouch(false);
    Input::SetTouchSupported(true);
    TestSupport::DrivenEngine engine;
    Input::InjectMouseButton(0, true);
    engine.Frame();
    EXPECT_FALSE(Input::MouseAsTouch());
    EXPECT_TRUE(Input::TouchSupported());
    // The pressed mouse button must not turn into a touch, yet it still reads as a button.
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_TRUE(Input::GetMouseButton(0));
}

// Injects from one thread while the main thread runs frames, and counts what arrives. Every
// character must be seen exactly once, whichever frame it falls in.
TEST_F(DesktopInputTest, EventsFedFromAnotherThreadWhileFramesRunAreAllSeen) {
    constexpr int kPresses = 2000;
    ASSERT_EQ(Input::InputString(), "");  // the main thread uses this run's input
    std::atomic<bool> done = false;
    std::thread feeder([&] {
        for (int i = 0; i < kPresses; ++i) {
            Input::InjectText("a");
            Input::InjectKeyPress(KeyCode::Space);
        }
        // Set after the last injection, so once the main thread sees it, a single further frame is
        // enough to collect the rest.
        done = true;
    });
    size_t typed = 0;
    int framesWithAPress = 0;
    while (!done) {
        engine.Frame();
        typed += Input::InputString().size();
        // Adds at most 1 a frame, however many presses fell into it, which is why the total is
        // only required to reach 1 while the characters are counted exactly.
        framesWithAPress += Input::GetKeyDown(KeyCode::Space);
    }
    feeder.join();
    // Takes in whatever was injected after the loop's last frame. If the feeder finished before
    // the loop began, this frame receives everything.
    engine.Frame();
    typed += Input::InputString().size();
    framesWithAPress += Input::GetKeyDown(KeyCode::Space);
    EXPECT_EQ(typed, static_cast<size_t>(kPresses));
    EXPECT_GE(framesWithAPress, 1);
    // A key pressed in a frame reads as held in that frame, so one more is run before checking
    // that it was let go.
    engine.Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::Space)) << "every press came with its release";
}

}  // namespace
