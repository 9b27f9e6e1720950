#pragma once

#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Math.h"
#include "platform/engine/Screen.h"
#include "platform/engine/XRSettings.h"
#include "platform/graphics/RenderSettings.h"

namespace TestSupport {

// The facts about the machine and the run that outlive a test in its process: the application's
// (platform, development build, engine version, language, folders, URL opener), the screen and
// the devices, the ambient light, the headset's settings, reachability and the cloud SDK's
// endpoint. (The input's flags
// and what was fed in belong to a run and go when it ends.)
// Taken when made, put back when destroyed, with the stored preferences read again from the
// folder that is then in force. Every test runs inside one (see TestMain.cpp), so a test sets
// what it needs and the next one starts from where the binary started.
class ProcessFactsGuard {
  public:
    ProcessFactsGuard();
    ~ProcessFactsGuard();
    ProcessFactsGuard(const ProcessFactsGuard&) = delete;
    ProcessFactsGuard& operator=(const ProcessFactsGuard&) = delete;

  private:
    Engine::Application::Facts _application;

    int _screenWidth;
    int _screenHeight;
    float _screenDpi;
    Engine::ScreenOrientation _orientation;
    int _sleepTimeout;
    std::string _graphicsDeviceName;
    std::string _graphicsDeviceVersion;
    std::string _graphicsDeviceType;
    bool _supportsGyroscope;

    Engine::AmbientMode _ambientMode;
    Engine::Color _ambientSky;
    Engine::Color _ambientEquator;
    Engine::Color _ambientGround;

    bool _xrEnabled;
    float _eyeTextureResolutionScale;

    std::string _cloudEndpoint;
};

}  // namespace TestSupport
