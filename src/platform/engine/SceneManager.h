#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Event.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

enum class LoadSceneMode { Single, Additive };

// Builds the objects of one scene, in as many steps as it likes; each step answers the progress
// made (1 when the scene is complete). The objects stay dormant until the scene is activated.
class SceneLoadJob {
  public:
    virtual ~SceneLoadJob() = default;
    virtual float Step(Scene target) = 0;
};
using SceneBuilder = std::function<void(Scene)>;
using SceneJobFactory = std::function<std::unique_ptr<SceneLoadJob>()>;

// A scene load under way. Progress rises while the scene is built and stops at 0.9 while
// activation is held back; it reaches 1 when the scene is active in the hierarchy.
class SceneLoadOperation final : public AsyncOperation {
  public:
    bool AllowSceneActivation() const { return _allowActivation; }
    void SetAllowSceneActivation(bool allow) { _allowActivation = allow; }
    Scene GetScene() const { return _scene; }

  private:
    friend class SceneRegistry;
    bool _allowActivation = true;
    Scene _scene;
};

class SceneManager {
  public:
    // A scene that a builder function makes, under its name (its path is "Scenes/<name>").
    static void RegisterScene(const std::string& name, SceneBuilder builder);
    // A scene made by a job, such as one read from a scene bundle, under a name and a path.
    static void RegisterSceneSource(const std::string& name, const std::string& path,
                                    SceneJobFactory factory);
    static void UnregisterSceneSource(const std::string& nameOrPath);
    static bool CanLoad(const std::string& nameOrPath);

    // Loaded at the start of the next frame. An unknown scene is an ArgumentException.
    static void LoadScene(const std::string& nameOrPath,
                          LoadSceneMode mode = LoadSceneMode::Single);
    // Built over the coming frames; a routine can co_await the operation.
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(
        const std::string& nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
    // Unloaded at the start of the next frame; the last loaded scene cannot be unloaded.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene scene);

    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    // Loaded scenes, not counting the scene of objects kept across scene changes.
    static int SceneCount();
    static Scene GetSceneAt(int index);
    static Scene GetSceneByName(const std::string& name);

    // Moves the object's root to the scene that single-mode loads leave alone.
    static void KeepAcrossSceneChanges(SceneObject* object);

    static Event<Scene, LoadSceneMode>& SceneLoaded();
    static Event<Scene>& SceneUnloaded();
    static Event<Scene, Scene>& ActiveSceneChanged();

    // Live (not destroyed) components of type T in every loaded scene, in scene and hierarchy
    // order; objects inactive in the hierarchy count only when asked for.
    template <class T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
        std::vector<T*> found;
        FindObjectsOfType(found, includeInactive);
        return found;
    }
    // The same into `found` (emptied first), which keeps its storage: a search made every frame
    // allocates nothing once the list has grown to its size.
    template <class T>
    static void FindObjectsOfType(std::vector<T*>& found, bool includeInactive = false) {
        found.clear();
        ForEachRoot([&](SceneObject* root) {
            root->CollectInChildren(found, includeInactive);
            return true;
        });
    }
    template <class T>
    static T* FindObjectOfType(bool includeInactive = false) {
        T* found = nullptr;
        ForEachRoot([&](SceneObject* root) {
            found = root->GetComponentInChildren<T>(includeInactive);
            return found == nullptr;
        });
        return found;
    }

    // Calls `visit` for the root objects of every loaded scene until it answers false. Allocates
    // nothing once the scenes' root lists have been walked at their size.
    static void ForEachRoot(const std::function<bool(SceneObject*)>& visit);
};

}  // namespace Engine
