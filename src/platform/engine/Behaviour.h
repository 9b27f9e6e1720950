#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace Engine {

struct Collision;

// A component with an enabled flag, a per-frame life and routines of its own. Per-frame calls
// are opt-in: a behaviour that does not override Update (or LateUpdate, FixedUpdate, OnGUI)
// leaves that list after its first call and costs nothing per frame from then on.
class Behaviour : public Component {
  public:
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);

    // Runs the routine's first step at once; later steps follow the frame. The routine belongs to
    // this behaviour and ends with it (destroyed, or its object deactivated).
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const RoutineHandle& routine);
    void StopAllCoroutines();

  protected:
    virtual void Start() {}
    virtual void Update() { _declined |= kUpdate; }
    virtual void LateUpdate() { _declined |= kLateUpdate; }
    virtual void FixedUpdate() { _declined |= kFixedUpdate; }
    virtual void OnGUI() { _declined |= kOnGUI; }
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    // A collider of this object (or, for a rigid body's colliders, of the body's object) began or
    // ended touching another: a solid contact, or an overlap where either one is a trigger. Sent
    // to every behaviour of the object, switched off or not, so that one can switch itself on in
    // response.
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter(Component& /*other*/) {}
    virtual void OnTriggerExit(Component& /*other*/) {}

    bool EnabledSelf() const override { return _enabled; }

  private:
    friend class Lifecycle;
    friend class RoutineScheduler;

    enum : uint8_t { kUpdate = 1, kLateUpdate = 2, kFixedUpdate = 4, kOnGUI = 8 };

    bool _enabled = true;
    bool _started = false;
    bool _startPending = false;
    uint8_t _declined = 0;  // per-frame calls this type does not override
    std::vector<RoutineId> _routines;
};

}  // namespace Engine
