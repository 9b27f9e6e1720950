#include "support/ProcessFacts.h"

#include <utility>

#include "platform/cloud/ClientConfig.h"
#include "platform/net/Reachability.h"
#include "platform/storage/Preferences.h"

namespace TestSupport {

using Engine::Application;
using Engine::RenderSettings;
using Engine::Screen;
using Engine::SystemInfo;
using Engine::XRSettings;

ProcessFactsGuard::ProcessFactsGuard()
    : _application(Application::CurrentFacts()),
      _screenWidth(Screen::Width()),
      _screenHeight(Screen::Height()),
      _screenDpi(Screen::Dpi()),
      _orientation(Screen::Orientation()),
      _sleepTimeout(Screen::SleepTimeout()),
      _graphicsDeviceName(SystemInfo::GraphicsDeviceName()),
      _graphicsDeviceVersion(SystemInfo::GraphicsDeviceVersion()),
      _graphicsDeviceType(SystemInfo::GraphicsDeviceType()),
      _supportsGyroscope(SystemInfo::SupportsGyroscope()),
      _ambientMode(RenderSettings::GetAmbientMode()),
      _ambientSky(RenderSettings::AmbientSkyColor()),
      _ambientEquator(RenderSettings::AmbientEquatorColor()),
      _ambientGround(RenderSettings::AmbientGroundColor()),
      _xrEnabled(XRSettings::Enabled()),
      _eyeTextureResolutionScale(XRSettings::EyeTextureResolutionScale()),
      _cloudEndpoint(CloudSdk::AwsConfig::endpointOverride) {}

ProcessFactsGuard::~ProcessFactsGuard() {
    Application::RestoreFacts(std::move(_application));
    // The orientation first: on a desktop it turns the screen's proportions, which the size then
    // sets exactly.
    Screen::SetOrientation(_orientation);
    Screen::SetSize(_screenWidth, _screenHeight);
    Screen::SetDpi(_screenDpi);
    Screen::SetSleepTimeout(_sleepTimeout);
    SystemInfo::SetGraphicsDeviceName(std::move(_graphicsDeviceName));
    SystemInfo::SetGraphicsDeviceVersion(std::move(_graphicsDeviceVersion));
    SystemInfo::SetGraphicsDeviceType(std::move(_graphicsDeviceType));
    SystemInfo::SetSupportsGyroscope(_supportsGyroscope);

    RenderSettings::SetAmbientMode(_ambientMode);
    RenderSettings::SetAmbientSkyColor(_ambientSky);
    RenderSettings::SetAmbientEquatorColor(_ambientEquator);
    RenderSettings::SetAmbientGroundColor(_ambientGround);

    XRSettings::SetEnabled(_xrEnabled);
    XRSettings::SetEyeTextureResolutionScale(_eyeTextureResolutionScale);

    CloudSdk::AwsConfig::endpointOverride = std::move(_cloudEndpoint);

    // Neither has a value to take: a test that sets one means it for itself alone.
    Engine::Reachability::SetOverride(std::nullopt);
    Engine::Reachability::SetLoopbackEndpoint(std::nullopt);

    // What a test stored went with its folder: the next test reads the folder now in force.
    Engine::Preferences::Reload();
    Engine::SecureStore::Reload();
}

}  // namespace TestSupport
