/*
 * Feeds argument lists to the player's option parser and checks what comes out: the values read,
 * the defaults for what was not given, and the reason for each refusal. The last test goes one
 * step further and hands parsed options to the engine's device state, to see whether the app then
 * takes itself for a tablet or a phone. Parsing leaves its result in the returned options and its
 * reason in a string the caller owns, so the tests look at both.
 */
#include "PlayerOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Screen.h"
#include "utilities/DeviceUtils.h"

namespace {

using Engine::RuntimePlatform;
using Quillmere::Player::ParseOptions;
using Quillmere::Player::PlayerOptions;

// Several tests reuse one string over many calls; clearing it first keeps an earlier refusal's
// reason from being read as this call's.
std::optional<PlayerOptions> Parse(const std::vector<std::string>& arguments, std::string& error) {
    error.clear();
    return ParseOptions(arguments, error);
}

TEST(PlayerOptionsTest, ReadsTheScreenTheDensityAndThePlatform) {
    std::string error;
    // The argument given sets none of the fields checked below, so these are the defaults. The
    // size falls back to real numbers, while the density and the platform stay empty, which keeps
    // "not given" apart from any value.
    const auto defaults = Parse({"--headless"}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->screenWidth, 1280);
    EXPECT_EQ(defaults->screenHeight, 720);
    EXPECT_FALSE(defaults->dpi);
    EXPECT_FALSE(defaults->platform);

    const auto tablet =
        Parse({"--screen", "2048x1536", "--dpi", "264", "--platform", "android"}, error);
    ASSERT_TRUE(tablet) << error;
    EXPECT_EQ(tablet->screenWidth, 2048);
    EXPECT_EQ(tablet->screenHeight, 1536);
    EXPECT_EQ(tablet->dpi, 264.0f);
    EXPECT_EQ(tablet->platform, RuntimePlatform::Android);

    struct Named {
        const char* name;
        RuntimePlatform platform;
    };
    for (const Named& named :
         {Named{"android", RuntimePlatform::Android}, Named{"ios", RuntimePlatform::IPhonePlayer},
          Named{"linux", RuntimePlatform::LinuxPlayer}}) {
        const auto parsed = Parse({"--platform", named.name}, error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->platform, named.platform);
    }
    // 420.5 has an exact float representation, so the comparison below needs no tolerance.
    const auto fractional = Parse({"--dpi", "420.5"}, error);
    ASSERT_TRUE(fractional) << error;
    EXPECT_EQ(fractional->dpi, 420.5f);
}

TEST(PlayerOptionsTest, ReadsTheSceneToOpenAndTheObjectsToHide) {
    std::string error;
    const auto defaults = Parse({"--headless"}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_FALSE(defaults->sceneName);
    EXPECT_TRUE(defaults->hiddenPaths.empty());
    // A repeated --hide adds to the list instead of replacing the earlier path, and the paths keep
    // the order they were given in.
    const auto options = Parse(
        {"--scene", "SceneLoader", "--hide", "PhoneLayout/Splash", "--hide", "TabletLayout/Splash"},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->sceneName, "SceneLoader");
    EXPECT_EQ(options->hiddenPaths,
              (std::vector<std::string>{"PhoneLayout/Splash", "TabletLayout/Splash"}));
}

TEST(PlayerOptionsTest, ReadsTheScriptToDriveTheAppWith) {
    std::string error;
    const auto defaults = Parse({"--headless"}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_FALSE(defaults->drivePath);
    const auto options =
        Parse({"--headless", "--screen", "1080x1920", "--drive", "sign-in.steps"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->drivePath, "sign-in.steps");
    EXPECT_TRUE(options->headless);
}

TEST(PlayerOptionsTest, ReadsWhetherThePerformanceOverlayShowsFromTheStart) {
    struct Case {
        std::vector<std::string> arguments;
        bool stats;
    };
    // The flag takes no value, so it must neither swallow the argument after it nor be swallowed
    // by the one before: it is tried alone, last after "--rung 4", and first before "--drive".
    const Case cases[] = {
        {{"--headless"}, false},
        {{"--stats"}, true},
        {{"--headless", "--open", "model.unity3d", "--rung", "4", "--stats"}, true},
        {{"--stats", "--drive", "steps.txt"}, true},
    };
    for (const Case& c : cases) {
        // The last argument labels the case in a failure, so no case may have an empty argument
        // list.
        SCOPED_TRACE(c.arguments.back());
        std::string error;
        const auto options = Parse(c.arguments, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->stats, c.stats);
    }
    // The usage names the option and its key.
    const std::string usage = Quillmere::Player::kUsage;
    EXPECT_NE(usage.find("[--stats]"), std::string::npos);
    EXPECT_NE(usage.find("F3 shows"), std::string::npos);
}

TEST(PlayerOptionsTest, RefusesBadValuesWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Each text is looked for anywhere in the message. The first bad size therefore spells out the
    // whole sentence, and those after it need only the quoted value that ends it. The sizes try a
    // missing half, zero, a negative, a third number, one above 16384 and a capital X.
    const Case cases[] = {
        {{"--screen"}, "--screen needs a size, such as 1280x720"},
        {{"--screen", "1280"},
         "--screen needs WIDTHxHEIGHT in whole pixels from 1 to 16384, such "
         "as 1280x720, not '1280'"},
        {{"--screen", "0x720"}, "not '0x720'"},
        {{"--screen", "1280x-720"}, "not '1280x-720'"},
        {{"--screen", "1280x720x3"}, "not '1280x720x3'"},
        {{"--screen", "x720"}, "not 'x720'"},
        {{"--screen", "99999x720"}, "not '99999x720'"},
        {{"--screen", "1280X720"}, "not '1280X720'"},
        {{"--dpi"}, "--dpi needs a density in dots per inch"},
        {{"--dpi", "0"}, "--dpi needs a number of dots per inch above 0 and up to 10000, not '0'"},
        {{"--dpi", "-3"}, "not '-3'"},
        {{"--dpi", "nan"}, "not 'nan'"},
        {{"--dpi", "264dpi"}, "not '264dpi'"},
        {{"--platform"}, "--platform needs android, ios or linux"},
        {{"--platform", "Android"}, "--platform needs android, ios or linux, not 'Android'"},
        {{"--platform", "windows"}, "not 'windows'"},
        {{"--scene"}, "--scene needs the name of a scene"},
        {{"--hide"}, "--hide needs the path of an object"},
        {{"--scene", "SceneLoader", "--open", "model.unity3d"},
         "--scene and --open both choose the scene to show"},
        {{"--drive"}, "--drive needs the script to run"},
        {{"--drive", ""}, "--drive needs the script to run"},
        {{"--drive", "steps.txt", "--list-models", "a@example.com"},
         "--drive runs the app, --list-models only lists: give one"},
        {{"--list-models", "a@example.com", "--stats"},
         "--stats shows the app's frames, --list-models only lists: give one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::string error;
        EXPECT_FALSE(Parse(c.arguments, error));
        // The expected texts are not empty and Parse clears the string, so a refusal that gives no
        // reason fails here.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(PlayerOptionsTest, TheFactsReportedMakeATabletOrAPhone) {
    struct Case {
        std::vector<std::string> arguments;
        bool tablet;
        bool mobile;
    };
    // The diagonal in inches is what sets the first two cases apart: 2048x1536 has a diagonal of
    // 2560 pixels, about 9.7 inches at 264 dpi, while 1080x1920 has about 2203 pixels, only 5.2
    // inches at 420 dpi.
    const Case cases[] = {
        {{"--screen", "2048x1536", "--dpi", "264", "--platform", "android"}, true, true},
        {{"--screen", "1080x1920", "--dpi", "420", "--platform", "android"}, false, true},
        {{"--screen", "2048x1536", "--dpi", "264", "--platform", "ios"}, true, true},
        // Only phone platforms have tablets.
        {{"--screen", "2048x1536", "--dpi", "264", "--platform", "linux"}, false, false},
    };
    for (const Case& c : cases) {
        // Reads the size and the platform by position, so every case must list its six arguments
        // in this same order.
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments[5]);
        std::string error;
        const auto options = Parse(c.arguments, error);
        ASSERT_TRUE(options) << error;
        // The device reports the size it opened at; the options the rest.
        Engine::Screen::SetSize(options->screenWidth, options->screenHeight);
        Quillmere::Player::ApplyDeviceFacts(*options);
        EXPECT_EQ(Engine::Screen::Dpi(), *options->dpi);
        // Called for its effect, as the result is dropped. It has to come after the size and
        // density are set and before IsTablet is asked, because each round of the loop changes
        // those facts.
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
        EXPECT_EQ(Corvane::Core::DeviceUtils::IsTablet(), c.tablet);
        EXPECT_EQ(Engine::Application::IsMobilePlatform(), c.mobile);
    }
}

}  // namespace
