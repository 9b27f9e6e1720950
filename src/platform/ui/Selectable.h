#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

namespace Engine {

class Graphic;

// The base of the controls a pointer works: one that is not interactable ignores it. Its target
// graphic (the control's background, say) shows whether it is: drawn in its own colour times
// the normal colour while it is, times the disabled colour while it is not.
class Selectable : public Behaviour {
  public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable);
    // Interactable, active and enabled: whether a pointer works it now.
    bool IsInteractable() const { return _interactable && IsActiveAndEnabled(); }

    Graphic* TargetGraphic() const { return _targetGraphic.Get(); }
    // The graphic's colour as it is now is the one the state colours multiply.
    void SetTargetGraphic(Graphic* graphic);
    Color NormalColor() const { return _normalColor; }
    void SetNormalColor(Color color);
    Color DisabledColor() const { return _disabledColor; }
    void SetDisabledColor(Color color);

    void VisitOwnFields(FieldVisitor& visitor) override { VisitSelectableFields(visitor); }

  protected:
    // What every control declares of its Selectable part: "interactable", "normalColor",
    // "disabledColor" and the reference "targetGraphic".
    void VisitSelectableFields(FieldVisitor& visitor);
    void Start() override;

  private:
    // Gives the target graphic the colour of the state the control is in.
    void ShowState();

    bool _interactable = true;
    Ref<Graphic> _targetGraphic;
    Color _normalColor = Color::White();
    Color _disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Color _targetColor = Color::White();  // the target graphic's own colour
    Ref<Graphic> _tinted;                 // the graphic _targetColor belongs to
};

}  // namespace Engine
