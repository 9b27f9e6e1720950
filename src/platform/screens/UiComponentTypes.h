#pragma once

namespace Engine {

// Lets screen files and scene bundles hold the user interface's components, each under
// "Engine." and its type's name (Engine.Canvas, Engine.InputField, Engine.ScrollRect, ...).
// Called once before such files are read (calling it again does nothing).
void RegisterUiComponentTypes();

}  // namespace Engine
