#include "input/MagneticClick.h"

#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "support/DrivenEngine.h"

namespace {

using Engine::Vector3;

constexpr Vector3 kStill{0, -1, 0};
constexpr Vector3 kEarthField{0, 0, 50};
constexpr Vector3 kMagnetNear{0, 0, 80};

// A detector seeded from a phone lying still in the earth's field and left to settle: the first
// update sees the whole acceleration as change.
class MagneticClickTest : public testing::Test {
  protected:
    void SetUp() override {
        Engine::Input::SetCompassEnabled(true);
        Engine::Input::InjectAcceleration(kStill);
        Engine::Input::InjectCompassRawVector(kEarthField);
        engine.Frame();
        detector.Init();
        EXPECT_EQ(Updates(30, kStill, kEarthField), 0);
    }

    // Clicks taken over `count` updates with the same readings.
    int Updates(int count, Vector3 acceleration, Vector3 field) {
        int clicks = 0;
        for (int i = 0; i < count; ++i) {
            detector.MagUpdate(acceleration, field);
            clicks += detector.Clicked() ? 1 : 0;
        }
        return clicks;
    }

    TestSupport::DrivenEngine engine;
    MagneticClick detector;
};

TEST_F(MagneticClickTest, InitSwitchesTheMagnetometerOnAndSeedsFromTheReadings) {
    Engine::Input::SetCompassEnabled(false);
    MagneticClick fresh;
    fresh.Init();
    EXPECT_TRUE(Engine::Input::CompassEnabled());
    EXPECT_FLOAT_EQ(fresh.magnetMagn, 50);
    EXPECT_FLOAT_EQ(fresh.magnetBaseLine, 50);
    EXPECT_FLOAT_EQ(fresh.tiltedMagn, 1);
    EXPECT_FLOAT_EQ(fresh.tiltedBaseLine, 1);
}

TEST_F(MagneticClickTest, AMagnetBroughtNearClicksOnceAndTheClickIsTakenOnce) {
    detector.MagUpdate(kStill, kMagnetNear);
    EXPECT_TRUE(detector.Clicked());
    EXPECT_FALSE(detector.Clicked());
    // Held in place: the condition holds on, then lapses as the slow average catches up.
    EXPECT_EQ(Updates(200, kStill, kMagnetNear), 0);
}

TEST_F(MagneticClickTest, TheMagnetRemovedAndBroughtBackClicksAgain) {
    EXPECT_EQ(Updates(3, kStill, kMagnetNear), 1);
    EXPECT_EQ(Updates(200, kStill, kEarthField), 0);
    EXPECT_EQ(Updates(3, kStill, kMagnetNear), 1);
}

TEST_F(MagneticClickTest, ASteadyFieldNeverClicks) {
    EXPECT_EQ(Updates(500, kStill, kEarthField), 0);
}

TEST_F(MagneticClickTest, AFieldRiseOfTenPercentOrLessDoesNotClick) {
    EXPECT_EQ(Updates(100, kStill, {0, 0, 54}), 0);
}

TEST_F(MagneticClickTest, ShakingThePhoneSuppressesClicks) {
    // The acceleration changes by 0.6 g every update; once the shaking is under way the field
    // jumps up and down.
    int clicks = 0;
    for (int i = 0; i < 60; ++i) {
        const Vector3 shaken = i % 2 ? Vector3{0.3f, -1, 0} : Vector3{-0.3f, -1, 0};
        detector.MagUpdate(shaken, i >= 10 && i % 10 < 5 ? kMagnetNear : kEarthField);
        clicks += detector.Clicked() ? 1 : 0;
    }
    EXPECT_EQ(clicks, 0);
}

TEST(MagneticClickZeroFieldTest, OnlyZeroFieldsNeverClick) {
    TestSupport::DrivenEngine engine;
    Engine::Input::InjectAcceleration(kStill);
    engine.Frame();
    MagneticClick detector;
    detector.Init();
    int clicks = 0;
    for (int i = 0; i < 100; ++i) {
        detector.MagUpdate(kStill, Vector3{});
        clicks += detector.Clicked() ? 1 : 0;
    }
    EXPECT_EQ(clicks, 0);
}

}  // namespace
