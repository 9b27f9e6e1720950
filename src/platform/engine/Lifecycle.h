#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Collision.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

class Behaviour;
class Component;
class SceneObject;
class RoutineScheduler;

// Calls the components' lifecycle moments and keeps the per-frame lists. Every call is guarded:
// an exception from one component is logged and the others still run.
class Lifecycle {
  public:
    explicit Lifecycle(RoutineScheduler& routines) : _routines(routines) {}
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    // The component's owner is now active in the hierarchy: Awake once, then OnEnable if enabled.
    void Enter(Component& component);
    // The owner left the hierarchy's active part: the behaviour's routines end, even while it is
    // switched off, then OnDisable if it was enabled.
    void Leave(Component& component);
    // A behaviour's own flag changed while its owner is active.
    void EnabledChanged(Behaviour& behaviour);

    void RunStarts();
    void RunFixedUpdates();
    void RunUpdates();
    void RunLateUpdates();
    void RunOnGUI();
    // Tells every behaviour of the object about a contact (see Behaviour::OnCollisionEnter).
    void SendContact(SceneObject& object, ContactEvent event, const Collision& collision);
    void BroadcastPause(bool paused);
    void BroadcastQuit();

    void RequestDestroy(SceneObject& object);
    void RequestDestroy(Component& component);
    // Carries out the destruction requested so far, and any requested while doing so.
    void ReleaseDestroyed();
    // Releases a detached object tree at once: OnDisable and OnDestroy now; the memory goes at
    // the next FreeReleased, after the per-frame lists have dropped its components.
    void ReleaseNow(std::unique_ptr<SceneObject> object);
    void FreeReleased();

  private:
    void ReleaseComponents(const std::vector<Component*>& components);

    RoutineScheduler& _routines;
    std::vector<Behaviour*> _pendingStarts;
    // Those still waiting after a pass (disabled ones wait frame after frame), kept with its
    // storage so that the pass allocates nothing each frame.
    std::vector<Behaviour*> _stillWaiting;
    std::vector<Behaviour*> _updates;
    std::vector<Behaviour*> _lateUpdates;
    std::vector<Behaviour*> _fixedUpdates;
    std::vector<Behaviour*> _onGUI;
    std::vector<Ref<SceneObject>> _destroyedObjects;
    std::vector<Ref<Component>> _destroyedComponents;
    std::vector<std::unique_ptr<SceneObject>> _releasedObjects;
    std::vector<std::unique_ptr<Component>> _releasedComponents;
};

}  // namespace Engine
