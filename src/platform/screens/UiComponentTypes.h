#pragma once

namespace Engine {

// Lets screen files and scene bundles hold the user interface's components: Engine.Canvas,
// Engine.GraphicRaycaster, Engine.EventSystem, Engine.Image, Engine.Text, Engine.Button,
// Engine.Toggle and Engine.Slider. Called once before such files are read (calling it again does
// nothing).
void RegisterUiComponentTypes();

}  // namespace Engine
