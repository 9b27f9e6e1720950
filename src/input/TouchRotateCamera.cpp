/*
 * Turns one finger's drag into a yaw and a tilt, both measured from where the finger went down and
 * added to the angles held at that moment, so a new drag carries on from the last.
 */
#include "input/TouchRotateCamera.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/input/Input.h"

void TouchRotateCamera::Start() {
    xAngle = 0;
    yAngle = 0;
    GetTransform().SetRotation(Engine::Quaternion::Euler(0, 0, 0));
}

void TouchRotateCamera::Update() {
    if (Engine::Input::TouchCount() <= 0)
        return;
    const Engine::Touch touch = Engine::Input::GetTouch(0);
    if (touch.phase == Engine::TouchPhase::Began) {
        firstpoint = {touch.position.x, touch.position.y, 0};
        xAngTemp = xAngle;
        yAngTemp = yAngle;
    }
    if (touch.phase == Engine::TouchPhase::Moved) {
        secondpoint = {touch.position.x, touch.position.y, 0};
        // On a screen 1920 wide, a drag of 960 to the right adds 90 degrees; half the height
        // upwards takes 45 off the tilt.
        xAngle = xAngTemp + (secondpoint.x - firstpoint.x) * 180.0f /
                                static_cast<float>(Engine::Screen::Width());
        yAngle = yAngTemp + (secondpoint.y - firstpoint.y) * -90.0f /
                                static_cast<float>(Engine::Screen::Height());
        GetTransform().SetRotation(Engine::Quaternion::Euler(yAngle, xAngle, 0));
    }
}
