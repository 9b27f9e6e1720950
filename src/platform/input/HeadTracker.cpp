#include "platform/input/HeadTracker.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/engine/Object.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/XRSettings.h"
#include "platform/graphics/Camera.h"
#include "platform/input/Input.h"

namespace Engine {
namespace {

// The dragged turn and the camera being driven, touched on the main thread only: a service of
// each run, so that each run starts afresh.
struct TrackingState {
    static constexpr ServiceStage kServiceStage = ServiceStage::HeadTracking;

    int64_t frame = -1;  // the last frame whose drag was taken in
    float yaw = 0;
    float pitch = 0;
    Ref<Camera> driven;
    Quaternion baseRotation;  // the driven camera's local rotation before tracking took it over
};

TrackingState& Tracking() {
    if (Runtime::Exists())
        return Runtime::Current().Service<TrackingState>();
    static TrackingState betweenRuns;  // nothing to drive: no camera exists without a run
    return betweenRuns;
}

void Release(TrackingState& state) {
    if (Camera* camera = state.driven.Get())
        camera->GetTransform().SetLocalRotation(state.baseRotation);
    state.driven = {};
}

}  // namespace

bool HeadTracker::HeadsetActive() {
    if (!XRSettings::Enabled())
        return false;
    const std::string loaded = XRSettings::LoadedDeviceName();
    const std::string wanted = kDeviceName;
    return std::equal(loaded.begin(), loaded.end(), wanted.begin(), wanted.end(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
}

Quaternion HeadTracker::Rotation() {
    if (Input::GyroEnabled())
        return Input::GyroAttitude();
    TrackingState& state = Tracking();
    if (Runtime::Exists() && Runtime::Current().GetTime().frameCount != state.frame) {
        state.frame = Runtime::Current().GetTime().frameCount;
        const Vector2 delta = Input::MouseDragDelta();
        state.yaw += delta.x * kDegreesPerPixel;
        state.pitch = std::clamp(state.pitch + delta.y * kDegreesPerPixel, -kMaxPitchDegrees,
                                 kMaxPitchDegrees);
    }
    return Quaternion::Euler(state.pitch, state.yaw, 0);
}

void HeadTracker::Drive() {
    TrackingState& state = Tracking();
    Camera* camera = HeadsetActive() ? Camera::Main() : nullptr;
    if (camera != state.driven.Get()) {
        Release(state);
        if (camera) {
            state.driven = camera;
            state.baseRotation = camera->GetTransform().LocalRotation();
        }
    }
    if (camera)
        camera->GetTransform().SetLocalRotation(state.baseRotation * Rotation());
}

void HeadTracker::Recenter() {
    Tracking().yaw = 0;
    Tracking().pitch = 0;
}

}  // namespace Engine
