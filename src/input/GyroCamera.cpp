#include "input/GyroCamera.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/input/Input.h"

void GyroCamera::Awake() {
    Engine::Input::SetGyroEnabled(true);
    if (!Engine::Input::GyroEnabled())
        Engine::Log::Warning("Current device hasn't gyroscope!");
}

void GyroCamera::Update() {
    // The sensor's frame turns the other way about z from the scene's.
    const Engine::Quaternion attitude = Engine::Input::GyroAttitude();
    GetTransform().SetLocalRotation({attitude.x, attitude.y, -attitude.z, -attitude.w});
}
