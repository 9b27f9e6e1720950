#pragma once

namespace Quillmere::Player {

// The scene the player opens first.
inline constexpr const char* kFirstSceneName = "Start";

// Registers the builder of the first scene with the scene manager.
void RegisterFirstScene();

}  // namespace Quillmere::Player
