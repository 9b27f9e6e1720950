#pragma once

#include "core/DebugLevel.h"
#include "core/SingleInstance.h"
#include "platform/engine/Behaviour.h"

namespace Corvane::Core {

// A scene-wide single-instance component: T derives from Singleton<T>. Its messages follow the
// instance's own debug level; the quit warning is always written.
template <class T>
class Singleton : public Engine::Behaviour {
  public:
    static T* Instance() { return SingleInstance<T>::Find(Rules()); }
    DebugLevelManager& DebugLevel() { return _debugLevelManager; }

  protected:
    void OnDestroy() override { SingleInstance<T>::InstanceDestroyed(); }

  private:
    static const SingleInstanceRules<T>& Rules() {
        static const SingleInstanceRules<T> rules{
            "(singleton) " + Engine::FullTypeName<T>(),
            [](T& instance) { return instance.DebugLevel().IsDebug(); },
            [](T& found) { return found.DebugLevel().IsError(); },
            [] { return true; },
            {},
        };
        return rules;
    }

    DebugLevelManager _debugLevelManager;
};

}  // namespace Corvane::Core
