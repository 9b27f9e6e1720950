#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace TestSupport {

struct CloudAccount {
    std::string email;
    std::string password;
};

// The settings file the app reads, as `scripts/local-cloud seed` writes it.
struct LocalCloudSettings {
    std::string endpoint;  // "http://127.0.0.1:PORT", one endpoint for every service
    std::string region;
    std::string bucketName;
    std::string identityPoolId;
    std::string userPoolId;
    std::string userPoolClientId;
    bool useAccelerateEndpoint = false;
    CloudAccount demoAccount;
    CloudAccount testUser;

    // Throws when the file cannot be read or lacks a field.
    static LocalCloudSettings Read(const std::filesystem::path& file);
};

// The repository's scripts/local-cloud.
std::filesystem::path LocalCloudScript();

// A local cloud of the test's own: a moto server on a free port of 127.0.0.1, seeded the way the
// demo's is (the bucket with sample models for the test user and the demo account, the identity
// pool, the user pool with its client and both users, the key table with a fresh "Sec" record),
// its settings file in a temporary folder.
//
// Starting and seeding take about 3 s: moto takes a second to load, and each service loads in the
// server on its first call. The server is the test's child, in a process group of its own: the
// destructor kills the group and reaps it, whether the test passed, failed or threw, and should
// the test process die first the kernel kills the server (it dies with the thread that created
// the fixture, so create it on a thread that outlives it).
class LocalCloud {
  public:
    LocalCloud();
    LocalCloud(const LocalCloud&) = delete;
    LocalCloud& operator=(const LocalCloud&) = delete;

    const std::string& Endpoint() const { return _endpoint; }
    uint16_t Port() const { return _port; }
    const std::filesystem::path& SettingsFile() const { return _settingsFile; }
    const LocalCloudSettings& Settings() const { return _settings; }
    // Holds the server's recorded pid and port; the script's commands take it as --state.
    std::filesystem::path StateFolder() const { return _folder / "state"; }
    pid_t ServerPid() const { return _server.Pid(); }

    // Seeds again, as the script does on a seeded cloud: the pools, the client and a valid "Sec"
    // record stay, the users get new passwords; the settings are read again.
    void Seed();

    // Change the bucket directly, past the app.
    void PutObject(std::string_view key, std::string_view bytes);
    // The same bytes under every key (none holding a line break), in one run of the script.
    void PutObjects(const std::vector<std::string>& keys, std::string_view bytes);
    void DeleteObject(std::string_view key);

    // Change the key table's "Sec" record directly: a record of exactly the texts given (an empty
    // optional leaves that attribute out), or none at all.
    void SetKeyRecord(const std::optional<std::string>& key, const std::optional<std::string>& iv);
    void RemoveKeyRecord();

    // The cloud goes away: its port refuses connections and open connections are closed. What it
    // holds stays, and Restart brings it back on the same port, so a fault test sees the same
    // cloud return.
    void Stop();
    void Restart();

  private:
    std::vector<std::string> Command(std::initializer_list<std::string_view> arguments) const;
    // A new file of the private folder holding the bytes, for the script to read.
    std::filesystem::path WriteUpload(std::string_view bytes);
    // The server's answer to a signal: the line it prints once it has done what was asked.
    void Expect(int signal, const std::string& answer);

    TempFolder _folder;  // first: it outlives the server
    std::filesystem::path _settingsFile;
    ChildProcess _server;
    std::string _endpoint;
    uint16_t _port = 0;
    LocalCloudSettings _settings;
    int _uploads = 0;  // numbers the files handed to the script
};

}  // namespace TestSupport
