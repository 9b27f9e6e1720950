#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeName.h"

namespace Corvane::Core {

// What distinguishes one service's single-instance look-up from another's: the name of an object
// it creates, which of its messages it writes (each gate asked at the moment of the message), and
// what else it does to an object it creates.
template <class T>
struct SingleInstanceRules {
    std::string createdObjectName;
    std::function<bool(T& instance)> logCreation;  // the created / re-used messages
    std::function<bool(T& found)> logDuplicate;
    std::function<bool()> logQuitWarning;
    std::function<void(Engine::SceneObject& object, T& instance)> onCreated;
};

// The one instance of a scene component type T: found in the loaded scenes, or created on an
// object kept across scene changes. Each T has its own instance, lock and quitting flag. Once an
// instance was destroyed at application quit the look-up answers nothing for the rest of that run,
// so nothing is created again during shutdown; an instance destroyed before (a duplicate, or one of
// a scene that was unloaded) leaves the look-up working.
template <class T>
class SingleInstance {
  public:
    static T* Find(const SingleInstanceRules<T>& rules) {
        const std::string typeName = Engine::FullTypeName<T>();
        // Read without the lock: within one run the flag only ever goes from false to true.
        if (_applicationIsQuitting.load()) {
            if (Engine::Application::IsQuitting()) {
                if (rules.logQuitWarning && rules.logQuitWarning())
                    Engine::Log::Warning("[Singleton] Instance '" + typeName +
                                         "' already destroyed on application quit. Won't create "
                                         "again - returning null.");
                return nullptr;
            }
            // The run that quit is over and a new one has begun (as each test of a suite runs
            // the engine anew): its instance is looked up afresh.
            _applicationIsQuitting.store(false);
        }
        // Recursive: a creation call of the new instance may look itself up.
        std::lock_guard lock(_lock);
        if (T* instance = _instance.Get())
            return instance;

        std::vector<T*> found = Engine::SceneManager::FindObjectsOfType<T>();
        if (!found.empty()) {
            _instance = found.front();
            if (found.size() > 1) {
                if (rules.logDuplicate && rules.logDuplicate(*found.front()))
                    Engine::Log::Error(
                        "[Singleton] Something went really wrong  - there should never be more "
                        "than 1 singleton! Reopening the scene might fix it.");
                return found.front();
            }
            if (rules.logCreation && rules.logCreation(*found.front()))
                Engine::Log::Info("[Singleton] Using instance already created: " +
                                  found.front()->Owner()->Name());
            return found.front();
        }

        Engine::SceneObject* object = Engine::SceneObject::Create(rules.createdObjectName);
        T* created = object->AddComponent<T>();
        _instance = created;
        Engine::SceneManager::KeepAcrossSceneChanges(object);
        if (rules.onCreated)
            rules.onCreated(*object, *created);
        if (rules.logCreation && rules.logCreation(*created))
            Engine::Log::Info("[Singleton] An instance of " + typeName +
                              " is needed in the scene, so '" + object->Description() +
                              "' was created with KeepAcrossSceneChanges.");
        return created;
    }

    // Called when an instance is destroyed: during the application's quit the look-up answers
    // nothing from then on.
    static void InstanceDestroyed() {
        if (Engine::Application::IsQuitting())
            _applicationIsQuitting.store(true);
    }
    static bool ApplicationIsQuitting() { return _applicationIsQuitting.load(); }

  private:
    static inline Engine::Ref<T> _instance;
    static inline std::recursive_mutex _lock;
    static inline std::atomic<bool> _applicationIsQuitting{false};
};

}  // namespace Corvane::Core
