#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/ui/Animator.h"

// Drives the model selector's animation state machine: "enterMenu" opens the option menu,
// "exitMenu" closes it.
class ModelSelectorAnimation final : public Engine::Behaviour {
  public:
    void ActiveEnterMenu();
    void DeactiveEnterMenu();
    void ActiveExitMenu();
    void DeactiveExitMenu();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    // Takes the animator of its own object, before anyone can ask it to animate.
    void Awake() override;

  private:
    void Set(const char* parameter, bool value);

    Engine::Ref<Engine::Animator> _animator;
};
