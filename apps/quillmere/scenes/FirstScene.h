#pragma once

namespace Quillmere::Player {

// The scene the player opens first, from data/scenes/Start.json.
inline constexpr const char* kFirstSceneName = "Start";

// Registers the component types the first scene's file holds; the scene itself is registered
// with the data folder's other screen files (Engine::ScreenFiles::RegisterFolder).
void RegisterFirstScene();

}  // namespace Quillmere::Player
