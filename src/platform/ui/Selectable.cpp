/*
 * Tints a control's target graphic by whether the control is interactable. The setters store their
 * value and run ShowState(), which multiplies the graphic's own colour by the normal or the
 * disabled colour. That own colour is kept apart from the tinted one, so the state can change back
 * and forth.
 */
#include "platform/ui/Selectable.h"

#include "platform/engine/FieldLinks.h"
#include "platform/ui/Graphic.h"

namespace Engine {
namespace {

Color Times(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

}  // namespace

void Selectable::SetInteractable(bool interactable) {
    _interactable = interactable;
    ShowState();
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    _targetGraphic = graphic;
    ShowState();
}

void Selectable::SetNormalColor(Color color) {
    _normalColor = color;
    ShowState();
}

void Selectable::SetDisabledColor(Color color) {
    _disabledColor = color;
    ShowState();
}

void Selectable::VisitSelectableFields(FieldVisitor& visitor) {
    visitor.Field("interactable", &_interactable);
    visitor.Field("normalColor", &_normalColor);
    visitor.Field("disabledColor", &_disabledColor);
    visitor.Reference("targetGraphic", ReferenceTo(&_targetGraphic));
}

// A screen file sets the fields without the setters; the first frame shows what they say.
void Selectable::Start() {
    ShowState();
}

void Selectable::ShowState() {
    Graphic* target = _targetGraphic.Get();
    if (!target)
        return;
    // Read only when the target changes. Reading it on each call would take in the last tint: a
    // disabled alpha of 0.5 applied twice would give 0.25.
    if (_tinted.Get() != target) {
        _tinted = target;
        _targetColor = target->GetColor();
    }
    target->SetColor(Times(_targetColor, _interactable ? _normalColor : _disabledColor));
}

}  // namespace Engine
