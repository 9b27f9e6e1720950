/*
 * Turns a pointer's place over the background into a stick input and moves the handle to match. A
 * press runs the same code as a drag: the offset is scaled, HandleInput applies the dead zone and
 * the length limit, and the handle is placed from the stored result. Horizontal and Vertical read
 * that stored input, snapped on request, and OnPointerUp zeroes it.
 */
#include "platform/ui/Joystick.h"

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace Engine {
namespace {

float Sign(float value) {
    return value > 0 ? 1.0f : value < 0 ? -1.0f : 0.0f;
}

}  // namespace

float Joystick::Horizontal() const {
    return _snapX ? Snapped(_input.x, true) : _input.x;
}

float Joystick::Vertical() const {
    return _snapY ? Snapped(_input.y, false) : _input.y;
}

void Joystick::SetHandleRange(float range) {
    _handleRange = std::fabs(range);
}

void Joystick::SetDeadZone(float deadZone) {
    _deadZone = std::fabs(deadZone);
}

RectTransform& Joystick::Background() const {
    if (RectTransform* background = _background.Get())
        return *background;
    return RectTransform::Of(*Owner());
}

Vector2 Joystick::Centre(const RectTransform& rect) {
    const Rect r = rect.ScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

void Joystick::OnPointerDown(const PointerEventData& eventData) {
    OnDrag(eventData);
}

void Joystick::OnDrag(const PointerEventData& eventData) {
    const RectTransform& background = Background();
    const Vector2 halfSize = background.Size() * 0.5f;
    // A background without area would make the divisions below divide by zero; the last input is
    // kept instead.
    if (halfSize.x <= 0 || halfSize.y <= 0)
        return;
    const Vector2 offset = eventData.position - Centre(background);
    Vector2 input{offset.x / halfSize.x, offset.y / halfSize.y};
    if (_axes == AxisOptions::Horizontal)
        input.y = 0;
    else if (_axes == AxisOptions::Vertical)
        input.x = 0;
    const float magnitude = input.Magnitude();
    const Vector2 direction = magnitude > 0 ? input * (1 / magnitude) : Vector2{};
    // Stored before the call because HandleInput only overwrites it inside the dead zone or beyond
    // length 1.
    _input = input;
    HandleInput(magnitude, direction, halfSize);
    if (RectTransform* handle = _handle.Get())
        handle->SetAnchoredPosition(
            {_input.x * halfSize.x * _handleRange, _input.y * halfSize.y * _handleRange});
}

// An offset of (60, 80) over half sizes of 50 arrives as (1.2, 1.6), length 2, and is held to
// (0.6, 0.8).
void Joystick::HandleInput(float magnitude, Vector2 direction, Vector2) {
    if (magnitude <= _deadZone)
        _input = {};
    else if (magnitude > 1)
        _input = direction;
}

void Joystick::OnPointerUp(const PointerEventData&) {
    _input = {};
    if (RectTransform* handle = _handle.Get())
        handle->SetAnchoredPosition({});
}

void Joystick::MoveBackgroundCentreTo(Vector2 point) {
    RectTransform& background = Background();
    background.SetAnchoredPosition(background.AnchoredPosition() + (point - Centre(background)));
}

float Joystick::Snapped(float value, bool horizontal) const {
    if (value == 0 || _axes != AxisOptions::Both)
        return Sign(value);
    // The input's angle from straight up, 0 to 180 degrees.
    const float angle = std::fabs(std::atan2(_input.x, _input.y)) * 180.0f / 3.14159265358979f;
    // An input of (0.5, 0.1) lies about 79 degrees from up, so horizontal reads 1 and vertical,
    // between 67.5 and 112.5, reads 0.
    if (horizontal)
        return angle < 22.5f || angle > 157.5f ? 0.0f : Sign(value);
    return angle > 67.5f && angle < 112.5f ? 0.0f : Sign(value);
}

}  // namespace Engine
