#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DriveScript.h"
#include "platform/engine/GUI.h"

namespace Engine {
class SceneObject;
class Text;
}  // namespace Engine

namespace Quillmere::Drive {

// What the running app shows, as a script's steps look at it: its objects by their targets,
// their texts as drawn, their rectangles on the screen.

// The text a text element shows: as translated into it, its markup read and left out.
std::string ShownText(const Engine::Text& text);

// Every text shown now: those of the active text elements of the loaded scenes, then the labels
// the immediate-mode GUI drew this frame (read once the frame's OnGUI calls have run).
std::vector<std::string> ShownTexts();
bool IsShown(const std::string& text);

// A target looked for: the object, or what there is instead to say why there is none.
struct Found {
    Engine::SceneObject* object = nullptr;
    // Without the object: for a path, the longest part of it that exists ("" for none).
    std::optional<std::string> nearestPath;
};

// `text` is the target's text with its variables in place.
Found FindTarget(const Target& target, const std::string& text);

// The object's path of names from its root, as a target writes it.
std::string PathOf(const Engine::SceneObject& object);

// Where the object is on the screen, in pixels from the bottom-left corner: its user-interface
// rectangle as the event system finds it, or for a thing of the world, what its renderers (and
// those below it) draw as the main camera sees it; nothing for an object that shows neither.
std::optional<Engine::Rect> ScreenRectOf(const Engine::SceneObject& object);

}  // namespace Quillmere::Drive
