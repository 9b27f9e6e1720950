#pragma once

#include "platform/engine/Behaviour.h"

namespace Engine {

// The base of the controls a pointer works: one that is not interactable ignores it.
class Selectable : public Behaviour {
  public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable) { _interactable = interactable; }
    // Interactable, active and enabled: whether a pointer works it now.
    bool IsInteractable() const { return _interactable && IsActiveAndEnabled(); }

  protected:
    // The members every control has, for the VisitOwnFields of each kind of control.
    void VisitSelectableFields(FieldVisitor& visitor) {
        visitor.Field("interactable", &_interactable);
    }

  private:
    bool _interactable = true;
};

}  // namespace Engine
