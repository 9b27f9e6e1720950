#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class SceneObject;

// A handle to a loaded (or loading) scene. It stays comparable after the scene is unloaded, when
// it reads as not valid.
class Scene {
  public:
    Scene() = default;
    explicit Scene(int handle) : _handle(handle) {}

    int Handle() const { return _handle; }
    bool IsValid() const;
    bool IsLoaded() const;
    std::string Name() const;
    std::string Path() const;
    // The scene's place in the registration order; -1 for scenes made at run time.
    int BuildIndex() const;
    size_t RootCount() const;
    std::vector<SceneObject*> GetRootObjects() const;
    // The first root object of exactly that name; null when there is none.
    SceneObject* FindRootObject(std::string_view name) const;
    // A new root object of this scene.
    SceneObject* CreateObject(std::string name) const;

    friend bool operator==(Scene, Scene) = default;

  private:
    int _handle = 0;
};

}  // namespace Engine
