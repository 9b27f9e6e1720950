#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Application.h"

namespace Quillmere::Player {

struct PlayerOptions {
    bool headless = false;
    int64_t frames = -1;  // run until quit
    bool help = false;
    // Where to write a PNG of the last frame before quitting.
    std::optional<std::string> screenshotPath;
    // The scene of the screen files to open instead of the first scene ("SceneLoader").
    std::optional<std::string> sceneName;
    // Objects to switch off once their scene has loaded, by their paths of names from a root
    // object: what lies beneath a panel can then be screenshotted.
    std::vector<std::string> hiddenPaths;
    // A scene bundle whose first scene opens instead of the first scene.
    std::optional<std::string> openPath;
    // The rung of the default quality stack to hold the opened model at.
    std::optional<int> rung;
    // Show the opened model in the phone headset: both eyes side by side through the lenses.
    bool vr = false;
    // Show the performance overlay from the start (F3 shows and hides it either way).
    bool stats = false;
    // A script of steps to run in the app, one a line, as a person would use it; the run ends
    // after its last step.
    std::optional<std::string> drivePath;
    // Sign in as this address, print the account's models and quit, without a window.
    std::optional<std::string> listModelsEmail;
    // The size of the window or headless surface, in pixels.
    int screenWidth = 1280;
    int screenHeight = 720;
    // The screen's density to report instead of the display's.
    std::optional<float> dpi;
    // The platform to report running on, so that a desktop shows what a phone or tablet would.
    std::optional<Engine::RuntimePlatform> platform;
};

// Reads the command line; a bad argument answers the reason in `error`.
std::optional<PlayerOptions> ParseOptions(const std::vector<std::string>& arguments,
                                          std::string& error);

// Reports the density and the platform the options ask for (the device, once opened, reports
// the screen's size).
void ApplyDeviceFacts(const PlayerOptions& options);

inline constexpr const char* kUsage =
    "Usage: quillmere [--headless] [--frames N] [--screenshot FILE] [--screen WxH] [--dpi N]\n"
    "                 [--platform android|ios|linux] [--scene NAME] [--hide PATH]...\n"
    "                 [--open MODEL.unity3d [--rung N] [--vr]] [--drive FILE] [--stats]\n"
    "       quillmere --list-models EMAIL\n"
    "  --headless             run without a window\n"
    "  --screen WxH           a window or headless surface of W x H pixels (default 1280x720)\n"
    "  --dpi N                report a screen density of N dots per inch\n"
    "  --platform NAME        report running on android, ios or linux (the default), so that\n"
    "                         the phone and tablet rules apply: with --screen 2048x1536 --dpi 264\n"
    "                         --platform android the app sees a tablet\n"
    "  --frames N             quit after N frames\n"
    "  --screenshot FILE      write a PNG of the last frame to FILE before quitting\n"
    "  --scene NAME           open the scene NAME of the screen files (data/scenes/NAME.json)\n"
    "                         instead of the first scene, such as SceneLoader\n"
    "  --hide PATH            switch off the object at PATH (names from a root object, such as\n"
    "                         PhoneLayout/Splash) once its scene has loaded; may be repeated\n"
    "  --open MODEL.unity3d   open the first scene of a scene bundle\n"
    "  --rung N               hold it at rung N (0 to 10) of the default quality stack\n"
    "  --vr                   show it in the cardboard headset: two eye views side by side\n"
    "  --drive FILE           run the steps of the script FILE in the app (tap, type, key, wait,\n"
    "                         expect, screenshot...; see the README) and quit after the last:\n"
    "                         exit status 1 when a step fails, 2 when the script is refused\n"
    "  --stats                show the performance overlay from the start: the frame times\n"
    "                         of the last 120 frames, the quality rung, draw calls, triangles,\n"
    "                         device memory and the model cache's hits and misses; F3 shows\n"
    "                         and hides it\n"
    "  --list-models EMAIL    sign in as EMAIL (the password is read from standard input unless\n"
    "                         that user is remembered), print the account's models for this\n"
    "                         platform, newest first, one a line, and quit\n";

}  // namespace Quillmere::Player
