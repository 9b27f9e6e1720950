/*
 * Checks the motion sensors at two levels: the readings that Input hands out, and the integrator
 * that turns rates of rotation into an attitude. Readings given to Input take effect with
 * engine.Frame(), while the compass switch works at once. The integrator is tested on its own,
 * without engine or fixture, and its result depends only on the rates and the timestamps passed to
 * Add. Angles are in degrees for quaternions but in radians per second for sensor rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/engine/Screen.h"
#include "platform/input/GyroscopeIntegrator.h"
#include "platform/input/Input.h"

namespace InputTests {
namespace {

using Engine::Input;
using Engine::Quaternion;
using Engine::Vector3;

struct GyroCase {
    std::string name;
    bool deviceHasOne;
    // Empty means that nobody asked. With {true, false} the later call wins and the gyroscope ends
    // up off.
    std::vector<bool> asked;  // SetGyroEnabled calls, in order
    bool attitudeFed;
    bool enabled;
};

void PrintTo(const GyroCase& gyroCase, std::ostream* out) {
    *out << gyroCase.name;
}

class GyroEnabledTest : public DesktopInputParamTest<GyroCase> {};

TEST_P(GyroEnabledTest, OnWhenAskedForOnADeviceWithOneOrOnceFedAnAttitude) {
    // Set before the requests below, so that they already meet the device the case describes.
    Engine::SystemInfo::SetSupportsGyroscope(GetParam().deviceHasOne);
    for (bool enabled : GetParam().asked)
        Input::SetGyroEnabled(enabled);
    if (GetParam().attitudeFed)
        Input::InjectGyroAttitude(Quaternion::AngleAxis(30, Vector3::Up()));
    // Needed for the fed attitude, which switches the gyroscope on only when the frame takes it
    // in.
    engine.Frame();
    EXPECT_EQ(Input::GyroEnabled(), GetParam().enabled);
}

// The last case has neither a gyroscope nor a request, yet expects it on, because a fed attitude
// is enough by itself.
INSTANTIATE_TEST_SUITE_P(
    Rules, GyroEnabledTest,
    testing::Values(GyroCase{"NotAskedFor", true, {}, false, false},
                    GyroCase{"AskedForOnADeviceWithOne", true, {true}, false, true},
                    GyroCase{"AskedForOnADeviceWithout", false, {true}, false, false},
                    GyroCase{"AskedForThenSwitchedOff", true, {true, false}, false, false},
                    GyroCase{"FedAnAttitudeUnasked", false, {}, true, true}),
    [](const testing::TestParamInfo<GyroCase>& info) { return info.param.name; });

TEST_F(DesktopInputTest, TheAttitudeIsTheLastOneFedFromTheNextFrameOn) {
    EXPECT_EQ(Input::GyroAttitude(), Quaternion::Identity());
    Input::InjectGyroAttitude(Quaternion::AngleAxis(30, Vector3::Up()));
    const Quaternion turned = Quaternion::AngleAxis(90, Vector3::Up());
    // Doubling all four parts gives a quaternion of length 2, whose squares sum to 4. The sum of 1
    // expected below shows that the attitude is normalized on its way in. It also replaces the 30
    // degree attitude injected earlier in the same frame.
    Input::InjectGyroAttitude({turned.x * 2, turned.y * 2, turned.z * 2, turned.w * 2});
    EXPECT_FALSE(Input::GyroEnabled());
    engine.Frame();
    EXPECT_TRUE(Input::GyroEnabled());
    const Quaternion attitude = Input::GyroAttitude();
    EXPECT_NEAR(attitude.x * attitude.x + attitude.y * attitude.y + attitude.z * attitude.z +
                    attitude.w * attitude.w,
                1, 1e-5f)
        << "a unit quaternion";
    // The tolerance allows for rounding from the normalization; had the first attitude won, the
    // angle would be 60 degrees.
    EXPECT_LT(Quaternion::Angle(attitude, turned), 0.01f);
}

TEST_F(DesktopInputTest, TheCompassReadsItsLastFieldOnlyWhileSwitchedOn) {
    Input::SetCompassEnabled(true);
    EXPECT_EQ(Input::CompassRawVector(), Vector3::Zero()) << "switched on, not read yet";
    Input::SetCompassEnabled(false);
    // Fed while the compass is off, the field reads as zero but is remembered: switching on below
    // shows it without another frame.
    Input::InjectCompassRawVector({10, -20, 30});
    engine.Frame();
    EXPECT_FALSE(Input::CompassEnabled());
    EXPECT_EQ(Input::CompassRawVector(), Vector3::Zero());
    Input::SetCompassEnabled(true);
    EXPECT_TRUE(Input::CompassEnabled());
    EXPECT_EQ(Input::CompassRawVector(), (Vector3{10, -20, 30}));
    Input::InjectCompassRawVector({1, 2, 3});
    engine.Frame();
    EXPECT_EQ(Input::CompassRawVector(), (Vector3{1, 2, 3}));
    Input::SetCompassEnabled(false);
    EXPECT_EQ(Input::CompassRawVector(), Vector3::Zero());
}

TEST_F(DesktopInputTest, TheAccelerationIsTheLastOneFedAndZeroBeforeAny) {
    EXPECT_EQ(Input::Acceleration(), Vector3::Zero());
    Input::InjectAcceleration({0.5f, 0, 0});
    Input::InjectAcceleration({0, -1, 0});
    engine.Frame();
    // The later reading replaces the earlier one of the same frame; a sum would have been (0.5,
    // -1, 0).
    EXPECT_EQ(Input::Acceleration(), (Vector3{0, -1, 0}));
    engine.Frame();
    EXPECT_EQ(Input::Acceleration(), (Vector3{0, -1, 0})) << "kept until the next reading";
}

// Half of pi radians, that is 90 degrees, per second.
constexpr float kQuarterTurnPerSecond = 3.14159265358979f / 2;

struct TurnCase {
    std::string name;
    Vector3 rate;  // as a sensor reports it
    Vector3 from;
    Vector3 to;
};

void PrintTo(const TurnCase& turn, std::ostream* out) {
    *out << turn.name;
}

class GyroscopeIntegratorTest : public testing::TestWithParam<TurnCase> {};

TEST_P(GyroscopeIntegratorTest, ASecondOfAQuarterTurnPerSecondTurnsTheWorldAxesAQuarter) {
    Engine::GyroscopeIntegrator gyroscope;
    // Timestamps are in microseconds. The loop makes 101 readings because the first only sets the
    // starting time; the other 100 cover 10 ms each, which makes one second and 90 degrees in
    // total.
    for (uint64_t step = 0; step <= 100; ++step)
        gyroscope.Add(GetParam().rate, step * 10'000);  // 100 readings a second
    const Vector3 turned = gyroscope.Attitude() * GetParam().from;
    // The tolerance absorbs the rounding gathered over a hundred small rotations.
    EXPECT_NEAR(turned.x, GetParam().to.x, 1e-3f);
    EXPECT_NEAR(turned.y, GetParam().to.y, 1e-3f);
    EXPECT_NEAR(turned.z, GetParam().to.z, 1e-3f);
}

// Sensors turn counter-clockwise about axes with z towards the user; the world looks away.
INSTANTIATE_TEST_SUITE_P(Axes, GyroscopeIntegratorTest,
                         testing::Values(TurnCase{"YawTurnsTheGazeLeft",
                                                  {0, kQuarterTurnPerSecond, 0},
                                                  Vector3::Forward(),
                                                  -Vector3::Right()},
                                         TurnCase{"PitchTurnsTheGazeUp",
                                                  {kQuarterTurnPerSecond, 0, 0},
                                                  Vector3::Forward(),
                                                  Vector3::Up()},
                                         TurnCase{"RollTurnsTheRightSideUp",
                                                  {0, 0, kQuarterTurnPerSecond},
                                                  Vector3::Right(),
                                                  Vector3::Up()}),
                         [](const testing::TestParamInfo<TurnCase>& info) {
                             return info.param.name;
                         });

TEST(GyroscopeIntegratorGapTest, TheFirstReadingAndOneAfterALongGapTurnNothing) {
    Engine::GyroscopeIntegrator gyroscope;
    const Vector3 rate{0, kQuarterTurnPerSecond, 0};
    // A first reading has no earlier one to measure from, so its large timestamp must not count as
    // five seconds of turning.
    EXPECT_EQ(gyroscope.Add(rate, 5'000'000), Quaternion::Identity());
    // The gap of 500,000 microseconds is skipped, but this reading still becomes the new starting
    // point. The next one therefore turns by 0.01 s * 90 = 0.9 degrees, not by the 45.9 degrees
    // since the first reading.
    EXPECT_EQ(gyroscope.Add(rate, 5'500'000), Quaternion::Identity()) << "half a second later";
    const Quaternion step = gyroscope.Add(rate, 5'510'000);
    EXPECT_NEAR(Quaternion::Angle(step, Quaternion::Identity()), 0.9f, 1e-3f)
        << "10 ms at 90 degrees a second";
}

}  // namespace
}  // namespace InputTests
