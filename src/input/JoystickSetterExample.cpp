/*
 * Publishes a joystick's direction as two virtual input axes while the component is enabled.
 * OnEnable creates and registers the axes, Update writes the normalized direction into them, and
 * OnDisable withdraws them. The handlers for the interface controls change the joystick itself and
 * do nothing when none is assigned.
 */
#include "input/JoystickSetterExample.h"

#include <cstdio>
#include <utility>

#include "platform/input/Input.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/VariableJoystick.h"

namespace {

// A direction as the engine writes a 2-vector: "(0.50, -1.00)".
std::string VectorText(Engine::Vector2 value) {
    char text[64];
    // snprintf cuts the text to the buffer's size and still terminates it, so a very large value
    // is shortened rather than written past the end.
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(value.x),
                  static_cast<double>(value.y));
    return text;
}

}  // namespace

void JoystickSetterExample::OnEnable() {
    using Engine::CrossPlatformInput;
    m_UseX = m_UseY = true;
    auto horizontal = std::make_shared<CrossPlatformInput::VirtualAxis>(horizontalAxisName, true);
    auto vertical = std::make_shared<CrossPlatformInput::VirtualAxis>(verticalAxisName, true);
    // Both or neither: refused a name, it feeds nothing rather than half a direction.
    CrossPlatformInput::RegisterVirtualAxes({horizontal, vertical});
    // Stored only after registration: if that throws, the members stay as they were, and Update
    // skips an axis whose pointer is null.
    m_HorizontalVirtualAxis = std::move(horizontal);
    m_VerticalVirtualAxis = std::move(vertical);
}

// std::exchange empties each member as its axis is handed over, so the pointer checks in Update
// stop further writes until the next OnEnable.
void JoystickSetterExample::OnDisable() {
    // Its own axes only: under the same names another control's may be registered.
    Engine::CrossPlatformInput::UnRegisterVirtualAxis(std::exchange(m_HorizontalVirtualAxis, {}));
    Engine::CrossPlatformInput::UnRegisterVirtualAxis(std::exchange(m_VerticalVirtualAxis, {}));
}

void JoystickSetterExample::Update() {
    if (!variableJoystick)
        return;
    const Engine::Vector2 direction = variableJoystick->Direction();
    if (valueText)
        valueText->SetText("Current Value: " + VectorText(direction));
    // Normalizing drops how far the stick is pushed: (0.30, 0.40) has length 0.5 and is fed as
    // (0.60, 0.80), while the label above shows the raw values.
    const Engine::Vector3 unit = Engine::Vector3{direction.x, direction.y, 0}.Normalized();
    if (m_UseX && m_HorizontalVirtualAxis)
        m_HorizontalVirtualAxis->Update(unit.x);
    if (m_UseY && m_VerticalVirtualAxis)
        m_VerticalVirtualAxis->Update(unit.y);
}

void JoystickSetterExample::ModeChanged(int index) {
    // The index is a position in this table, so its order must match the order of the choices in
    // the calling control.
    static constexpr Engine::JoystickType kTypes[] = {
        Engine::JoystickType::Fixed, Engine::JoystickType::Floating, Engine::JoystickType::Dynamic};
    if (index >= 0 && index < 3 && variableJoystick)
        variableJoystick->SetMode(kTypes[index]);
}

void JoystickSetterExample::AxisChanged(int index) {
    static constexpr Engine::AxisOptions kAxes[] = {
        Engine::AxisOptions::Both, Engine::AxisOptions::Horizontal, Engine::AxisOptions::Vertical};
    if (index < 0 || index >= 3 || !variableJoystick)
        return;
    variableJoystick->SetAxes(kAxes[index]);
    // The axes have changed by this point even if there is no picture to show; axisSprites may
    // hold fewer than three entries.
    if (background && static_cast<size_t>(index) < axisSprites.size())
        background->SetSprite(axisSprites[static_cast<size_t>(index)]);
}

void JoystickSetterExample::SnapX(bool value) {
    if (variableJoystick)
        variableJoystick->SetSnapX(value);
}

void JoystickSetterExample::SnapY(bool value) {
    if (variableJoystick)
        variableJoystick->SetSnapY(value);
}

// Asks the engine by name instead of reading the member axis, so it also works while that pointer
// is null.
float JoystickSetterExample::Horizontal() const {
    return Engine::Input::GetAxis(horizontalAxisName);
}

float JoystickSetterExample::Vertical() const {
    return Engine::Input::GetAxis(verticalAxisName);
}
