#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Engine {

class SceneObject;

// Object templates by resource path ("Prefabs/VrComponents"). A template is a function that
// builds a fresh object tree under the root it is given, so every copy is made new from the
// same recipe and nothing is shared between copies.
class Resources {
  public:
    using TemplateBuilder = std::function<void(SceneObject& root)>;

    // Registering a path again replaces its builder.
    static void RegisterTemplate(std::string path, TemplateBuilder builder);
    static void UnregisterTemplate(std::string_view path);
    static bool HasTemplate(std::string_view path);

    // A new root object of the active scene, named after the path's last segment, built by the
    // template while inactive and then activated: creation calls run once the whole tree is
    // built. A path with no template is an ArgumentException naming it.
    static SceneObject* Instantiate(std::string_view path);

    // Assets go as soon as nothing holds them; this hands the memory they freed back to the
    // system, once the objects destroyed before the call are released (two frames later, see
    // Runtime::HandBackFreedMemorySoon).
    static void UnloadUnusedAssets();
};

}  // namespace Engine
