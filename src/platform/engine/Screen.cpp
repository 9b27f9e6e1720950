/*
 * Keeps one process-wide record of the screen and the graphics device, which both Screen and
 * SystemInfo read and write. Every accessor goes through Locked, which takes the record's mutex
 * for the length of one small lambda and hands the result back as a copy. The setters only store
 * what they are told, except for SetOrientation, which may also swap the width and height.
 */
#include "platform/engine/Screen.h"

#include <mutex>
#include <utility>

namespace Engine {
namespace {

struct Display {
    std::mutex mutex;
    int width = 1280;
    int height = 720;
    float dpi = 96.0f;
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
    int sleepTimeout = Screen::kSystemSetting;
    std::string graphicsDevice = "Null Device";
    std::string graphicsVersion = "none";
    std::string graphicsType = "Null";
    bool gyroscope = false;
};

// The record is created on the first call, so code that runs during static initialization can
// already use it.
Display& State() {
    static Display display;
    return display;
}

bool IsPortrait(ScreenOrientation orientation) {
    return orientation == ScreenOrientation::Portrait ||
           orientation == ScreenOrientation::PortraitUpsideDown;
}

bool IsLandscape(ScreenOrientation orientation) {
    return orientation == ScreenOrientation::LandscapeLeft ||
           orientation == ScreenOrientation::LandscapeRight;
}

// Runs `f` on the record with the mutex held. The mutex is not recursive, so `f` must not call
// back into Screen or SystemInfo. The plain `auto` return type drops references, so a string is
// copied before the lock is released.
template <class F>
auto Locked(F&& f) {
    std::lock_guard lock(State().mutex);
    return f(State());
}

}  // namespace

int Screen::Width() {
    return Locked([](Display& d) { return d.width; });
}
int Screen::Height() {
    return Locked([](Display& d) { return d.height; });
}
// The orientation stays as it was, even when the new size has other proportions.
void Screen::SetSize(int width, int height) {
    Locked([&](Display& d) {
        d.width = width;
        d.height = height;
    });
}
float Screen::Dpi() {
    return Locked([](Display& d) { return d.dpi; });
}
void Screen::SetDpi(float dpi) {
    Locked([&](Display& d) { d.dpi = dpi; });
}
ScreenOrientation Screen::Orientation() {
    return Locked([](Display& d) { return d.orientation; });
}
void Screen::SetOrientation(ScreenOrientation orientation) {
    Locked([&](Display& d) {
        d.orientation = orientation;
        // The size is swapped only when it disagrees with the request: 1280x720 turned to Portrait
        // becomes 720x1280, and a second Portrait request changes nothing. Unknown and
        // AutoRotation match neither test and leave the size alone.
        bool tall = d.height > d.width;
        if ((IsPortrait(orientation) && !tall) || (IsLandscape(orientation) && tall))
            std::swap(d.width, d.height);
    });
}
int Screen::SleepTimeout() {
    return Locked([](Display& d) { return d.sleepTimeout; });
}
void Screen::SetSleepTimeout(int timeout) {
    Locked([&](Display& d) { d.sleepTimeout = timeout; });
}

std::string SystemInfo::GraphicsDeviceName() {
    return Locked([](Display& d) { return d.graphicsDevice; });
}
void SystemInfo::SetGraphicsDeviceName(std::string name) {
    Locked([&](Display& d) { d.graphicsDevice = std::move(name); });
}
std::string SystemInfo::GraphicsDeviceVersion() {
    return Locked([](Display& d) { return d.graphicsVersion; });
}
void SystemInfo::SetGraphicsDeviceVersion(std::string version) {
    Locked([&](Display& d) { d.graphicsVersion = std::move(version); });
}
std::string SystemInfo::GraphicsDeviceType() {
    return Locked([](Display& d) { return d.graphicsType; });
}
void SystemInfo::SetGraphicsDeviceType(std::string type) {
    Locked([&](Display& d) { d.graphicsType = std::move(type); });
}
bool SystemInfo::SupportsGyroscope() {
    return Locked([](Display& d) { return d.gyroscope; });
}
void SystemInfo::SetSupportsGyroscope(bool supported) {
    Locked([&](Display& d) { d.gyroscope = supported; });
}

}  // namespace Engine
