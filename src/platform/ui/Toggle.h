#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"

namespace Engine {

class Graphic;

// A switch a click turns on and off. Its graphic (a check mark, say) is shown while it is on.
class Toggle : public Selectable, public IPointerClickHandler {
  public:
    bool IsOn() const { return _isOn; }
    // Raises OnValueChanged with the new state when the state changes.
    void SetIsOn(bool on);
    Event<bool>& OnValueChanged() { return _onValueChanged; }

    Graphic* GetGraphic() const { return _graphic.Get(); }
    void SetGraphic(Graphic* graphic);

    void OnPointerClick(const PointerEventData& eventData) override;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    // The graphic shows the state it was given before it became part of the scene.
    void Awake() override { ShowState(); }

  private:
    void ShowState();

    bool _isOn = false;
    Ref<Graphic> _graphic;
    Event<bool> _onValueChanged;
};

}  // namespace Engine
