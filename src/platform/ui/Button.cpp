#include "platform/ui/Button.h"

namespace Engine {

void Button::OnPointerClick(const PointerEventData&) {
    if (IsInteractable())
        _onClick.Raise();
}

}  // namespace Engine
