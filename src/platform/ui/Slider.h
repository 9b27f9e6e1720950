#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"

namespace Engine {

class RectTransform;

// A value between a least and a greatest one, set from where a pointer goes down and drags along
// the slider's rectangle: one end is the least value, the other the greatest. A handle and a
// fill, when given, show the value: the handle's anchors move to the value's place along its
// parent, the fill's anchors stretch from the least end to it.
class Slider : public Selectable, public IPointerDownHandler, public IDragHandler {
  public:
    // Where the least value lies.
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float MinValue() const { return _minValue; }
    void SetMinValue(float value);
    float MaxValue() const { return _maxValue; }
    void SetMaxValue(float value);
    float Value() const { return _value; }
    // Held between the least and greatest values; raises OnValueChanged when it changes.
    void SetValue(float value);
    // The value's place between the least (0) and greatest (1) values.
    float NormalizedValue() const;
    Event<float>& OnValueChanged() { return _onValueChanged; }

    Direction GetDirection() const { return _direction; }
    void SetDirection(Direction direction);

    RectTransform* HandleRect() const { return _handleRect.Get(); }
    void SetHandleRect(RectTransform* handle);
    RectTransform* FillRect() const { return _fillRect.Get(); }
    void SetFillRect(RectTransform* fill);

    void OnPointerDown(const PointerEventData& eventData) override;
    void OnDrag(const PointerEventData& eventData) override;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    // Values given before it became part of the scene are held to the range and shown.
    void Awake() override;

  private:
    void SetFromPointer(Vector2 screenPoint);
    void ShowValue();

    float _minValue = 0;
    float _maxValue = 1;
    float _value = 0;
    Direction _direction = Direction::LeftToRight;
    Ref<RectTransform> _handleRect;
    Ref<RectTransform> _fillRect;
    Event<float> _onValueChanged;
};

}  // namespace Engine
