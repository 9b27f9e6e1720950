/*
 * Passes a behaviour's switching and routine requests on to the run's Lifecycle and
 * RoutineScheduler, keeping just the enabled flag itself.
 */
#include "platform/engine/Behaviour.h"

#include "platform/engine/Lifecycle.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

void Behaviour::SetEnabled(bool enabled) {
    if (_enabled == enabled)
        return;
    // Stored before the Lifecycle is told, so the new value is there to read. Under an inactive
    // owner only the flag changes.
    _enabled = enabled;
    if (Owner() && Owner()->ActiveInHierarchy() && !IsDestroyed())
        Runtime::Current().GetLifecycle().EnabledChanged(*this);
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
    if (!Owner() || !Owner()->ActiveInHierarchy() || IsDestroyed()) {
        Log::Error("Routine couldn't be started because the object '" +
                   (Owner() ? Owner()->Name() : std::string()) + "' is inactive or destroyed.");
        return {};
    }
    // Registered under this behaviour, the same key StopAllCoroutines passes.
    return Runtime::Current().Routines().Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(const RoutineHandle& routine) {
    Runtime::Current().Routines().Stop(routine.Id());
}

void Behaviour::StopAllCoroutines() {
    Runtime::Current().Routines().StopAll(this);
}

}  // namespace Engine
