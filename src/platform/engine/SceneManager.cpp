/*
 * Passes scene registration, loading, unloading and lookup on to the SceneRegistry of the current
 * Runtime, which holds the scene state. Loads and unloads are queued there and carried out later
 * by ProcessPending, so a call returns before the scene has changed. The three events live here as
 * function statics, and the registry raises them. ForEachRoot underlies the typed searches and
 * walks copies of the scene and root lists.
 */
#include "platform/engine/SceneManager.h"

#include <deque>

#include "platform/engine/Errors.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneRegistry.h"

namespace Engine {
namespace {
SceneRegistry& Registry() {
    return Runtime::Current().Scenes();
}

// A builder function makes the whole scene in one step.
class BuilderJob final : public SceneLoadJob {
  public:
    explicit BuilderJob(SceneBuilder builder) : _builder(std::move(builder)) {}
    // Answering 1 at once marks the scene as built, so the registry does not step the job again.
    float Step(Scene target) override {
        _builder(target);
        return 1.0f;
    }

  private:
    SceneBuilder _builder;
};
}  // namespace

// The lambda keeps the builder and copies it into a new job per load, so one registration can
// serve many loads.
void SceneManager::RegisterScene(const std::string& name, SceneBuilder builder) {
    Registry().Register(name, "Scenes/" + name, [builder = std::move(builder)] {
        return std::make_unique<BuilderJob>(builder);
    });
}

void SceneManager::RegisterSceneSource(const std::string& name, const std::string& path,
                                       SceneJobFactory factory) {
    Registry().Register(name, path, std::move(factory));
}

void SceneManager::UnregisterSceneSource(const std::string& nameOrPath) {
    Registry().Unregister(nameOrPath);
}

bool SceneManager::CanLoad(const std::string& nameOrPath) {
    return Registry().CanLoad(nameOrPath);
}

// True makes the registry run the job to its end in one pass. The operation is dropped, so the
// caller cannot hold back this scene's activation.
void SceneManager::LoadScene(const std::string& nameOrPath, LoadSceneMode mode) {
    Registry().Load(nameOrPath, mode, true);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& nameOrPath,
                                                                 LoadSceneMode mode) {
    return Registry().Load(nameOrPath, mode, false);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene scene) {
    return Registry().Unload(scene);
}

Scene SceneManager::GetActiveScene() {
    return Registry().Active();
}

bool SceneManager::SetActiveScene(Scene scene) {
    return Registry().SetActive(scene);
}

int SceneManager::SceneCount() {
    return static_cast<int>(Registry().LoadedScenes(false).size());
}

// Indices follow load order and shift when an earlier scene goes: once the scene at 0 is unloaded,
// the one at 2 is found at 1.
Scene SceneManager::GetSceneAt(int index) {
    auto scenes = Registry().LoadedScenes(false);
    if (index < 0 || index >= static_cast<int>(scenes.size()))
        throw ArgumentOutOfRangeException("index");
    return Scene(scenes[index]->handle);
}

Scene SceneManager::GetSceneByName(const std::string& name) {
    for (auto* scene : Registry().LoadedScenes(false)) {
        if (scene->name == name || scene->path == name)
            return Scene(scene->handle);
    }
    return Scene();
}

void SceneManager::KeepAcrossSceneChanges(SceneObject* object) {
    if (object)
        Registry().Keep(*object);
}

Event<Scene, LoadSceneMode>& SceneManager::SceneLoaded() {
    static Event<Scene, LoadSceneMode> event;
    return event;
}

Event<Scene>& SceneManager::SceneUnloaded() {
    static Event<Scene> event;
    return event;
}

Event<Scene, Scene>& SceneManager::ActiveSceneChanged() {
    static Event<Scene, Scene> event;
    return event;
}

void SceneManager::ForEachRoot(const std::function<bool(SceneObject*)>& visit) {
    if (!Runtime::Exists())
        return;
    // Searches run every frame, so the copies they walk keep their storage. A visit may search
    // again: each search in progress has its own copies, which the deque keeps in place.
    struct Copies {
        std::vector<SceneRegistry::SceneData*> scenes;
        std::vector<SceneObject*> roots;
    };
    thread_local std::deque<Copies> inProgress;
    thread_local size_t depth = 0;
    // An outer search uses entry 0; one made from its visit sees depth 1 and takes the next entry.
    // Entries stay after use, so one is added only when nesting goes deeper than before on this
    // thread.
    if (depth == inProgress.size())
        inProgress.emplace_back();
    Copies& copies = inProgress[depth];
    // Lowers the depth again on each way out, be it the early return or an exception from visit.
    struct Nested {
        Nested() { ++depth; }
        ~Nested() { --depth; }
    } nested;
    Registry().LoadedScenes(true, copies.scenes);
    for (auto* scene : copies.scenes) {
        // Copy: a visit may create or destroy objects.
        copies.roots.clear();
        for (const auto& root : scene->roots)
            copies.roots.push_back(root.get());
        for (SceneObject* root : copies.roots) {
            // A destroyed root stays listed until it is freed, so it is skipped here.
            if (!root->IsDestroyed() && !visit(root))
                return;
        }
    }
}

}  // namespace Engine
