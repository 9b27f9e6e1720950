/*
 * Turns the command line into PlayerOptions, or into nothing and a reason in `error`. One pass
 * goes from left to right, in which an option with a value also consumes the argument after it;
 * the first problem ends the parsing. Rules between options are checked after the pass, so the
 * order they are given in does not matter.
 */
#include "PlayerOptions.h"

#include <charconv>

namespace Quillmere::Player {
namespace {

// A whole number of the value's full text, at least `least`.
template <class Number>
std::optional<Number> WholeNumber(const std::string& value, Number least) {
    Number number{};
    // from_chars stops at the first character that does not fit, so "12x" reads 12 but leaves
    // `end` at the x and is refused. Text without digits, or a number too large for the type, sets
    // `status`.
    auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (status != std::errc() || end != value.data() + value.size() || number < least)
        return std::nullopt;
    return number;
}

}  // namespace

std::optional<PlayerOptions> ParseOptions(const std::vector<std::string>& arguments,
                                          std::string& error) {
    PlayerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The value after an option, or nothing (with the reason) when it is missing.
        auto value = [&](const char* what) -> std::optional<std::string> {
            // An empty argument counts as missing. Any other is taken as it stands, even one that
            // looks like an option: "--frames --vr" fails because "--vr" is no number.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = argument + " needs " + what;
                return std::nullopt;
            }
            // Moves the loop's own index, so that the value is not read as an option next.
            return arguments[++i];
        };
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--vr") {
            options.vr = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--frames") {
            auto given = value("a number of frames");
            if (!given)
                return std::nullopt;
            // The minimum of 1 keeps the default of -1, which means run until quit, out of reach
            // of the command line.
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
            // Only the lower bound is checked here; ModelViewer compares the rung with the size of
            // the quality stack.
            options.rung = WholeNumber<int>(*given, 0);
            if (!options.rung) {
                error = "--rung needs a whole number from 0, not '" + *given + "'";
                return std::nullopt;
            }
        } else if (argument == "--screenshot") {
            if (!(options.screenshotPath = value("the PNG file to write")))
                return std::nullopt;
        } else if (argument == "--open") {
            if (!(options.openPath = value("the scene bundle to open")))
                return std::nullopt;
        } else if (argument == "--list-models") {
            if (!(options.listModelsEmail = value("the account's e-mail address")))
                return std::nullopt;
        } else {
            error = "unknown argument '" + argument + "'";
            return std::nullopt;
        }
    }
    if (options.rung && !options.openPath) {
        error = "--rung needs a model to hold (--open)";
        return std::nullopt;
    }
    if (options.vr && !options.openPath) {
        error = "--vr needs a model to show (--open)";
        return std::nullopt;
    }
    return options;
}

}  // namespace Quillmere::Player
