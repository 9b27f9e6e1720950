#include "input/TouchCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"

namespace {

// Closer than this, in pixels, two fingers count as on one point; real fingertips never are.
constexpr float kLeastFingerDistance = 1;

}  // namespace

void TouchCamera::Awake() {
    currentCamera = GetComponent<Engine::Camera>();
    if (!currentCamera)
        Engine::Log::Error("TouchCamera script must be attached to Camera object");
}

void TouchCamera::Update() {
    const int touches = Engine::Input::TouchCount();
    if (touches == 0) {
        oldTouchPositions = {};
        return;
    }
    const Engine::Vector2 first = Engine::Input::GetTouch(0).position;
    if (touches == 1) {
        if (oldTouchPositions[0] && !oldTouchPositions[1]) {
            Drag(first);
        } else {
            // A drag starts, or the second finger just lifted.
            oldTouchPositions = {first, std::nullopt};
        }
        return;
    }
    const Engine::Vector2 second = Engine::Input::GetTouch(1).position;
    if (!oldTouchPositions[1]) {
        oldTouchPositions = {first, second};
        oldTouchVector = first - second;
        oldTouchDistance = oldTouchVector.Magnitude();
        return;
    }
    PinchAndTwist(first, second);
}

void TouchCamera::Drag(Engine::Vector2 fingerPosition) {
    if (!currentCamera)
        return;
    const Engine::Camera& camera = *currentCamera;
    MoveAlongOwnAxes((*oldTouchPositions[0] - fingerPosition) *
                     (camera.OrthographicSize() / static_cast<float>(camera.PixelHeight()) * 2));
    oldTouchPositions[0] = fingerPosition;
}

void TouchCamera::PinchAndTwist(Engine::Vector2 first, Engine::Vector2 second) {
    if (!currentCamera)
        return;
    Engine::Camera& camera = *currentCamera;
    const Engine::Vector2 screen{static_cast<float>(camera.PixelWidth()),
                                 static_cast<float>(camera.PixelHeight())};
    const Engine::Vector2 newTouchVector = first - second;
    const float newTouchDistance = newTouchVector.Magnitude();

    MoveAlongOwnAxes((*oldTouchPositions[0] + *oldTouchPositions[1] - screen) *
                     (camera.OrthographicSize() / screen.y));
    // Fingers on one point have no direction and no spread to compare: turning or zooming by
    // them would divide by zero and leave the view without a roll or size for good. Such a frame
    // only pans; the next one compares with where the fingers are now.
    if (oldTouchDistance >= kLeastFingerDistance && newTouchDistance >= kLeastFingerDistance) {
        const float twist =
            std::clamp((oldTouchVector.y * newTouchVector.x - oldTouchVector.x * newTouchVector.y) /
                           oldTouchDistance / newTouchDistance,
                       -1.0f, 1.0f);
        Engine::Transform& transform = GetTransform();
        transform.SetLocalRotation(
            transform.LocalRotation() *
            Engine::Quaternion::Euler(0, 0, std::asin(twist) / 0.0174532924f));
        camera.SetOrthographicSize(camera.OrthographicSize() * oldTouchDistance / newTouchDistance);
    }
    // Back by where the fingers are now, so the point between them stays put.
    MoveAlongOwnAxes((first + second - screen) * -(camera.OrthographicSize() / screen.y));

    oldTouchPositions = {first, second};
    oldTouchVector = newTouchVector;
    oldTouchDistance = newTouchDistance;
}

void TouchCamera::MoveAlongOwnAxes(Engine::Vector2 offset) {
    Engine::Transform& transform = GetTransform();
    transform.SetPosition(transform.Position() +
                          transform.Rotation() * Engine::Vector3{offset.x, offset.y, 0});
}
