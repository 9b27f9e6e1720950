#pragma once

#include <filesystem>
#include <string>

#include "platform/net/WebRequest.h"

namespace Corvane::Quillmere {

// Where the app's cloud account lives: a deployment's values of the cloud context's settings.
// They come from a settings file (the local cloud writes one) over compiled defaults, so that a
// deployment never needs a code change.
struct CloudSettings {
    // One endpoint for every service ("http://127.0.0.1:4566"); empty for the regional AWS ones.
    std::string endpoint;
    std::string region = "eu-west-1";
    std::string bucketName = "quillmere-models";
    std::string identityPoolId = "eu-west-1:00000000-0000-0000-0000-000000000000";
    std::string userPoolId = "eu-west-1_000000000";
    std::string userPoolClientId = "00000000000000000000000000";
    bool useAccelerateEndpoint = true;
    // The account whose models anyone may open without signing in ("demoAccount": {"email"}).
    std::string demoAccountEmail = "demo@quillmere.example";
    // How long a web request waits for a cloud that stops answering ("connectTimeoutSeconds",
    // "stallTimeoutSeconds" in the file; each at least 1); they hold for every web request.
    Engine::WebRequestTimeouts timeouts;

    // $QUILLMERE_CLOUD_SETTINGS, else cloud-settings.json in the app's persistent data folder,
    // where `scripts/local-cloud seed` writes it.
    static std::filesystem::path DefaultFile();
    // The file's values over the defaults; a field it lacks keeps its default and fields it does
    // not know are ignored. A file that cannot be read is an IOException, one that is not a JSON
    // object of such fields a FormatException, both naming the file.
    static CloudSettings Read(const std::filesystem::path& file);
    // Read(DefaultFile()) when that file exists, else the defaults.
    static CloudSettings Load();
};

}  // namespace Corvane::Quillmere
