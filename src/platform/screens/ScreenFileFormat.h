#pragma once

// Screen files: the screens and object templates of the app as readable JSON under the packaged
// data folder, written by hand or by a tool, and read when they are first needed, so a change of
// a layout or a text needs no rebuild of the program.
//
//   data/scenes/<Name>.json        a scene, loaded by name through SceneManager ("Start")
//   data/templates/<path>.json     an object template, for Resources::Instantiate("<path>")
//                                  and for "template" entries of other files ("Prefabs/ListEntry")
//   data/pictures/...              pictures (PNG) that files name by their path under data/
//
// A file is one JSON object, {"objects": [object, ...]}: the root objects of the scene, in order;
// a template holds exactly one root, which becomes the instance's root object (named after the
// template path's last segment, and active once instantiated). An object is
//
//   {"name": "Home",                       required, the name paths use
//    "active": false,                      optional, true when left out
//    "id": "home",                         optional, unique in the file
//    "tag": "MainCamera",                  optional
//    "skipIfExists": "Corvane.Core.QualityRestorer",
//                                          optional, a registered component type: the object
//                                          and all under it are left out when a loaded scene
//                                          (the kept objects' too) holds one already; references
//                                          to them stay empty, bindings to them are left out
//    "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "anchoredPosition": [0, 0],
//             "sizeDelta": [0, 0], "pivot": [0.5, 0.5]},
//                                          optional, any of the five; gives the object a
//                                          RectTransform (screen pixels, see RectTransform.h)
//    "transform": {"position": [x, y, z], "rotation": [x, y, z, w], "scale": [x, y, z]},
//                                          optional local pose, for objects without "rect"
//    "components": [component, ...],
//    "children": [object, ...]}
//
// or an instance of a template: {"template": "Prefabs/ListEntry"} with, optionally, "name",
// "active", "id", "skipIfExists", "rect" and "transform" in place of the template root's. Paths
// reach into an instance by the names inside the template; the template's own ids stay its own.
//
// A component is {"type": "Engine.Image", "enabled": false, <field>: value, ...}: "type" is a
// name registered with ComponentTypes, "enabled" (behaviours only) is true when left out, and
// every other key is a member the type's VisitOwnFields declares, with a value of its kind:
//
//   bool                     true / false
//   int                      a whole number (enumerations by their number)
//   float, double            a number
//   string                   "text"
//   vector2 / vector3        [x, y] / [x, y, z]
//   quaternion               [x, y, z, w]
//   color                    "#RRGGBB", "#RRGGBBAA" or [r, g, b, a] with parts from 0 to 1
//   object or component      "Canvas/Home/EmailField" (a path of names from a root object of
//                            the file) or {"id": "email"}; null leaves it empty. A component
//                            reference takes the named object's component of the member's
//                            type, which the object must have once it is built
//   list of those            [reference, ...]
//   picture                  "pictures/menu_on.png", a PNG under the data folder; a picture is
//                            decoded once and shared by every reference to it while it is held
//   list of pictures         ["pictures/a.png", ...]
//   event                    [binding, ...], each binding
//                            {"target": reference, "component": "HomeController",
//                             "method": "ToggleMenu", "argument": value}
//                            calls the method a component of that type on the target declares
//                            (its registered name, or the name's last dot-separated part);
//                            without "component" the target object's own method: "SetActive".
//                            The binding's argument (a whole number is passed as an int, other
//                            numbers as a float) or else the event's own goes to the method.
//
// Names are matched exactly; a path step that matches two siblings is refused (give one an id).
// References resolve once the whole tree is built, so they may point forward, and before it is
// activated, so components see them from Awake on.
//
// A file that is not JSON, has the wrong shape, an unknown key, component type, field or method,
// a value of the wrong kind, a reference to an object or component that is not there, a picture
// that cannot be read, nests deeper than kMaxScreenFileDepth objects or holds more than
// kMaxScreenFileObjects, is refused with a
// FormatException whose text names the file, the object's path and the field:
//   "scenes/SceneLoader.json: Canvas/Home: HomeController._menu names 'Canvas/Home/Menux', which
//    is not in the file".

#include <cstddef>
#include <cstdint>

namespace Engine {

// Bigger files are refused before parsing: no screen comes near.
inline constexpr uintmax_t kMaxScreenFileBytes = 16u << 20;
// Objects nested deeper are refused: no screen needs them and building walks them.
inline constexpr size_t kMaxScreenFileDepth = 64;
// Files with more objects, their templates' counted, are refused: templates instancing templates
// could otherwise multiply a small file into more objects than memory holds.
inline constexpr size_t kMaxScreenFileObjects = 100000;

}  // namespace Engine
