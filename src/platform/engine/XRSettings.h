#pragma once

#include <string>

namespace Engine {

// The headset: which device is loaded, whether stereo rendering is on, and the scale of the eye
// textures. A device asked for by name loads at the start of the next frame.
class XRSettings {
  public:
    static std::string LoadedDeviceName();
    static void LoadDeviceByName(const std::string& name);
    // The device asked for and not yet loaded; empty when none waits.
    static std::string PendingDeviceName();
    // Loads the pending device: the frame loop calls it at the start of a frame.
    static void LoadPendingDevice();
    static bool Enabled();
    static void SetEnabled(bool enabled);
    static float EyeTextureResolutionScale();
    static void SetEyeTextureResolutionScale(float scale);
};

}  // namespace Engine
