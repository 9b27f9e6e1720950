#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"

namespace Engine {

// Raises OnClick when a pointer goes down and up over it while it is interactable.
class Button : public Selectable, public IPointerClickHandler {
  public:
    Event<>& OnClick() { return _onClick; }

    void OnPointerClick(const PointerEventData& eventData) override;

    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    Event<> _onClick;
};

}  // namespace Engine
