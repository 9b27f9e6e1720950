#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quillmere::Player {

struct PlayerOptions {
    bool headless = false;
    int64_t frames = -1;  // run until quit
    bool help = false;
};

// Reads the command line; a bad argument answers the reason in `error`.
std::optional<PlayerOptions> ParseOptions(const std::vector<std::string>& arguments,
                                          std::string& error);

inline constexpr const char* kUsage =
    "Usage: quillmere [--headless] [--frames N]\n"
    "  --headless   run without a window\n"
    "  --frames N   quit after N frames\n";

}  // namespace Quillmere::Player
