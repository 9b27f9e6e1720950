/*
 * Holds the headset settings in one function-local static and loads a device in two steps:
 * LoadDeviceByName only records a name, and LoadPendingDevice later makes it the loaded one. A
 * second request before that step replaces the first.
 */
#include "platform/engine/XRSettings.h"

#include <utility>

namespace Engine {
namespace {

// The headset's state, touched on the main thread only.
struct State {
    std::string loadedDevice;
    std::string pendingDevice;
    bool xrEnabled = false;
    float eyeTextureResolutionScale = 1.0f;
};

State& HeadsetState() {
    static State state;
    return state;
}

}  // namespace

std::string XRSettings::LoadedDeviceName() {
    return HeadsetState().loadedDevice;
}
void XRSettings::LoadDeviceByName(const std::string& name) {
    HeadsetState().pendingDevice = name;
}
std::string XRSettings::PendingDeviceName() {
    return HeadsetState().pendingDevice;
}
void XRSettings::LoadPendingDevice() {
    State& state = HeadsetState();
    // The loaded device stays when nothing waits, so asking for an empty name cancels a request
    // and unloads nothing.
    if (state.pendingDevice.empty())
        return;
    // Empties the pending name in the same step, so the next frame does not load again.
    state.loadedDevice = std::exchange(state.pendingDevice, {});
}
bool XRSettings::Enabled() {
    // The switch is kept apart from the device: enabling before one is loaded takes effect once it
    // is.
    return HeadsetState().xrEnabled && !HeadsetState().loadedDevice.empty();
}
void XRSettings::SetEnabled(bool enabled) {
    HeadsetState().xrEnabled = enabled;
}
float XRSettings::EyeTextureResolutionScale() {
    return HeadsetState().eyeTextureResolutionScale;
}
void XRSettings::SetEyeTextureResolutionScale(float scale) {
    HeadsetState().eyeTextureResolutionScale = scale;
}

}  // namespace Engine
