/*
 * Three on-screen or logging aids for watching a running program. FPSDisplay averages the frame
 * rate over an interval in Update and draws the last finished average in OnGUI. GraphicsApiChecker
 * logs the graphics device once and turns itself off. DebugExceptionsLabel listens to the log from
 * Awake to OnDestroy and draws the latest message it received.
 */
#include "quality/DiagnosticsOverlays.h"

#include <cstdio>

#include "platform/engine/Application.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/graphics/RenderSettings.h"

namespace Corvane::Core {
namespace {

constexpr Engine::Color kRed{1, 0, 0, 1};
constexpr Engine::Color kYellow{1, 0.92f, 0.016f, 1};
constexpr Engine::Color kGreen{0, 1, 0, 1};

std::string TypeName(Engine::LogType type) {
    switch (type) {
        case Engine::LogType::Error:
            return "Error";
        case Engine::LogType::Assert:
            return "Assert";
        case Engine::LogType::Warning:
            return "Warning";
        case Engine::LogType::Log:
            return "Log";
        case Engine::LogType::Exception:
            return "Exception";
    }
    // Reached only by a value that matches none of the cases.
    return "Log";
}

}  // namespace

void FPSDisplay::Start() {
    _timeleft = _updateInterval;
    _textArea = {0, 0, static_cast<float>(Engine::Screen::Width()),
                 static_cast<float>(Engine::Screen::Height())};
}

void FPSDisplay::Update() {
    const float frameTime = Engine::Time::DeltaTime();
    _timeleft -= frameTime;
    // Dividing the time scale by the scaled frame time gives the real rate: a 0.02 s frame at
    // scale 0.5 has a delta of 0.01, and 0.5 / 0.01 = 50.
    _accum += Engine::Time::TimeScale() / frameTime;
    _frames += 1;
    if (_timeleft <= 0) {
        // The mean of the frames' rates, not frames over time: at scale 1, frames of 0.01 s and
        // 0.03 s give (100 + 33.3) / 2, about 66.7, rather than 50.
        _currentFps = _accum / static_cast<float>(_frames);
        _timeleft = _updateInterval;
        _accum = 0;
        _frames = 0;
    }
}

void FPSDisplay::OnGUI() {
    // Large enough for any float, whose "%.2f" form needs at most 44 characters with its sign and
    // terminator.
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.2f", static_cast<double>(_currentFps));
    Engine::GUIStyle look;
    // The low mark is tested first, so yellow appears only if it lies below the medium one; a rate
    // equal to the medium mark is green.
    look.textColor = _currentFps < _lowFpsValue      ? kRed
                     : _currentFps < _mediumFpsValue ? kYellow
                                                     : kGreen;
    Engine::GUI::Label(
        _textArea, std::string(rate) + " - prof: " + Engine::QualitySettings::Current().name, look);
}

void FPSDisplay::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_updateInterval", &_updateInterval);
    visitor.Field("_mediumFpsValue", &_mediumFpsValue);
    visitor.Field("_lowFpsValue", &_lowFpsValue);
}

void GraphicsApiChecker::Start() {
    if (Engine::Application::IsDevelopmentBuild()) {
        Engine::Log::Info("graphicsDeviceName: " + Engine::SystemInfo::GraphicsDeviceName());
        Engine::Log::Info("graphicsDeviceVersion: " + Engine::SystemInfo::GraphicsDeviceVersion());
        Engine::Log::Info("graphicsDeviceType: " + Engine::SystemInfo::GraphicsDeviceType());
    }
    // Turned off in every build, since the work is done once.
    SetEnabled(false);
}

void DebugExceptionsLabel::Awake() {
    Engine::Log::MessageReceived() += Engine::Bind(this, &DebugExceptionsLabel::OnMessage);
}

void DebugExceptionsLabel::OnDestroy() {
    // Must name the same object and method as in Awake; a handler left behind would be called on a
    // destroyed object.
    Engine::Log::MessageReceived() -= Engine::Bind(this, &DebugExceptionsLabel::OnMessage);
}

void DebugExceptionsLabel::OnMessage(const std::string& message, const std::string& stack,
                                     Engine::LogType logType) {
    // Each message replaces the one before, whatever its type, so an ordinary log line takes the
    // place of an earlier exception.
    condition = message;
    stackTrace = stack;
    type = logType;
}

void DebugExceptionsLabel::OnGUI() {
    if (condition.empty())
        return;
    Engine::GUI::TextArea({10, 10, static_cast<float>(Engine::Screen::Width() - 10),
                           static_cast<float>(Engine::Screen::Height() - 10)},
                          TypeName(type) + condition + "\n" + stackTrace + "\n", style);
}

}  // namespace Corvane::Core
