#pragma once

#include <string>
#include <vector>

#include "core/DebugLevel.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Corvane::Core {

// Switches scene objects on and off after a countdown: at creation the objects to enable are
// switched off and those to disable on; every second the remaining seconds are reported; when
// the countdown ends the two lists swap states. One without objects removes itself.
class DelayedStart : public Engine::Behaviour {
  public:
    void SetWaitSeconds(float seconds) { _waitSeconds = seconds; }
    void AddObjectToEnableAfterDelay(Engine::SceneObject* object) {
        _objectsToEnableAfterDelay.emplace_back(object);
    }
    void AddObjectToDisableAfterDelay(Engine::SceneObject* object) {
        _objectsToDisableAfterDelay.emplace_back(object);
    }
    // The remaining seconds, as text and as a number.
    Engine::Event<const std::string&>& ProgressStringEvent() { return _progressStringEvent; }
    Engine::Event<float>& ProgressFloatEvent() { return _progressFloatEvent; }
    DebugLevelManager& GetDebugLevelManager() { return _debugLevel; }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;

  private:
    Engine::Routine Countdown();
    void Report(float remainingSeconds);
    void SetObjectsActiveState(const std::vector<Engine::Ref<Engine::SceneObject>>& objects,
                               bool isActive);

    float _waitSeconds = 30;
    std::vector<Engine::Ref<Engine::SceneObject>> _objectsToEnableAfterDelay;
    std::vector<Engine::Ref<Engine::SceneObject>> _objectsToDisableAfterDelay;
    Engine::Event<const std::string&> _progressStringEvent;
    Engine::Event<float> _progressFloatEvent;
    DebugLevelManager _debugLevel;
};

}  // namespace Corvane::Core
