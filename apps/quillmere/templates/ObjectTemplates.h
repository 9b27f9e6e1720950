#pragma once

namespace Quillmere::Player {

// Registers the object templates a model scene is set up with: "Prefabs/AlwaysActiveObject",
// "Prefabs/VrComponents", "Prefabs/MobileFPSController", "Prefabs/MobileDualTouchControls" and
// "Prefabs/MobileDualTouchControlsTablet".
void RegisterObjectTemplates();

}  // namespace Quillmere::Player
