#pragma once

#include <filesystem>
#include <string>

#include "cloud/AwsDownloadManager.h"
#include "cloud/ClientConfig.h"
#include "core/DebugLevel.h"
#include "engine/Application.h"
#include "engine/Preferences.h"
#include "net/Reachability.h"

namespace CloudTests {

// The app's cloud side pointed at one endpoint, with its data in `dataFolder`: a development
// build (each call is logged, which tests count), stored preferences read afresh from there, the
// endpoint reachable without a network, and the request dispatcher on the download manager's
// object, which the manager's first look-up creates.
inline AwsDownloadManager* UseCloudAt(const std::string& endpoint,
                                      const std::filesystem::path& dataFolder) {
    Engine::Application::SetDevelopmentBuild(true);
    Corvane::Core::DebugLevelManager::InitializeDefaultDebugLevel();
    Engine::Application::SetPersistentDataPath(dataFolder);
    Engine::Preferences::Reload();
    Engine::Reachability::SetLoopbackEndpointConfigured(true);
    CloudSdk::AwsConfig::endpointOverride = endpoint;
    return AwsDownloadManager::Instance();
}

}  // namespace CloudTests
