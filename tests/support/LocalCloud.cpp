/*
 * Runs the local cloud script as a child process and drives it for tests. Construction starts the
 * server, takes its first output line as the endpoint, then seeds it and loads the settings file
 * that later commands are pointed to. Objects and key records are changed by running further
 * script commands to completion, with their data passed through files in a private folder.
 * Stopping and restarting go through signals to the server, each confirmed by a line on its
 * output.
 */
#include "support/LocalCloud.h"

#include <signal.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace TestSupport {
namespace {

// Generous: a loaded CI machine may take far longer than the usual second or two.
constexpr std::chrono::seconds kLimit(60);
constexpr std::string_view kEndpointStart = "http://127.0.0.1:";

uint16_t PortOf(const std::string& endpoint) {
    if (endpoint.starts_with(kEndpointStart)) {
        const char* end = endpoint.data() + endpoint.size();
        int port = 0;
        auto [stop, error] = std::from_chars(endpoint.data() + kEndpointStart.size(), end, port);
        if (error == std::errc() && stop == end && port > 0 && port <= 65535)
            return static_cast<uint16_t>(port);
    }
    throw std::runtime_error("the local cloud did not start; it said: " + endpoint);
}

CloudAccount AccountOf(const nlohmann::json& account) {
    return {account.at("email").get<std::string>(), account.at("password").get<std::string>()};
}

}  // namespace

LocalCloudSettings LocalCloudSettings::Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read the local cloud's settings " + file.string());
    try {
        nlohmann::json json = nlohmann::json::parse(in);
        // at() throws on a missing name, as get does on a wrong type, so an incomplete file ends
        // in the catch below, which adds the file's name.
        return {
            .endpoint = json.at("endpoint").get<std::string>(),
            .region = json.at("region").get<std::string>(),
            .bucketName = json.at("bucketName").get<std::string>(),
            .identityPoolId = json.at("identityPoolId").get<std::string>(),
            .userPoolId = json.at("userPoolId").get<std::string>(),
            .userPoolClientId = json.at("userPoolClientId").get<std::string>(),
            .useAccelerateEndpoint = json.at("useAccelerateEndpoint").get<bool>(),
            .demoAccount = AccountOf(json.at("demoAccount")),
            .testUser = AccountOf(json.at("testUser")),
        };
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error("bad local cloud settings " + file.string() + ": " + error.what());
    }
}

std::filesystem::path LocalCloudScript() {
    return std::filesystem::path(QUILLMERE_SOURCE_DIR) / "scripts" / "local-cloud";
}

// Each initializer needs the ones before it: the server must run before its line can be read, and
// the port comes from that line. If the line is no endpoint, PortOf throws and the already built
// _server is destroyed, which kills the process.
LocalCloud::LocalCloud()
    : _settingsFile(_folder / "cloud-settings.json"),
      _server(Command({"start", "--foreground", "--state", StateFolder().string()})),
      _endpoint(_server.ReadLine(kLimit)),
      _port(PortOf(_endpoint)) {
    Seed();
}

std::vector<std::string> LocalCloud::Command(
    std::initializer_list<std::string_view> arguments) const {
    std::vector<std::string> command{LocalCloudScript().string()};
    // Copies the views into strings, so the temporaries callers pass, such as
    // _settingsFile.string(), need to last only for the call.
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void LocalCloud::Seed() {
    RunProgram(
        Command({"seed", "--state", StateFolder().string(), "--settings", _settingsFile.string()}),
        kLimit);
    // RunProgram throws when seeding fails, so the settings are read only after a successful run.
    _settings = LocalCloudSettings::Read(_settingsFile);
}

std::filesystem::path LocalCloud::WriteUpload(std::string_view bytes) {
    // The counter gives each file its own name, which PutObjects relies on when it has two at
    // once.
    std::filesystem::path upload = _folder / ("upload-" + std::to_string(++_uploads));
    std::ofstream out(upload, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings a failed write to light here, not in the destructor, where it would go
    // unnoticed.
    if (!out.flush())
        throw std::runtime_error("cannot write " + upload.string());
    return upload;
}

void LocalCloud::PutObject(std::string_view key, std::string_view bytes) {
    const std::filesystem::path upload = WriteUpload(bytes);
    // "--" ends the options: a key that starts with "-" stays a key.
    RunProgram(Command({"put", "--settings", _settingsFile.string(), "--", key, upload.string()}),
               kLimit);
    std::filesystem::remove(upload);
}

void LocalCloud::PutObjects(const std::vector<std::string>& keys, std::string_view bytes) {
    std::string list;
    // The list holds one key per line, so a key must not contain a line break itself.
    for (const auto& key : keys)
        list += key + "\n";
    const std::filesystem::path keyFile = WriteUpload(list);
    const std::filesystem::path upload = WriteUpload(bytes);
    // Thousands of uploads take the server a while; a loaded machine gets more time.
    RunProgram(Command({"put-many", "--settings", _settingsFile.string(), "--", keyFile.string(),
                        upload.string()}),
               kLimit * 3);
    std::filesystem::remove(keyFile);
    std::filesystem::remove(upload);
}

void LocalCloud::DeleteObject(std::string_view key) {
    RunProgram(Command({"delete", "--settings", _settingsFile.string(), "--", key}), kLimit);
}

void LocalCloud::SetKeyRecord(const std::optional<std::string>& key,
                              const std::optional<std::string>& iv) {
    // Starting from an object makes the record "{}" when both values are absent, where a default
    // json value would be written as null.
    nlohmann::json record = nlohmann::json::object();
    if (key)
        record["Key"] = *key;
    if (iv)
        record["IV"] = *iv;
    // The texts go in a file of the private folder: on the command line every user could read
    // them, and a failed command is reported with its arguments.
    std::filesystem::path file = _folder / ("upload-" + std::to_string(++_uploads));
    {
        // The inner scope closes the file before the command reads it.
        std::ofstream out(file);
        out << record.dump();
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
    }
    RunProgram(
        Command({"key-record", "--settings", _settingsFile.string(), "--record", file.string()}),
        kLimit);
    std::filesystem::remove(file);
}

void LocalCloud::RemoveKeyRecord() {
    RunProgram(Command({"key-record", "--settings", _settingsFile.string(), "--remove"}), kLimit);
}

void LocalCloud::Expect(int signal, const std::string& answer) {
    _server.Signal(signal);
    // Takes the next unread line as the answer, so the server must print nothing else between
    // signals.
    std::string line = _server.ReadLine(kLimit);
    if (line != answer)
        throw std::runtime_error("the local cloud answered \"" + line + "\", not \"" + answer +
                                 "\"");
}

void LocalCloud::Stop() {
    Expect(SIGUSR1, "stopped");
}

void LocalCloud::Restart() {
    // The restarted server has to announce the same endpoint as before, which keeps _port and the
    // loaded settings valid.
    Expect(SIGUSR2, _endpoint);
}

}  // namespace TestSupport
