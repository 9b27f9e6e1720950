#include "input/VirtualJoystick.h"

#include <cmath>
#include <utility>

#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace Corvane::Quillmere {
void VirtualJoystick::SetHandleRange(float value) {
    handleRange = std::fabs(value);
}

void VirtualJoystick::SetDeadZone(float value) {
    deadZone = std::fabs(value);
}

void VirtualJoystick::OnEnable() {
    using Engine::CrossPlatformInput;
    m_UseX = axesToUse == AxisOption::Both || axesToUse == AxisOption::OnlyHorizontal;
    m_UseY = axesToUse == AxisOption::Both || axesToUse == AxisOption::OnlyVertical;
    auto horizontal =
        m_UseX ? std::make_shared<CrossPlatformInput::VirtualAxis>(horizontalAxisName, true)
               : nullptr;
    auto vertical = m_UseY
                        ? std::make_shared<CrossPlatformInput::VirtualAxis>(verticalAxisName, true)
                        : nullptr;
    // Both or neither: a pad refused one of its names drives nothing.
    CrossPlatformInput::RegisterVirtualAxes({horizontal, vertical});
    m_HorizontalVirtualAxis = std::move(horizontal);
    m_VerticalVirtualAxis = std::move(vertical);
}

void VirtualJoystick::OnDisable() {
    // Its own axes only: under the same names another pad's may be registered.
    Engine::CrossPlatformInput::UnRegisterVirtualAxis(std::exchange(m_HorizontalVirtualAxis, {}));
    Engine::CrossPlatformInput::UnRegisterVirtualAxis(std::exchange(m_VerticalVirtualAxis, {}));
}

void VirtualJoystick::Start() {
    _backgroundImg = m_Image = GetComponent<Engine::Image>();
    if (Owner()->ChildCount() > 0)
        _joystick = Owner()->Child(0)->GetComponent<Engine::Image>();
    // On a screen-space canvas an element's world position is its place on the screen.
    if (m_Image)
        m_Center = m_Image->GetTransform().Position();
}

void VirtualJoystick::OnPointerDown(const Engine::PointerEventData& eventData) {
    m_Dragging = true;
    m_Id = eventData.pointerId;
    // A swipe measures from where this finger went down, not from where the last one lifted.
    m_PreviousTouchPos = eventData.position;
    if (controlStyle != ControlStyle::Absolute)
        m_Center = {eventData.position.x, eventData.position.y, 0};
}

void VirtualJoystick::OnPointerUp(const Engine::PointerEventData& /*eventData*/) {
    SetHandlePosition({0, 0});
    m_Dragging = false;
    m_Id = -1;
    UpdateVirtualAxes({});
}

void VirtualJoystick::Update() {
    if (!m_Dragging || m_Id == -1)
        return;
    const std::optional<Engine::Vector2> found = PointerPosition();
    if (!found)
        return;
    const Engine::Vector2 touch = *found;
    if (controlStyle == ControlStyle::Swipe) {
        m_Center = {m_PreviousTouchPos.x, m_PreviousTouchPos.y, 0};
        m_PreviousTouchPos = touch;
    }
    const Engine::Vector3 direction =
        Engine::Vector3{touch.x - m_Center.x, touch.y - m_Center.y, 0}.Normalized();
    // Always a unit direction (or none): the sensitivities only tilt it when they differ.
    UpdateVirtualAxes(
        Engine::Vector3{direction.x * Xsensitivity, direction.y * Ysensitivity, 0}.Normalized());
    if (_backgroundImg) {
        const Engine::Vector2 padSize = _backgroundImg->GetRectTransform().Size();
        SetHandlePosition({direction.x * Xsensitivity * padSize.x / 3,
                           direction.y * Ysensitivity * padSize.y / 3});
    }
}

std::optional<Engine::Vector2> VirtualJoystick::PointerPosition() const {
    // The pointer id is the finger's id, not its place among the touches: those keep the order
    // the fingers went down, which changes as soon as an earlier finger lifts.
    for (int i = 0; i < Engine::Input::TouchCount(); ++i) {
        const Engine::Touch touch = Engine::Input::GetTouch(i);
        if (touch.fingerId == m_Id)
            return touch.position;
    }
    return std::nullopt;
}

void VirtualJoystick::UpdateVirtualAxes(Engine::Vector3 value) {
    if (m_UseX && m_HorizontalVirtualAxis)
        m_HorizontalVirtualAxis->Update(value.x);
    if (m_UseY && m_VerticalVirtualAxis)
        m_VerticalVirtualAxis->Update(value.y);
}

void VirtualJoystick::SetHandlePosition(Engine::Vector2 anchoredPosition) {
    if (_joystick)
        _joystick->GetRectTransform().SetAnchoredPosition(anchoredPosition);
}

}  // namespace Corvane::Quillmere
