#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/SceneManager.h"

namespace Engine {

class Lifecycle;

// The runtime's scenes: the registered sources, the loaded scenes with their root objects, and
// the loads and unloads waiting for the next frame.
class SceneRegistry {
  public:
    explicit SceneRegistry(Lifecycle& lifecycle);
    ~SceneRegistry();

    struct SceneData {
        int handle = 0;
        std::string name;
        std::string path;
        int buildIndex = -1;
        bool loaded = false;     // listed among the loaded scenes
        bool activated = false;  // its objects take part in the frame
        std::vector<std::unique_ptr<SceneObject>> roots;
    };

    void Register(const std::string& name, const std::string& path, SceneJobFactory factory);
    void Unregister(const std::string& nameOrPath);
    bool CanLoad(const std::string& nameOrPath) const;

    std::shared_ptr<SceneLoadOperation> Load(const std::string& nameOrPath, LoadSceneMode mode,
                                             bool stepWholeJob);
    std::shared_ptr<AsyncOperation> Unload(Scene scene);
    // Step 1 of the frame: advance loads, activate finished ones, carry out unloads.
    void ProcessPending();
    // Destroys every scene's objects at once, the kept ones too (at quit).
    void UnloadEverything();

    SceneData* Find(int handle);
    Scene Active() const { return Scene(_activeHandle); }
    bool SetActive(Scene scene);
    std::vector<SceneData*> LoadedScenes(bool includeKept);
    // The same into `scenes` (emptied first), keeping its storage.
    void LoadedScenes(bool includeKept, std::vector<SceneData*>& scenes);
    // The scene new objects go to: the active one, or a fresh empty one when nothing is loaded.
    SceneData& SceneForNewObjects();
    SceneData& KeptScene();
    SceneObject* CreateObject(SceneData& scene, std::string name);
    // Makes the object a root of the scene (the last one) and brings its activity up to date.
    void AddRoot(SceneData& scene, std::unique_ptr<SceneObject> object);
    // The object's root moves to the kept scene.
    void Keep(SceneObject& object);

  private:
    struct Source {
        std::string name;
        std::string path;
        int buildIndex;
        SceneJobFactory factory;
    };
    struct PendingLoad {
        std::shared_ptr<SceneLoadOperation> operation;
        std::unique_ptr<SceneLoadJob> job;
        LoadSceneMode mode;
        int handle;
        bool stepWholeJob;
        bool built = false;
    };
    struct PendingUnload {
        std::shared_ptr<CompletableOperation> operation;
        int handle;
    };

    const Source* FindSource(const std::string& nameOrPath) const;
    SceneData& NewScene(std::string name, std::string path, int buildIndex);
    void Activate(PendingLoad& load);
    void UnloadNow(int handle, bool notify);

    Lifecycle& _lifecycle;
    std::vector<Source> _sources;
    int _nextBuildIndex = 0;
    std::map<int, std::unique_ptr<SceneData>> _scenes;  // by handle, in load order
    std::vector<int> _loadOrder;
    int _nextHandle = 1;
    int _activeHandle = 0;
    int _keptHandle = 0;
    std::vector<PendingLoad> _pendingLoads;
    std::vector<PendingUnload> _pendingUnloads;
};

}  // namespace Engine
