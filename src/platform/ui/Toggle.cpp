/*
 * Flips a stored state on a click while interactable, enables or disables the graphic to match,
 * then tells listeners.
 */
#include "platform/ui/Toggle.h"

#include "platform/engine/FieldLinks.h"
#include "platform/ui/Graphic.h"

namespace Engine {

void Toggle::SetIsOn(bool on) {
    if (_isOn == on)
        return;
    // The state and graphic are updated before the event, so handlers see the finished change.
    _isOn = on;
    ShowState();
    _onValueChanged.Raise(on);
}

void Toggle::SetGraphic(Graphic* graphic) {
    _graphic = graphic;
    ShowState();
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (IsInteractable())
        SetIsOn(!_isOn);
}

void Toggle::ShowState() {
    if (Graphic* graphic = _graphic.Get())
        graphic->SetEnabled(_isOn);
}

void Toggle::VisitOwnFields(FieldVisitor& visitor) {
    VisitSelectableFields(visitor);
    // Written directly, without the event; Awake then matches the graphic to it.
    visitor.Field("isOn", &_isOn);
    visitor.Reference("graphic", ReferenceTo(&_graphic));
    visitor.EventField("onValueChanged", EventOf(_onValueChanged));
    visitor.Method("SetIsOn", MethodOf(this, &Toggle::SetIsOn));
}

}  // namespace Engine
