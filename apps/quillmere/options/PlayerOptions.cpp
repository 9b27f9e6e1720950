/*
 * Turns the command line into a PlayerOptions in one pass from left to right, then refuses
 * combinations that do not go together. A failure puts its reason in `error` and returns nullopt,
 * so the caller does not receive half-read options. Numbers must take up the full text of their
 * value. ApplyDeviceFacts stands apart from the parsing: it passes the density and platform on to
 * the engine, and can be called again when something else has reported them anew.
 */
#include "PlayerOptions.h"

#include <charconv>

#include "platform/engine/Screen.h"

namespace Quillmere::Player {
namespace {

// A whole number of the value's full text, at least `least`.
template <class Number>
std::optional<Number> WholeNumber(const std::string& value, Number least) {
    Number number{};
    // from_chars ignores the locale, takes no leading space or plus sign, and reports overflow in
    // `status`. The test of `end` refuses trailing text: "12px" reads as 12 but stops at the p. An
    // empty value fails through `status`.
    auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (status != std::errc() || end != value.data() + value.size() || number < least)
        return std::nullopt;
    return number;
}

// The largest side of a surface asked for: beyond what GL devices draw into.
constexpr int kLargestSide = 16384;
// The limit is inclusive, and the --dpi message quotes it cast to int, so a fraction here would
// not show there.
constexpr float kHighestDpi = 10000;

// "WxH", both whole numbers of pixels from 1 to kLargestSide.
bool ReadScreenSize(const std::string& value, PlayerOptions& options) {
    // Splits at the first x: "1280x720" gives "1280" and "720", while "1280x720x2" leaves "720x2",
    // which WholeNumber refuses. An empty side fails there too.
    const size_t x = value.find('x');
    if (x == std::string::npos)
        return false;
    const auto width = WholeNumber<int>(value.substr(0, x), 1);
    const auto height = WholeNumber<int>(value.substr(x + 1), 1);
    if (!width || !height || *width > kLargestSide || *height > kLargestSide)
        return false;
    // Written only once both sides have passed, so a refused size leaves the options untouched.
    options.screenWidth = *width;
    options.screenHeight = *height;
    return true;
}

std::optional<float> Density(const std::string& value) {
    float dpi = 0;
    auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // Written as !(dpi > 0) because from_chars also reads "nan", for which dpi <= 0 would be false
    // and let it through. "inf" passes this test and is stopped by the upper limit.
    if (status != std::errc() || end != value.data() + value.size() || !(dpi > 0) ||
        dpi > kHighestDpi)
        return std::nullopt;
    return dpi;
}

// Case matters: "Android" is not recognised.
std::optional<Engine::RuntimePlatform> PlatformNamed(const std::string& name) {
    if (name == "android")
        return Engine::RuntimePlatform::Android;
    if (name == "ios")
        return Engine::RuntimePlatform::IPhonePlayer;
    if (name == "linux")
        return Engine::RuntimePlatform::LinuxPlayer;
    return std::nullopt;
}

}  // namespace

// Expects the arguments without the program's name. A repeated option overwrites the earlier one,
// so --frames 10 --frames 20 gives 20, except --hide, which collects its paths. --help does not
// end the parsing: a bad argument after it still fails.
std::optional<PlayerOptions> ParseOptions(const std::vector<std::string>& arguments,
                                          std::string& error) {
    PlayerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The value after an option, or nothing (with the reason) when it is missing.
        auto value = [&](const char* what) -> std::optional<std::string> {
            // An empty argument counts as missing, but one that looks like an option is taken as
            // the value: --scene --vr asks for a scene named "--vr".
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = argument + " needs " + what;
                return std::nullopt;
            }
            // Advances the loop's own `i`, captured by reference, so that the value is not read
            // again as an option: with --frames at 2, this returns argument 3 and the loop goes on
            // at 4.
            return arguments[++i];
        };
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--vr") {
            options.vr = true;
        } else if (argument == "--stats") {
            options.stats = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--frames") {
            auto given = value("a number of frames");
            if (!given)
                return std::nullopt;
            // At least 1, which keeps a given count apart from the default of -1 that means no
            // limit.
            auto frames = WholeNumber<int64_t>(*given, 1);
            if (!frames) {
                error = "--frames needs a positive whole number, not '" + *given + "'";
                return std::nullopt;
            }
            options.frames = *frames;
        } else if (argument == "--rung") {
            auto given = value("a rung of the quality stack");
            if (!given)
                return std::nullopt;
            options.rung = WholeNumber<int>(*given, 0);
            // Tests whether a number was read, not whether it is nonzero, so rung 0 is accepted.
            if (!options.rung) {
                error = "--rung needs a whole number from 0, not '" + *given + "'";
                return std::nullopt;
            }
        } else if (argument == "--screen") {
            auto given = value("a size, such as 1280x720");
            if (!given)
                return std::nullopt;
            if (!ReadScreenSize(*given, options)) {
                error = "--screen needs WIDTHxHEIGHT in whole pixels from 1 to " +
                        std::to_string(kLargestSide) + ", such as 1280x720, not '" + *given + "'";
                return std::nullopt;
            }
        } else if (argument == "--dpi") {
            auto given = value("a density in dots per inch");
            if (!given)
                return std::nullopt;
            if (!(options.dpi = Density(*given))) {
                error = "--dpi needs a number of dots per inch above 0 and up to " +
                        std::to_string(static_cast<int>(kHighestDpi)) + ", not '" + *given + "'";
                return std::nullopt;
            }
        } else if (argument == "--platform") {
            auto given = value("android, ios or linux");
            if (!given)
                return std::nullopt;
            if (!(options.platform = PlatformNamed(*given))) {
                error = "--platform needs android, ios or linux, not '" + *given + "'";
                return std::nullopt;
            }
        } else if (argument == "--screenshot") {
            // `value` has already put the reason in `error`, so options that take any text only
            // pass the failure on.
            if (!(options.screenshotPath = value("the PNG file to write")))
                return std::nullopt;
        } else if (argument == "--scene") {
            if (!(options.sceneName = value("the name of a scene, such as SceneLoader")))
                return std::nullopt;
        } else if (argument == "--hide") {
            auto given = value("the path of an object, such as PhoneLayout/Splash");
            if (!given)
                return std::nullopt;
            options.hiddenPaths.push_back(*given);
        } else if (argument == "--open") {
            if (!(options.openPath = value("the scene bundle to open")))
                return std::nullopt;
        } else if (argument == "--drive") {
            if (!(options.drivePath = value("the script to run")))
                return std::nullopt;
        } else if (argument == "--list-models") {
            if (!(options.listModelsEmail = value("the account's e-mail address")))
                return std::nullopt;
        } else {
            error = "unknown argument '" + argument + "'";
            return std::nullopt;
        }
    }
    // Combinations are checked after the loop so that the order of the options does not matter:
    // --rung 3 before or after --open passes alike. The first check that fails supplies the
    // reason.
    if (options.rung && !options.openPath) {
        error = "--rung needs a model to hold (--open)";
        return std::nullopt;
    }
    if (options.sceneName && options.openPath) {
        error = "--scene and --open both choose the scene to show: give one";
        return std::nullopt;
    }
    if (options.drivePath && options.listModelsEmail) {
        error = "--drive runs the app, --list-models only lists: give one";
        return std::nullopt;
    }
    if (options.stats && options.listModelsEmail) {
        error = "--stats shows the app's frames, --list-models only lists: give one";
        return std::nullopt;
    }
    if (options.vr && !options.openPath) {
        error = "--vr needs a model to show (--open)";
        return std::nullopt;
    }
    return options;
}

// An option that was not given leaves the engine's own value alone. The values are set outright
// rather than adjusted, so calling this every frame has the same result as calling it once.
void ApplyDeviceFacts(const PlayerOptions& options) {
    if (options.dpi)
        Engine::Screen::SetDpi(*options.dpi);
    if (options.platform)
        Engine::Application::SetPlatform(*options.platform);
}

}  // namespace Quillmere::Player
