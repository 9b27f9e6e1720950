#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/graphics/Texture2D.h"
#include "platform/input/CrossPlatformInput.h"

namespace Engine {
class Image;
class Text;
class VariableJoystick;
}  // namespace Engine

// Feeds the direction of the joystick package's variable joystick into two named virtual axes,
// shows it on a label, and lets user-interface controls change the joystick's mode, axes and
// snapping.
class JoystickSetterExample : public Engine::Behaviour {
  public:
    // 0, 1, 2: fixed, floating, dynamic; other values do nothing.
    void ModeChanged(int index);
    // 0, 1, 2: both axes, horizontal, vertical, with that axis's picture; others do nothing.
    void AxisChanged(int index);
    void SnapX(bool value);
    void SnapY(bool value);
    // The engine's input axes of the two names.
    float Horizontal() const;
    float Vertical() const;

    Engine::Ref<Engine::VariableJoystick> variableJoystick;
    Engine::Ref<Engine::Text> valueText;
    Engine::Ref<Engine::Image> background;
    std::vector<std::shared_ptr<const Engine::Texture2D>> axisSprites;
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    bool m_UseX = false;
    bool m_UseY = false;
    std::shared_ptr<Engine::CrossPlatformInput::VirtualAxis> m_HorizontalVirtualAxis;
    std::shared_ptr<Engine::CrossPlatformInput::VirtualAxis> m_VerticalVirtualAxis;
};
