#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/input/CrossPlatformInput.h"
#include "platform/ui/EventHandlers.h"

namespace Engine {
class Image;
}

namespace Corvane::Quillmere {

// An on-screen pad: a finger dragged on it writes the drag's direction, as a unit vector, into
// two named virtual axes ("Horizontal" and "Vertical" unless set otherwise), which the walk
// controller reads. It sits on the pad's image; the first child's image is the handle.
class VirtualJoystick : public Engine::Behaviour,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerUpHandler {
  public:
    enum class AxisOption { Both = 0, OnlyHorizontal = 1, OnlyVertical = 2 };
    enum class ControlStyle { Absolute = 0, Relative = 1, Swipe = 2 };

    // Kept for the pad's look; the axes' values do not depend on them.
    float HandleRange() const { return handleRange; }
    void SetHandleRange(float value);
    float DeadZone() const { return deadZone; }
    void SetDeadZone(float value);

    void OnPointerDown(const Engine::PointerEventData& eventData) override;
    void OnPointerUp(const Engine::PointerEventData& eventData) override;

    AxisOption axesToUse = AxisOption::Both;
    ControlStyle controlStyle = ControlStyle::Absolute;
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";
    float Xsensitivity = 0.1f;
    float Ysensitivity = 0.1f;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

  private:
    // Where the finger that went down on the pad is this frame; none once it is gone.
    std::optional<Engine::Vector2> PointerPosition() const;
    void UpdateVirtualAxes(Engine::Vector3 value);
    void SetHandlePosition(Engine::Vector2 anchoredPosition);

    Engine::Ref<Engine::Image> _backgroundImg;
    Engine::Ref<Engine::Image> _joystick;
    float handleRange = 1;
    float deadZone = 0;
    bool m_UseX = false;
    bool m_UseY = false;
    std::shared_ptr<Engine::CrossPlatformInput::VirtualAxis> m_HorizontalVirtualAxis;
    std::shared_ptr<Engine::CrossPlatformInput::VirtualAxis> m_VerticalVirtualAxis;
    bool m_Dragging = false;
    int32_t m_Id = -1;
    Engine::Vector2 m_PreviousTouchPos;
    Engine::Vector3 m_Center;
    Engine::Ref<Engine::Image> m_Image;
};

}  // namespace Corvane::Quillmere
