#include "PlayerOptions.h"

#include <charconv>

namespace Quillmere::Player {

std::optional<PlayerOptions> ParseOptions(const std::vector<std::string>& arguments,
                                          std::string& error) {
    PlayerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--frames") {
            if (i + 1 >= arguments.size()) {
                error = "--frames needs a number of frames";
                return std::nullopt;
            }
            const std::string& value = arguments[++i];
            int64_t frames = 0;
            auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (status != std::errc() || end != value.data() + value.size() || frames <= 0) {
                error = "--frames needs a positive whole number, not '" + value + "'";
                return std::nullopt;
            }
            options.frames = frames;
        } else if (argument == "--screenshot") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = "--screenshot needs the PNG file to write";
                return std::nullopt;
            }
            options.screenshotPath = arguments[++i];
        } else if (argument == "--list-models") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = "--list-models needs the account's e-mail address";
                return std::nullopt;
            }
            options.listModelsEmail = arguments[++i];
        } else {
            error = "unknown argument '" + argument + "'";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace Quillmere::Player
