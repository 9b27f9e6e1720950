#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Quillmere::Player {

// The scene the player opens first, from data/scenes/Start.json.
inline constexpr const char* kFirstSceneName = "Start";

// Registers every component type the app's screen files hold, the user interface's own and the
// app's, by the names the files use; the screens themselves are registered with the data
// folder's screen files (Engine::ScreenFiles::RegisterFolder). Calling it again does nothing.
void RegisterScreenComponentTypes();

// The names of the scenes the data folder's screen files hold (scenes/<Name>.json), in
// alphabetical order; none when it has no scenes folder.
std::vector<std::string> SceneNames(const std::filesystem::path& dataFolder);

}  // namespace Quillmere::Player
