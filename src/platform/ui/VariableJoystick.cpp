#include "platform/ui/VariableJoystick.h"

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

void VariableJoystick::SetMode(JoystickType type) {
    RectTransform& background = Background();
    if (_type == JoystickType::Fixed && type != JoystickType::Fixed)
        _fixedPosition = background.AnchoredPosition();
    _type = type;
    if (type == JoystickType::Fixed && _fixedPosition)
        background.SetAnchoredPosition(*_fixedPosition);
    ShowBackground(type == JoystickType::Fixed);
}

void VariableJoystick::SetMoveThreshold(float threshold) {
    _moveThreshold = std::fabs(threshold);
}

void VariableJoystick::OnPointerDown(const PointerEventData& eventData) {
    if (_type != JoystickType::Fixed) {
        MoveBackgroundCentreTo(eventData.position);
        ShowBackground(true);
    }
    Joystick::OnPointerDown(eventData);
}

void VariableJoystick::OnPointerUp(const PointerEventData& eventData) {
    if (_type != JoystickType::Fixed)
        ShowBackground(false);
    Joystick::OnPointerUp(eventData);
}

void VariableJoystick::HandleInput(float magnitude, Vector2 direction, Vector2 halfSize) {
    if (_type == JoystickType::Dynamic && magnitude > _moveThreshold) {
        // Drags the background so that the finger is the threshold away from its centre again;
        // the input is the finger's offset from there.
        const float beyond = magnitude - _moveThreshold;
        const Vector2 shift{direction.x * beyond * halfSize.x, direction.y * beyond * halfSize.y};
        MoveBackgroundCentreTo(Centre(Background()) + shift);
        magnitude = _moveThreshold;
        _input = direction * magnitude;
    }
    Joystick::HandleInput(magnitude, direction, halfSize);
}

void VariableJoystick::ShowBackground(bool shown) {
    RectTransform& background = Background();
    // A background that is the joystick's own object stays: hiding it would end the presses.
    if (background.Owner() != Owner())
        background.Owner()->SetActive(shown);
}

}  // namespace Engine
