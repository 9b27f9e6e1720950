#pragma once

#include <string>

namespace Engine {

enum class ScreenOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation,
};

// What the display says about itself. The window or headless surface keeps the size current;
// tests set any screen they like.
class Screen {
  public:
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;

    static int Width();
    static int Height();
    static void SetSize(int width, int height);
    // Dots per inch; 0 when the display does not tell.
    static float Dpi();
    static void SetDpi(float dpi);
    static ScreenOrientation Orientation();
    // A landscape request on a desktop turns the window to landscape proportions, a portrait
    // one to portrait proportions.
    static void SetOrientation(ScreenOrientation orientation);
    static int SleepTimeout();
    static void SetSleepTimeout(int timeout);
};

// The machine's devices, as far as the app asks about them.
class SystemInfo {
  public:
    static std::string GraphicsDeviceName();
    static void SetGraphicsDeviceName(std::string name);
    // The graphics API's version text ("OpenGL 4.5 (Core Profile) Mesa ...") and its kind
    // ("OpenGLCore", "Null").
    static std::string GraphicsDeviceVersion();
    static void SetGraphicsDeviceVersion(std::string version);
    static std::string GraphicsDeviceType();
    static void SetGraphicsDeviceType(std::string type);
    static bool SupportsGyroscope();
    static void SetSupportsGyroscope(bool supported);
};

}  // namespace Engine
