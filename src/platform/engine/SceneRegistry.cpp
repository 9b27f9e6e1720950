/*
 * Owns the scenes and the sources they are built from, and carries out queued loads and unloads.
 * Load creates an empty scene and queues its job; ProcessPending steps the jobs, and Activate
 * wakes a finished scene and adds it to _loadOrder. UnloadNow reverses this, releasing the objects
 * through the Lifecycle before it drops the scene. The scene of kept objects stays outside
 * _loadOrder and is reached through _keptHandle. Handlers and creation calls can reenter the
 * registry during these steps, so several lists are copied or swapped before they are walked.
 */
#include "platform/engine/SceneRegistry.h"

#include <algorithm>

#include "platform/engine/Errors.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/Log.h"

namespace Engine {

SceneRegistry::SceneRegistry(Lifecycle& lifecycle) : _lifecycle(lifecycle) {}

SceneRegistry::~SceneRegistry() = default;

void SceneRegistry::Register(const std::string& name, const std::string& path,
                             SceneJobFactory factory) {
    // A new source replaces the one at its path and takes a fresh build index; the old index is
    // not reused.
    Unregister(path);
    _sources.push_back({name, path, _nextBuildIndex++, std::move(factory)});
}

void SceneRegistry::Unregister(const std::string& nameOrPath) {
    std::erase_if(_sources, [&](const Source& source) {
        return source.path == nameOrPath || source.name == nameOrPath;
    });
}

// A path match wins even over a name match registered later, because names are tried only after
// all the paths.
const SceneRegistry::Source* SceneRegistry::FindSource(const std::string& nameOrPath) const {
    // A path names one scene; a bare name takes the latest source registered under it.
    for (auto it = _sources.rbegin(); it != _sources.rend(); ++it) {
        if (it->path == nameOrPath)
            return &*it;
    }
    for (auto it = _sources.rbegin(); it != _sources.rend(); ++it) {
        if (it->name == nameOrPath)
            return &*it;
    }
    return nullptr;
}

bool SceneRegistry::CanLoad(const std::string& nameOrPath) const {
    return FindSource(nameOrPath) != nullptr;
}

SceneRegistry::SceneData& SceneRegistry::NewScene(std::string name, std::string path,
                                                  int buildIndex) {
    auto data = std::make_unique<SceneData>();
    data->handle = _nextHandle++;
    data->name = std::move(name);
    data->path = std::move(path);
    data->buildIndex = buildIndex;
    // Taken before the move empties data. The reference survives changes to _scenes, since the
    // SceneData sits behind its own unique_ptr.
    SceneData& created = *data;
    _scenes.emplace(created.handle, std::move(data));
    return created;
}

SceneRegistry::SceneData* SceneRegistry::Find(int handle) {
    auto found = _scenes.find(handle);
    return found == _scenes.end() ? nullptr : found->second.get();
}

std::shared_ptr<SceneLoadOperation> SceneRegistry::Load(const std::string& nameOrPath,
                                                        LoadSceneMode mode, bool stepWholeJob) {
    const Source* source = FindSource(nameOrPath);
    if (!source) {
        throw ArgumentException("Scene '" + nameOrPath +
                                    "' couldn't be loaded because it has not been registered "
                                    "and is not in a loaded scene bundle.",
                                "sceneName");
    }
    // The scene gets its handle now, so the operation can name it, but it joins _loadOrder only in
    // Activate.
    SceneData& scene = NewScene(source->name, source->path, source->buildIndex);
    auto operation = std::make_shared<SceneLoadOperation>();
    operation->_scene = Scene(scene.handle);
    _pendingLoads.push_back({operation, source->factory(), mode, scene.handle, stepWholeJob});
    return operation;
}

std::shared_ptr<AsyncOperation> SceneRegistry::Unload(Scene scene) {
    SceneData* data = Find(scene.Handle());
    // A scene still being built is not loaded yet and is refused, as is the kept scene.
    if (!data || !data->loaded || scene.Handle() == _keptHandle) {
        throw ArgumentException("Scene to unload is invalid.", "scene");
    }
    if (LoadedScenes(false).size() <= 1) {
        throw InvalidOperationException(
            "Unloading the last loaded scene is not supported; load another scene in its place.");
    }
    auto operation = std::make_shared<CompletableOperation>();
    _pendingUnloads.push_back({operation, scene.Handle()});
    return operation;
}

void SceneRegistry::ProcessPending() {
    // Loads activate in the order they were asked for; one held back holds back those after it.
    for (size_t i = 0; i < _pendingLoads.size();) {
        PendingLoad& load = _pendingLoads[i];
        Scene target(load.handle);
        // With stepWholeJob the job runs to its end here; otherwise it advances one step per pass.
        // Loads further back are stepped too, so they build while an earlier one holds the queue.
        if (!load.built) {
            float progress = 0;
            do {
                progress = load.job->Step(target);
            } while (load.stepWholeJob && progress < 1.0f);
            load.built = progress >= 1.0f;
            // The job's 0 to 1 maps to 0 to 0.9: a step answering 0.5 shows as 0.45, and a built
            // scene waits at 0.9.
            load.operation->SetProgress(0.9f * std::clamp(progress, 0.0f, 1.0f));
        }
        // Just the front load may activate. After the erase below i is still 0, so the next load
        // becomes the front and can activate in the same pass.
        if (i > 0 || !load.built || !load.operation->AllowSceneActivation()) {
            ++i;
            continue;
        }
        // Moved out first, because Activate runs handlers that may queue loads and so reallocate
        // _pendingLoads.
        PendingLoad ready = std::move(load);
        _pendingLoads.erase(_pendingLoads.begin());
        Activate(ready);
    }

    std::vector<PendingUnload> unloads;
    // Unloads asked for by handlers during the loop land in the emptied list and wait for the next
    // pass.
    unloads.swap(_pendingUnloads);
    for (auto& unload : unloads) {
        // A single-mode load above may have removed the scene already; the operation completes all
        // the same.
        if (Find(unload.handle))
            UnloadNow(unload.handle, true);
        unload.operation->Complete();
    }
}

void SceneRegistry::Activate(PendingLoad& load) {
    const Scene previous = Active();
    if (load.mode == LoadSceneMode::Single) {
        // The active scene goes last, so the active role never passes to a scene that is itself
        // being replaced; the new scene takes it over below.
        std::vector<int> replaced(_loadOrder);
        // With order 1, 2, 3 and 1 active this gives 2, 3, 1. When 1 goes, the order is empty and
        // the active handle drops to 0 without an event, so the one raised below reports the
        // change from 1 to the new scene.
        std::stable_partition(replaced.begin(), replaced.end(),
                              [&](int handle) { return handle != _activeHandle; });
        for (int handle : replaced)
            UnloadNow(handle, true);
    }
    SceneData& scene = *Find(load.handle);
    scene.loaded = true;
    // Set before the roots refresh, as a root's activity depends on this flag.
    scene.activated = true;
    _loadOrder.push_back(scene.handle);
    // A root's creation calls may move it out of the list (kept across scene changes) or add
    // roots: each root of the scene as it was built wakes once, wherever it has gone by then,
    // and a root added meanwhile wakes too. Objects are freed only at the end of the frame, so
    // the pointers stay good.
    std::vector<SceneObject*> built;
    built.reserve(scene.roots.size());
    for (const auto& root : scene.roots)
        built.push_back(root.get());
    for (SceneObject* root : built)
        root->RefreshActiveInHierarchy();
    // By index, with the size read each round, since roots may be added meanwhile. A root already
    // awake returns from the refresh at once.
    for (size_t i = 0; i < scene.roots.size(); ++i)
        scene.roots[i]->RefreshActiveInHierarchy();

    // An additive load takes the active role only when no scene holds it.
    if (load.mode == LoadSceneMode::Single || !Find(_activeHandle)) {
        _activeHandle = scene.handle;
        SceneManager::ActiveSceneChanged().Raise(previous, Scene(scene.handle));
    }
    load.operation->Complete();
    SceneManager::SceneLoaded().Raise(Scene(scene.handle), load.mode);
}

void SceneRegistry::UnloadNow(int handle, bool notify) {
    SceneData* scene = Find(handle);
    if (!scene)
        return;
    // Objects that OnDestroy calls make in this scene meanwhile stay dormant and go with it.
    scene->activated = false;
    // Releasing a root can create new roots in this scene, so the list is swapped out and the loop
    // repeats until it stays empty.
    while (!scene->roots.empty()) {
        std::vector<std::unique_ptr<SceneObject>> roots;
        roots.swap(scene->roots);
        for (auto& root : roots)
            _lifecycle.ReleaseNow(std::move(root));
    }
    _lifecycle.FreeReleased();
    scene->loaded = false;
    std::erase(_loadOrder, handle);

    // The handlers still read the scene's name; it goes only after they ran.
    if (notify)
        SceneManager::SceneUnloaded().Raise(Scene(handle));
    // The role passes to the earliest loaded scene that remains: with 1, 2, 3 loaded and 2 active,
    // unloading 2 makes 1 active. 0 stands for no active scene.
    if (_activeHandle == handle) {
        _activeHandle = _loadOrder.empty() ? 0 : _loadOrder.front();
        if (notify && _activeHandle != 0)
            SceneManager::ActiveSceneChanged().Raise(Scene(handle), Scene(_activeHandle));
    }
    if (_keptHandle == handle)
        _keptHandle = 0;
    _scenes.erase(handle);
}

void SceneRegistry::UnloadEverything() {
    _pendingLoads.clear();
    _pendingUnloads.clear();
    for (int handle : std::vector<int>(_loadOrder))
        UnloadNow(handle, false);
    if (_keptHandle)
        UnloadNow(_keptHandle, false);
    // Scenes queued but not yet activated are still here. Their handles are copied because
    // UnloadNow erases from _scenes.
    std::vector<int> rest;
    for (const auto& [handle, scene] : _scenes)
        rest.push_back(handle);
    for (int handle : rest)
        UnloadNow(handle, false);
}

bool SceneRegistry::SetActive(Scene scene) {
    SceneData* data = Find(scene.Handle());
    if (!data || !data->loaded || scene.Handle() == _keptHandle)
        return false;
    if (_activeHandle != scene.Handle()) {
        Scene previous = Active();
        _activeHandle = scene.Handle();
        SceneManager::ActiveSceneChanged().Raise(previous, scene);
    }
    return true;
}

std::vector<SceneRegistry::SceneData*> SceneRegistry::LoadedScenes(bool includeKept) {
    std::vector<SceneData*> scenes;
    LoadedScenes(includeKept, scenes);
    return scenes;
}

void SceneRegistry::LoadedScenes(bool includeKept, std::vector<SceneData*>& scenes) {
    scenes.clear();
    for (int handle : _loadOrder)
        scenes.push_back(Find(handle));
    if (includeKept && _keptHandle)
        scenes.push_back(Find(_keptHandle));
}

// Lets objects be created before a scene is loaded: an "Untitled" scene is made on demand, with no
// event raised.
SceneRegistry::SceneData& SceneRegistry::SceneForNewObjects() {
    if (SceneData* active = Find(_activeHandle))
        return *active;
    SceneData& scene = NewScene("Untitled", "", -1);
    scene.loaded = true;
    scene.activated = true;
    _loadOrder.push_back(scene.handle);
    _activeHandle = scene.handle;
    return scene;
}

// Made on first use and left out of _loadOrder, which is why single-mode loads do not unload it
// and SceneCount does not count it.
SceneRegistry::SceneData& SceneRegistry::KeptScene() {
    if (SceneData* kept = Find(_keptHandle))
        return *kept;
    SceneData& scene = NewScene("KeptAcrossScenes", "", -1);
    scene.loaded = true;
    scene.activated = true;
    _keptHandle = scene.handle;
    return scene;
}

SceneObject* SceneRegistry::CreateObject(SceneData& scene, std::string name) {
    // The constructor is private and open to this class as a friend, so make_unique cannot call
    // it.
    std::unique_ptr<SceneObject> object(new SceneObject(std::move(name), scene.handle));
    SceneObject* created = object.get();
    AddRoot(scene, std::move(object));
    return created;
}

void SceneRegistry::AddRoot(SceneData& scene, std::unique_ptr<SceneObject> object) {
    SceneObject& added = *object;
    // Comes before the refresh, which looks up the scene through this handle. In a scene not yet
    // activated the object stays inactive until Activate.
    added.SetSceneRecursively(scene.handle);
    scene.roots.push_back(std::move(object));
    added.RefreshActiveInHierarchy();
}

// Moves the whole tree the object belongs to. A tree taken from a scene still being built can wake
// at once, since the kept scene is already activated.
void SceneRegistry::Keep(SceneObject& object) {
    SceneObject* root = &object;
    while (root->Parent())
        root = root->Parent();
    SceneData& kept = KeptScene();
    if (root->_sceneHandle == kept.handle)
        return;
    // Detach runs before AddRoot changes the scene handle, which it needs to find the old root
    // list.
    AddRoot(kept, root->Detach());
}

}  // namespace Engine
