#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"

namespace Corvane::Core {

// Control+J writes the next frame at top quality as a PNG: quality adaptation paused, the
// canvases and the objects to hide switched off, the highest quality level, the objects to show
// switched on; then everything back as it was. The file goes to ScreenshotsFolder() and is named
// screenshotLabel + "_" + the local time as "yymmddhhmmm" + ".png": two-digit year, minute, day,
// hour of the 12-hour clock and the minute again (ten digits, no month), the name the toolkit
// has always given its screenshots.
class ScreenshotCapturer final : public Engine::Behaviour {
  public:
    // Writes the frame drawn last into the file (the graphics device's capture).
    using ScreenCapture = std::function<void(const std::filesystem::path&)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    std::string screenshotLabel;
    std::vector<Engine::Ref<Engine::SceneObject>> gameObjectsToShowOnScreenshot;
    std::vector<Engine::Ref<Engine::SceneObject>> gameObjectsToHideOnScreenshot;

    // A capturer on an object of its own that stays across scene changes, writing through
    // `capture`.
    static ScreenshotCapturer* Create(ScreenCapture capture);

    void SetScreenCapture(ScreenCapture capture) { _capture = std::move(capture); }
    // The wall clock unless set.
    void SetClock(Clock clock) { _clock = std::move(clock); }

    // "Screenshots" in the persistent data folder.
    static std::filesystem::path ScreenshotsFolder();
    static std::string FileName(const std::string& label, const std::tm& localTime);

    // Sets the frame up and writes it at the end of the frame. While a capture is under way a
    // second one is not started: it would take the top-quality settings for the ones to return
    // to.
    void CaptureScreenshot();
    bool IsCapturing() const { return _capturing; }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void OnGUI() override;

  private:
    struct Settings;
    Engine::Routine Capture(std::shared_ptr<Settings> restore);

    ScreenCapture _capture;
    Clock _clock = [] { return std::chrono::system_clock::now(); };
    bool _capturing = false;
};

}  // namespace Corvane::Core
