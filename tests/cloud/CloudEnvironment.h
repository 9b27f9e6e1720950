#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "cloud/AwsDownloadManager.h"
#include "core/DebugLevel.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/engine/Application.h"
#include "platform/net/Reachability.h"
#include "platform/storage/Preferences.h"
#include "support/HttpServer.h"

namespace CloudTests {

// The app's cloud side pointed at one endpoint, with its data in `dataFolder`: a development
// build (each call is logged, which tests count), stored preferences and the secure store read
// afresh from there, the
// endpoint reachable while its port takes connections, without a network, and the request
// dispatcher on the download manager's object, which the manager's first look-up creates.
inline AwsDownloadManager* UseCloudAt(const std::string& endpoint,
                                      const std::filesystem::path& dataFolder) {
    Engine::Application::SetDevelopmentBuild(true);
    Corvane::Core::DebugLevelManager::InitializeDefaultDebugLevel();
    Engine::Application::SetPersistentDataPath(dataFolder);
    Engine::Preferences::Reload();
    Engine::SecureStore::Reload();
    Engine::Reachability::SetLoopbackEndpoint(Engine::LoopbackEndpoint::FromUrl(endpoint));
    CloudSdk::AwsConfig::endpointOverride = endpoint;
    return AwsDownloadManager::Instance();
}

// A local HTTP server playing the identity pool at its root: both calls for the app's
// credentials succeed, with credentials valid for an hour. Routes for the bucket come on top.
inline void ServeIdentityPool(TestSupport::HttpServer& server) {
    server.Route("/", [](const TestSupport::HttpRequest& request) {
        const std::string target = request.Header("X-Amz-Target");
        if (target == "AWSCognitoIdentityService.GetId")
            return TestSupport::HttpResponse(200, R"({"IdentityId":"eu-west-1:stand-in"})");
        return TestSupport::HttpResponse(
            200, R"({"IdentityId":"eu-west-1:stand-in","Credentials":{"AccessKeyId":"AKID",)"
                 R"("SecretKey":"stand-in","SessionToken":"stand-in","Expiration":)" +
                     std::to_string(std::time(nullptr) + 3600) + "}}");
    });
}

}  // namespace CloudTests
