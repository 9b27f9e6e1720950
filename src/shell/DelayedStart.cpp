/*
 * Counts down in one-second steps inside a coroutine and flips two lists of scene objects when the
 * time is up. Awake sets the starting states and launches Countdown, which passes each remaining
 * value through Report to both events and ends by calling SetObjectsActiveState with the opposite
 * states. Awake reads the lists at once, so they have to be filled before it runs.
 */
#include "shell/DelayedStart.h"

#include "platform/engine/Errors.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "utilities/StringUtils.h"

namespace Corvane::Core {

void DelayedStart::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_waitSeconds", &_waitSeconds);
    visitor.Reference("_objectsToEnableAfterDelay",
                      Engine::ReferenceTo(&_objectsToEnableAfterDelay));
    visitor.Reference("_objectsToDisableAfterDelay",
                      Engine::ReferenceTo(&_objectsToDisableAfterDelay));
    visitor.EventField("_progressStringEvent", Engine::EventOf(_progressStringEvent));
    visitor.EventField("_progressFloatEvent", Engine::EventOf(_progressFloatEvent));
    // Written as the level's number (1 None, 2 Error, 3 Warning, 4 Debug; 0 the default).
    visitor.Property(
        "_debugLevel",
        {[this] { return Engine::FieldValue(static_cast<int>(_debugLevel.DebugLevel())); },
         [this](const Engine::FieldValue& value) {
             // get_if yields null for a value of another type, and the range is tested before the
             // cast, so a rejected value leaves the current level as it was.
             const int* number = std::get_if<int>(&value);
             if (!number || *number < static_cast<int>(Core::DebugLevel::Null) ||
                 *number > static_cast<int>(Core::DebugLevel::Debug))
                 throw Engine::FormatException("_debugLevel is a number from 0 to 4.");
             _debugLevel.SetDebugLevel(static_cast<Core::DebugLevel>(*number));
         }});
}

void DelayedStart::Awake() {
    // This counts entries, not live objects: a list that holds only empty references still starts
    // the countdown.
    if (_objectsToEnableAfterDelay.empty() && _objectsToDisableAfterDelay.empty()) {
        if (_debugLevel.IsError())
            Engine::Log::Error(
                "No objects to enable or disable after a delay. Removing current object: "
                "DelayedStart");
        Engine::Destroy(this);
        // Destroy does not leave this method; without the return, the countdown would be started
        // on a component that is being removed.
        return;
    }
    SetObjectsActiveState(_objectsToEnableAfterDelay, false);
    // Runs second, so an object that is in both lists starts out switched on.
    SetObjectsActiveState(_objectsToDisableAfterDelay, true);
    StartCoroutine(Countdown());
}

Engine::Routine DelayedStart::Countdown() {
    Report(_waitSeconds);
    if (_debugLevel.IsDebug())
        Engine::Log::Info("Wait " + StringUtils::ToText(_waitSeconds) + " seconds before enable");
    float remaining = _waitSeconds;
    // A wait of 3 reports 3, 2, 1 and 0. A fraction costs a whole pass, so 2.5 also takes three
    // passes, while zero or less goes on to the switch without waiting.
    while (remaining > 0) {
        co_await Engine::WaitForSeconds(1);
        remaining -= 1;
        Report(remaining);
    }
    if (_debugLevel.IsDebug())
        Engine::Log::Info("Enable objects after " + StringUtils::ToText(_waitSeconds) + " seconds");
    SetObjectsActiveState(_objectsToEnableAfterDelay, true);
    SetObjectsActiveState(_objectsToDisableAfterDelay, false);
}

void DelayedStart::Report(float remainingSeconds) {
    _progressStringEvent(StringUtils::ToText(remainingSeconds));
    _progressFloatEvent(remainingSeconds);
}

void DelayedStart::SetObjectsActiveState(
    const std::vector<Engine::Ref<Engine::SceneObject>>& objects, bool isActive) {
    // The state compared is the one in the hierarchy: an object under an inactive parent counts as
    // off already, so a request to switch it off is skipped and its own flag stays unchanged.
    for (const Engine::Ref<Engine::SceneObject>& reference : objects) {
        Engine::SceneObject* object = reference.Get();
        // An entry left empty in the scene, or an object destroyed since, has no state to set.
        if (!object || object->ActiveInHierarchy() == isActive)
            continue;
        if (_debugLevel.IsDebug())
            Engine::Log::Info(object->Name() + " enable = " + (isActive ? "True" : "False"));
        object->SetActive(isActive);
    }
}

}  // namespace Corvane::Core
