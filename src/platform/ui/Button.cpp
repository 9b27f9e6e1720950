/*
 * Raises the click event only while the button is interactable, and visits that event after the
 * inherited selectable fields.
 */
#include "platform/ui/Button.h"

#include "platform/engine/FieldLinks.h"

namespace Engine {

void Button::OnPointerClick(const PointerEventData&) {
    if (IsInteractable())
        _onClick.Raise();
}

void Button::VisitOwnFields(FieldVisitor& visitor) {
    VisitSelectableFields(visitor);
    visitor.EventField("onClick", EventOf(_onClick));
}

}  // namespace Engine
