/*
 * Builds a CloudSettings value from a JSON file laid over the struct's defaults. Load takes the
 * path from DefaultFile and hands an existing file to Read, which parses the whole text and copies
 * the known fields with ReadField. The values go into a local object that is returned only after
 * the checks pass, so a caller gets a complete set or an exception.
 */
#include "cloud/CloudSettings.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/JsonNumbers.h"

namespace Corvane::Quillmere {
namespace {

template <class T>
void ReadField(const nlohmann::json& settings, const char* name, T& field) {
    auto found = settings.find(name);
    if (found != settings.end())
        field = found->get<T>();
}

// Overload resolution prefers this non-template for an int field. The template's get<int>() would
// turn 2.5 into 2 without complaint; here a value that JsonInt yields no int for is an error.
void ReadField(const nlohmann::json& settings, const char* name, int& field) {
    auto found = settings.find(name);
    if (found == settings.end())
        return;
    const std::optional<int> number = Engine::JsonInt(*found);
    if (!number)
        throw Engine::FormatException(std::string("\"") + name + "\" is not a whole number");
    field = *number;
}

}  // namespace

std::filesystem::path CloudSettings::DefaultFile() {
    // A variable set to an empty string counts as not set.
    if (const char* named = std::getenv("QUILLMERE_CLOUD_SETTINGS"); named && *named)
        return named;
    return Engine::Application::PersistentDataPath() / "cloud-settings.json";
}

CloudSettings CloudSettings::Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    // Copying an empty file copies nothing, which the stream calls a failure: that file was read,
    // and is only not JSON.
    std::error_code sizeError;
    const bool empty = std::filesystem::file_size(file, sizeError) == 0 && !sizeError;
    // A missing file stops at the first test. A file of 0 bytes gets through because of `empty`,
    // and parse then rejects its empty text, which ends as a FormatException.
    if (!in || (!(text << in.rdbuf()) && !empty))
        throw Engine::IOException("Cannot read the cloud settings file " + file.string());
    CloudSettings settings;
    try {
        const nlohmann::json values = nlohmann::json::parse(text.str());
        if (!values.is_object())
            throw Engine::FormatException("not a JSON object");
        ReadField(values, "endpoint", settings.endpoint);
        ReadField(values, "region", settings.region);
        ReadField(values, "bucketName", settings.bucketName);
        ReadField(values, "identityPoolId", settings.identityPoolId);
        ReadField(values, "userPoolId", settings.userPoolId);
        ReadField(values, "userPoolClientId", settings.userPoolClientId);
        ReadField(values, "useAccelerateEndpoint", settings.useAccelerateEndpoint);
        if (auto demo = values.find("demoAccount"); demo != values.end()) {
            if (!demo->is_object())
                throw Engine::FormatException("\"demoAccount\" is not an object");
            ReadField(*demo, "email", settings.demoAccountEmail);
        }
        ReadField(values, "connectTimeoutSeconds", settings.timeouts.connectSeconds);
        ReadField(values, "stallTimeoutSeconds", settings.timeouts.stallSeconds);
        // Tested after both reads, so a default and a value from the file meet the same limit: 1
        // passes, 0 does not.
        if (settings.timeouts.connectSeconds < 1 || settings.timeouts.stallSeconds < 1)
            throw Engine::FormatException("a time-out is at least 1 second");
    } catch (const std::exception& error) {
        throw Engine::FormatException("The cloud settings file " + file.string() +
                                      " is not valid: " + error.what());
    }
    return settings;
}

CloudSettings CloudSettings::Load() {
    const std::filesystem::path file = DefaultFile();
    std::error_code error;
    // With an error_code, a lookup that fails does not throw but counts as no file.
    if (!std::filesystem::exists(file, error))
        return {};
    return Read(file);
}

}  // namespace Corvane::Quillmere
