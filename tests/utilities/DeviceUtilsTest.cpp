/*
 * Checks the screen's diagonal in inches, the tablet decision built on it, and when the diagonal
 * is computed and logged. DeviceUtils keeps the last diagonal for the whole process, and passing
 * true computes it afresh from the current screen. The fixture restores the screen and application
 * settings but not that kept value, so each test begins by forcing a calculation. IsTablet works
 * from the kept value together with the current platform.
 */
#include "utilities/DeviceUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Screen.h"
#include "support/LogCapture.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::DeviceUtils;
using Engine::RuntimePlatform;

// The screen and platform are process-wide facts; each test puts back what it changed.
class DeviceSize : public ::testing::Test {
  protected:
    ~DeviceSize() override {
        Engine::Screen::SetSize(width, height);
        Engine::Screen::SetDpi(dpi);
        Engine::Application::SetPlatform(platform);
        Engine::Application::SetDevelopmentBuild(development);
    }

    static void SetScreen(int w, int h, float d) {
        Engine::Screen::SetSize(w, h);
        Engine::Screen::SetDpi(d);
    }

    // These are read while the fixture is constructed, before the test body changes anything, and
    // the destructor writes them back even after a failed assertion.
    const int width = Engine::Screen::Width();
    const int height = Engine::Screen::Height();
    const float dpi = Engine::Screen::Dpi();
    const RuntimePlatform platform = Engine::Application::Platform();
    const bool development = Engine::Application::IsDevelopmentBuild();
};

TEST_F(DeviceSize, DiagonalAndTabletByScreenAndPlatform) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        std::string what;
        int width, height;
        float dpi;
        float diagonal;
        float tolerance;
        bool tabletOnPhonePlatforms;
    };
    // The diagonal is the pixel diagonal over the density: 2560 by 1600 gives about 3018.9 pixels,
    // and at 320 per inch 9.434 inches. A tablet has to be above 6.5 inches, not at it. A density
    // of 0 gives infinity, which also counts as above.
    const std::vector<Case> cases = {
        {"phone", 1920, 1080, 420, 5.2453f, 1e-3f, false},
        {"tablet", 2560, 1600, 320, 9.4340f, 1e-3f, true},
        {"tablet in portrait", 1600, 2560, 320, 9.4340f, 1e-3f, true},
        // 2.5 by 6 inches: every step is exact in floats, so this really is 6.5.
        {"exactly the threshold is a phone", 400, 960, 160, 6.5f, 0, false},
        {"no density", 1080, 1920, 0, kInfinity, 0, true},
    };
    const std::vector<RuntimePlatform> phonePlatforms = {RuntimePlatform::Android,
                                                         RuntimePlatform::IPhonePlayer};
    const std::vector<RuntimePlatform> otherPlatforms = {
        RuntimePlatform::LinuxPlayer, RuntimePlatform::WindowsPlayer, RuntimePlatform::LinuxEditor,
        RuntimePlatform::WindowsEditor, RuntimePlatform::OSXEditor};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetScreen(c.width, c.height, c.dpi);
        // Forced, or each case after the first would see the diagonal of the case before it.
        const float diagonal = DeviceUtils::DeviceDiagonalSizeInInches(true);
        // Infinity minus infinity is not a number, so the infinite case is checked apart from the
        // tolerance comparison.
        if (std::isinf(c.diagonal)) {
            EXPECT_TRUE(std::isinf(diagonal) && diagonal > 0) << diagonal;
        } else {
            EXPECT_NEAR(diagonal, c.diagonal, c.tolerance);
        }
        for (RuntimePlatform platform : phonePlatforms) {
            // Changing the platform needs no new calculation: the same kept diagonal gives a
            // different answer by platform.
            Engine::Application::SetPlatform(platform);
            EXPECT_EQ(DeviceUtils::IsTablet(), c.tabletOnPhonePlatforms);
        }
        // On these platforms the size does not matter; even 9.43 inches or infinity is no tablet.
        for (RuntimePlatform platform : otherPlatforms) {
            Engine::Application::SetPlatform(platform);
            EXPECT_FALSE(DeviceUtils::IsTablet());
        }
    }
}

TEST_F(DeviceSize, TheDiagonalIsKeptUntilARecalculationIsForced) {
    Engine::Application::SetPlatform(RuntimePlatform::Android);
    SetScreen(1920, 1080, 420);
    const float phone = DeviceUtils::DeviceDiagonalSizeInInches(true);

    SetScreen(2560, 1600, 320);
    // The screen is now a 9.43-inch one, but without force, given or by default, the phone's 5.245
    // inches are answered.
    EXPECT_EQ(DeviceUtils::DeviceDiagonalSizeInInches(false), phone);
    EXPECT_EQ(DeviceUtils::DeviceDiagonalSizeInInches(), phone);
    EXPECT_FALSE(DeviceUtils::IsTablet()) << "the tablet test never recalculates";

    EXPECT_NEAR(DeviceUtils::DeviceDiagonalSizeInInches(true), 9.434f, 1e-3f);
    EXPECT_TRUE(DeviceUtils::IsTablet());
}

TEST_F(DeviceSize, TheComputedDiagonalIsLoggedInDevelopmentBuildsOnly) {
    SetScreen(2560, 1600, 320);
    for (bool developmentBuild : {true, false}) {
        SCOPED_TRACE(developmentBuild);
        Engine::Application::SetDevelopmentBuild(developmentBuild);
        // A new capture for each pass, so the counts start from zero both times.
        TestSupport::LogCapture log;
        DeviceUtils::DeviceDiagonalSizeInInches(true);
        EXPECT_EQ(log.Count("Getting device inches: 9.43"), developmentBuild ? 1u : 0u)
            << log.All();
        DeviceUtils::DeviceDiagonalSizeInInches(false);
        // The shorter text matches any logged diagonal, so a count still at 1 shows that the
        // unforced call added no line.
        EXPECT_EQ(log.Count("Getting device inches: "), developmentBuild ? 1u : 0u)
            << "a kept value is not computed again";
    }
}

}  // namespace
}  // namespace UtilitiesTests
