#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Log.h"

namespace Corvane::Core {

// The frame rate, averaged over about half a second, and the quality level, in the top-left
// corner: green, yellow under the medium rate, red under the low one.
class FPSDisplay final : public Engine::Behaviour {
  public:
    float _updateInterval = 0.5f;
    float _mediumFpsValue = 30;
    float _lowFpsValue = 10;

    float CurrentFps() const { return _currentFps; }
    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;
    void Update() override;
    void OnGUI() override;

  private:
    float _currentFps = 0;
    float _accum = 0;
    int _frames = 0;
    float _timeleft = 0;
    Engine::Rect _textArea;
};

// Logs the graphics device once, in a development build, then switches itself off.
class GraphicsApiChecker final : public Engine::Behaviour {
  protected:
    void Start() override;
};

// The last log message with its stack trace, over the whole screen.
class DebugExceptionsLabel final : public Engine::Behaviour {
  public:
    Engine::GUIStyle style;

  protected:
    void Awake() override;
    void OnDestroy() override;
    void OnGUI() override;

  private:
    void OnMessage(const std::string& message, const std::string& stack, Engine::LogType logType);

    std::string condition;
    Engine::LogType type = Engine::LogType::Log;
    std::string stackTrace;
};

}  // namespace Corvane::Core
