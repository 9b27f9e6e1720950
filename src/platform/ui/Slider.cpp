/*
 * Keeps a number inside a range and ties it to a pointer and two optional rectangles. A press or
 * drag becomes a share of the slider's length, then a value, which SetValue clamps, stores, shows
 * and announces. Changes to the range, direction or rectangles also end in ShowValue, so the
 * anchors follow the current state. Numbers written through VisitOwnFields bypass SetValue, and
 * Awake brings them into line.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/engine/Errors.h"
#include "platform/engine/FieldLinks.h"
#include "platform/ui/RectTransform.h"

namespace Engine {
namespace {

bool Vertical(Slider::Direction direction) {
    return direction == Slider::Direction::BottomToTop ||
           direction == Slider::Direction::TopToBottom;
}

bool Reversed(Slider::Direction direction) {
    return direction == Slider::Direction::RightToLeft ||
           direction == Slider::Direction::TopToBottom;
}

// The coordinate of the slider's axis.
float& Along(Vector2& v, Slider::Direction direction) {
    return Vertical(direction) ? v.y : v.x;
}

}  // namespace

void Slider::SetMinValue(float value) {
    _minValue = value;
    // Raises the event only if the new range excludes the value. ShowValue must still follow: with
    // 5 in 0 to 10, a new least of 2 leaves the value at 5 but moves its place from 0.5 to 0.375.
    SetValue(_value);
    ShowValue();
}

void Slider::SetMaxValue(float value) {
    _maxValue = value;
    SetValue(_value);
    ShowValue();
}

void Slider::SetValue(float value) {
    // The bounds are put in order because std::clamp needs low <= high, while a range may run
    // downwards, as from 10 to 0.
    const float held =
        std::clamp(value, std::min(_minValue, _maxValue), std::max(_minValue, _maxValue));
    if (held == _value)
        return;
    // Stored and shown before the event, so a handler that reads Value() gets the new one.
    _value = held;
    ShowValue();
    _onValueChanged.Raise(_value);
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero; it counts as the least end.
    if (_maxValue == _minValue)
        return 0;
    return std::clamp((_value - _minValue) / (_maxValue - _minValue), 0.0f, 1.0f);
}

void Slider::SetDirection(Direction direction) {
    _direction = direction;
    ShowValue();
}

void Slider::SetHandleRect(RectTransform* handle) {
    _handleRect = handle;
    ShowValue();
}

void Slider::SetFillRect(RectTransform* fill) {
    _fillRect = fill;
    ShowValue();
}

void Slider::OnPointerDown(const PointerEventData& eventData) {
    if (IsInteractable())
        SetFromPointer(eventData.position);
}

void Slider::OnDrag(const PointerEventData& eventData) {
    if (IsInteractable())
        SetFromPointer(eventData.position);
}

void Slider::SetFromPointer(Vector2 point) {
    const Rect r = RectTransform::Of(*Owner()).ScreenRect();
    const bool vertical = Vertical(_direction);
    const float length = vertical ? r.height : r.width;
    if (length <= 0)
        return;
    // On a slider 200 wide starting at 100, a pointer at 150 gives t = 0.25; RightToLeft turns
    // that into 0.75, so a range of 0 to 10 yields 7.5. A pointer beyond an end takes that end's
    // value.
    const float offset = vertical ? point.y - r.y : point.x - r.x;
    float t = std::clamp(offset / length, 0.0f, 1.0f);
    if (Reversed(_direction))
        t = 1 - t;
    SetValue(_minValue + t * (_maxValue - _minValue));
}

void Slider::ShowValue() {
    const float t = NormalizedValue();
    // The value's place across the handle's and the fill's parents, from the left or bottom.
    const float place = Reversed(_direction) ? 1 - t : t;
    if (RectTransform* handle = _handleRect.Get()) {
        Vector2 min = handle->AnchorMin(), max = handle->AnchorMax();
        Along(min, _direction) = Along(max, _direction) = place;
        handle->SetAnchorMin(min);
        handle->SetAnchorMax(max);
    }
    if (RectTransform* fill = _fillRect.Get()) {
        Vector2 min = fill->AnchorMin(), max = fill->AnchorMax();
        // At t = 0.25, LeftToRight fills 0 to 0.25, while RightToLeft has its place at 0.75 and
        // fills 0.75 to 1.
        Along(min, _direction) = Reversed(_direction) ? place : 0;
        Along(max, _direction) = Reversed(_direction) ? 1 : place;
        fill->SetAnchorMin(min);
        fill->SetAnchorMax(max);
    }
}

void Slider::Awake() {
    // Clamped here rather than by SetValue, so starting up raises no event.
    _value = std::clamp(_value, std::min(_minValue, _maxValue), std::max(_minValue, _maxValue));
    ShowValue();
}

void Slider::VisitOwnFields(FieldVisitor& visitor) {
    VisitSelectableFields(visitor);
    visitor.Field("minValue", &_minValue);
    visitor.Field("maxValue", &_maxValue);
    visitor.Field("value", &_value);
    visitor.Property("direction",
                     {[this] { return FieldValue(static_cast<int>(_direction)); },
                      [this](const FieldValue& value) {
                          const int direction = std::get<int>(value);
                          // The check relies on TopToBottom being the last enumerator.
                          if (direction < 0 || direction > static_cast<int>(Direction::TopToBottom))
                              throw ArgumentOutOfRangeException("direction");
                          SetDirection(static_cast<Direction>(direction));
                      }});
    visitor.Reference("handleRect", ReferenceTo(&_handleRect));
    visitor.Reference("fillRect", ReferenceTo(&_fillRect));
    visitor.EventField("onValueChanged", EventOf(_onValueChanged));
    visitor.Method("SetValue", MethodOf(this, &Slider::SetValue));
}

}  // namespace Engine
