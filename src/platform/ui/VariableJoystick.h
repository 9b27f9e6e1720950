#pragma once

#include <optional>

#include "platform/ui/Joystick.h"

namespace Engine {

// How a joystick's background places itself.
enum class JoystickType {
    Fixed,     // stays where it was laid out
    Floating,  // shown where the finger goes down, hidden while no finger is on it
    Dynamic,   // like Floating, and dragged along once the finger goes past the move threshold
};

// A joystick whose background can come to the finger. For the Floating and Dynamic types the
// background is a child of the joystick's object, which takes the presses over a larger area
// (a transparent image over the part of the screen the thumb may start in, say).
class VariableJoystick final : public Joystick {
  public:
    JoystickType Type() const { return _type; }
    // A background leaving the Fixed type keeps its place, to go back to it when the type is
    // Fixed again; the others hide it until a finger goes down.
    void SetMode(JoystickType type);
    // How far the finger may be from the centre, in half sizes of the background, before a
    // Dynamic background follows it; negative values count as their size.
    float MoveThreshold() const { return _moveThreshold; }
    void SetMoveThreshold(float threshold);

    void OnPointerDown(const PointerEventData& eventData) override;
    void OnPointerUp(const PointerEventData& eventData) override;

  protected:
    void HandleInput(float magnitude, Vector2 direction, Vector2 halfSize) override;

  private:
    void ShowBackground(bool shown);

    JoystickType _type = JoystickType::Fixed;
    float _moveThreshold = 1;
    std::optional<Vector2> _fixedPosition;  // the background's anchored position while Fixed
};

}  // namespace Engine
