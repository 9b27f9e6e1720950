// The local cloud the demo and the cloud tests run on: scripts/local-cloud and its fixture. What
// the cloud holds is read back through the services' own API by local_cloud_probe.py (boto3).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Base64.h"
#include "support/Bytes.h"
#include "support/ChildProcess.h"
#include "support/FileDescriptor.h"
#include "support/LocalCloud.h"
#include "support/TempFolder.h"

namespace {

using nlohmann::json;
using TestSupport::LocalCloud;
using TestSupport::RunProgram;

const std::filesystem::path kProbe =
    std::filesystem::path(QUILLMERE_SOURCE_DIR) / "tests/platform/cloud/local_cloud_probe.py";
const std::filesystem::path kModels = std::filesystem::path(QUILLMERE_SHARED_DIR) / "models";
const std::set<std::string> kPlatformFolders = {"linux", "droid", "ios"};

// Asks the running services through the probe, so a test compares what the cloud really holds and
// not what the seeding script meant to write.
json Summary(const std::filesystem::path& settings) {
    return json::parse(RunProgram({kProbe.string(), settings.string(), "summary"}));
}

// The probe's output is the object's bytes and nothing else. Tests compare it exactly, zero bytes
// included.
std::string ObjectBytes(const std::filesystem::path& settings, const std::string& key) {
    return RunProgram({kProbe.string(), settings.string(), "get", key});
}

// A file that cannot be opened throws. Otherwise it would read as empty and could pass for an
// empty object in a comparison.
std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The address is encoded because it forms one level of the object key: "a@b" gives
// "protected/vr/YUBi/".
std::string AccountFolder(const std::string& email) {
    return "protected/vr/" + Engine::Base64::Encode(TestSupport::BytesOf(email)) + "/";
}

// The folder the catalogue looks for: the engine version up to its last full stop.
std::string EngineVersionFolder() {
    // "1.2.3" becomes "1.2". Without a full stop rfind returns npos, and substr then keeps the
    // whole version.
    std::string version = Engine::Application::EngineVersion();
    return version.substr(0, version.rfind('.'));
}

// The sample model folders by lower-case name, the form model names take in object keys.
std::map<std::string, std::string> SampleModels() {
    // Maps the lower-case name to the folder's real one, such as "box" to "Box", because object
    // keys use the first and paths on disk need the second.
    std::map<std::string, std::string> models;
    for (const auto& entry : std::filesystem::directory_iterator(kModels)) {
        if (!entry.is_directory())
            continue;
        std::string name = entry.path().filename().string();
        std::string lower = name;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for bytes outside ASCII.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        models[lower] = name;
    }
    return models;
}

// A live process: one that exists and is not a zombie waiting to be reaped.
bool IsRunning(pid_t pid) {
    // Signal 0 delivers nothing and just reports whether the process can be signalled. It succeeds
    // for a zombie too, hence the look into /proc below.
    if (::kill(pid, 0) != 0)
        return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(status, line);
    // The state letter follows the program's name, as in "123 (python3) Z 1". The name may itself
    // contain a parenthesis, so the last one is searched for, and the letter stands two characters
    // after it.
    size_t end = line.rfind(')');
    // If the line could not be read, the answer from kill stands and the process counts as
    // running.
    return end == std::string::npos || line.substr(end + 2, 1) != "Z";
}

pid_t RecordedPid(const std::filesystem::path& state) {
    return static_cast<pid_t>(std::stol(FileBytes(state / "pid")));
}

// The socket is returned whether or not the connection was made, and the caller owns it; `error`
// is 0 on success and the errno of connect otherwise. Letting the returned descriptor go closes
// the connection.
TestSupport::FileDescriptor Connect(uint16_t port, int& error) {
    TestSupport::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    error = ::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                ? 0
                : errno;
    return socket;
}

bool RefusesConnections(uint16_t port) {
    int error = 0;
    Connect(port, error);
    // Only an outright refusal counts. Another error, such as running out of descriptors, says
    // nothing about whether a server is listening.
    return error == ECONNREFUSED;
}

// A port nobody listens on right now, for a server told to take it.
uint16_t UnusedPort() {
    // The port in the address stays 0, which makes the kernel pick a free one, and getsockname
    // then tells which. The socket closes on return, so the server can bind the port itself.
    TestSupport::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find an unused port");
    return ntohs(address.sin_port);
}

// Reads until the peer closes the connection; false when it is still open after a generous wait.
bool ClosedByPeer(int socket) {
    char buffer[4096];
    while (true) {
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, 20000) <= 0)
            return false;
        ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        // A server that exits normally gives an end of stream, while one killed with unread data
        // can give a reset. Both mean the connection is gone.
        if (count == 0 || (count < 0 && errno == ECONNRESET))
            return true;
        if (count < 0)
            return false;
    }
}

TEST(LocalCloudTest, WritesAPrivateSettingsFileTheAppCanUse) {
    LocalCloud cloud;

    struct stat info {};
    ASSERT_EQ(::stat(cloud.SettingsFile().c_str(), &info), 0);
    // The mask removes the file type from st_mode. The file holds account passwords, so nobody but
    // its owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto& settings = cloud.Settings();
    EXPECT_EQ(settings.endpoint, cloud.Endpoint());
    EXPECT_EQ(settings.endpoint, "http://127.0.0.1:" + std::to_string(cloud.Port()));
    EXPECT_EQ(settings.region, "eu-west-1");
    EXPECT_TRUE(std::regex_match(settings.bucketName, std::regex("[a-z0-9-]+")))
        << settings.bucketName;
    EXPECT_TRUE(std::regex_match(settings.identityPoolId,
                                 std::regex("eu-west-1:[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")))
        << settings.identityPoolId;
    EXPECT_TRUE(std::regex_match(settings.userPoolId, std::regex("eu-west-1_[A-Za-z0-9]+")))
        << settings.userPoolId;
    EXPECT_TRUE(std::regex_match(settings.userPoolClientId, std::regex("[a-z0-9]{26}")))
        << settings.userPoolClientId;
    EXPECT_FALSE(settings.useAccelerateEndpoint);
    EXPECT_NE(settings.testUser.email, settings.demoAccount.email);
    EXPECT_GE(settings.testUser.password.size(), 12u);
    EXPECT_GE(settings.demoAccount.password.size(), 12u);
    EXPECT_NE(settings.testUser.password, settings.demoAccount.password);

    // The settings file only says what was meant to be set up; the probe tries the accounts and
    // the identity pool for real, including a sign-in that has to fail.
    json summary = Summary(cloud.SettingsFile());
    EXPECT_EQ(summary["identityPool"]["allowsUnauthenticated"], true);
    EXPECT_EQ(summary["identityPool"]["unauthenticatedCredentials"], true);
    EXPECT_EQ(summary["userPoolClient"]["hasSecret"], false);
    std::set<std::string> flows = summary["userPoolClient"]["authFlows"];
    EXPECT_TRUE(flows.contains("ALLOW_ADMIN_USER_PASSWORD_AUTH"));
    EXPECT_TRUE(flows.contains("ALLOW_REFRESH_TOKEN_AUTH"));
    for (const auto& account : {settings.testUser, settings.demoAccount}) {
        SCOPED_TRACE(account.email);
        const json& seen = summary["accounts"][account.email];
        EXPECT_EQ(seen["status"], "CONFIRMED");
        EXPECT_EQ(seen["signsIn"], true);
        EXPECT_EQ(seen["wrongPasswordRefused"], true);
    }
}

TEST(LocalCloudTest, KeyRecordHoldsAFreshAes256KeyAndIv) {
    LocalCloud cloud;
    LocalCloud other;  // a second cloud beside the first, on a port of its own

    json record = Summary(cloud.SettingsFile())["keyRecord"];
    ASSERT_TRUE(record.is_object()) << "no \"Sec\" record";
    EXPECT_EQ(record["keyBytes"], 32);
    EXPECT_EQ(record["ivBytes"], 16);
    EXPECT_NE(cloud.Port(), other.Port());
    // Fingerprints are compared in place of the keys, so a failure prints no key material.
    EXPECT_NE(record["fingerprint"], Summary(other.SettingsFile())["keyRecord"]["fingerprint"])
        << "two clouds were seeded with the same key";
}

TEST(LocalCloudTest, SampleModelsLieInTheAccountFoldersForEveryPlatform) {
    LocalCloud cloud;
    std::map<std::string, std::string> samples = SampleModels();
    std::map<std::string, int64_t> objects = Summary(cloud.SettingsFile())["objects"];
    // The \1 makes the file's name repeat the model's folder, as in "box/linux/1.2/box.unity3d".
    // The version's full stops are escaped, since a bare one would match any character.
    const std::regex layout("([a-z0-9]+)/(linux|droid|ios)/" +
                            std::regex_replace(EngineVersionFolder(), std::regex("\\."), "\\.") +
                            "/\\1\\.unity3d");

    // Counts the objects found under both accounts. Compared with the total at the end, it shows
    // up objects that lie in neither folder.
    size_t accounted = 0;
    for (const auto& account : {cloud.Settings().testUser, cloud.Settings().demoAccount}) {
        SCOPED_TRACE(account.email);
        std::string folder = AccountFolder(account.email);
        std::map<std::string, std::set<std::string>> platformsByModel;
        for (const auto& [key, size] : objects) {
            if (!key.starts_with(folder))
                continue;
            ++accounted;
            std::smatch parts;
            // The match results point into this string, so it has to be a named variable that
            // outlives them.
            std::string rest = key.substr(folder.size());
            ASSERT_TRUE(std::regex_match(rest, parts, layout)) << key;
            ASSERT_TRUE(samples.contains(parts[1].str())) << key;
            platformsByModel[parts[1].str()].insert(parts[2].str());
        }
        ASSERT_FALSE(platformsByModel.empty());
        for (const auto& [model, platforms] : platformsByModel) {
            // Comparing whole sets catches a platform that was left out.
            EXPECT_EQ(platforms, kPlatformFolders) << model;
            // Until bundles are packed, an object holds the model's glTF file.
            std::string key =
                folder + model + "/linux/" + EngineVersionFolder() + "/" + model + ".unity3d";
            // The key spells the model in lower case, while the folder and file on disk keep their
            // own spelling, so both names are needed here.
            const std::string& name = samples[model];
            EXPECT_EQ(ObjectBytes(cloud.SettingsFile(), key),
                      FileBytes(kModels / name / "glTF" / (name + ".gltf")))
                << key;
        }
    }
    EXPECT_EQ(accounted, objects.size()) << "objects outside the two account folders";
}

TEST(LocalCloudTest, ReseedingKeepsTheCloudAndRenewsThePasswords) {
    LocalCloud cloud;
    // A copy, not a reference: Settings() describes the cloud as last seeded, and Seed changes it
    // below.
    auto before = cloud.Settings();
    json summaryBefore = Summary(cloud.SettingsFile());
    TestSupport::TempFolder folder;
    std::filesystem::path oldSettings = folder / "old-settings.json";
    // Keeps the old passwords in a form the probe can use, so that it can try them once new ones
    // are in force.
    std::filesystem::copy_file(cloud.SettingsFile(), oldSettings);

    cloud.Seed();

    const auto& after = cloud.Settings();
    EXPECT_EQ(after.identityPoolId, before.identityPoolId);
    EXPECT_EQ(after.userPoolId, before.userPoolId);
    EXPECT_EQ(after.userPoolClientId, before.userPoolClientId);
    EXPECT_NE(after.testUser.password, before.testUser.password);
    json summaryAfter = Summary(cloud.SettingsFile());
    EXPECT_EQ(summaryAfter["keyRecord"], summaryBefore["keyRecord"])
        << "a re-seed must not change the key the caches were made with";
    EXPECT_EQ(summaryAfter["objects"], summaryBefore["objects"]);
    // The new passwords sign in, the old ones are refused.
    EXPECT_EQ(summaryAfter["accounts"], summaryBefore["accounts"]);
    // The cloud is the same one; only the passwords in this saved file are out of date, so a
    // failed sign-in here means they were really replaced.
    EXPECT_EQ(Summary(oldSettings)["accounts"][before.testUser.email]["signsIn"], false);
}

TEST(LocalCloudTest, ReseedingReplacesABrokenKeyRecord) {
    LocalCloud cloud;
    std::string fingerprint = Summary(cloud.SettingsFile())["keyRecord"]["fingerprint"];
    RunProgram({kProbe.string(), cloud.SettingsFile().string(), "damage-key-record"});
    // Confirms that the damage took effect, with -1 as the probe's sign of an unusable IV. Without
    // this, a record that was never broken would make the rest of the test meaningless.
    ASSERT_EQ(Summary(cloud.SettingsFile())["keyRecord"]["ivBytes"], -1);

    cloud.Seed();

    json record = Summary(cloud.SettingsFile())["keyRecord"];
    EXPECT_EQ(record["keyBytes"], 32);
    EXPECT_EQ(record["ivBytes"], 16);
    // A broken record is replaced as a whole with a fresh key, not patched around the part that
    // was still good.
    EXPECT_NE(record["fingerprint"], fingerprint);
}

TEST(LocalCloudTest, SeedingFromBundlesUploadsThemAndAMissingOneChangesNothing) {
    LocalCloud cloud;
    TestSupport::TempFolder bundles;
    // Bundle files are looked up by lower-case model name. The closing zero byte shows that the
    // content travels as binary and is not cut short as text would be.
    for (const auto& [lower, name] : SampleModels())
        WriteFile(bundles / (lower + ".unity3d"), "bundle of " + name + std::string(1, '\0'));
    // Runs the script directly with the fixture's own state and settings, because this seeding
    // needs the extra --bundles option.
    auto seedFromBundles = [&] {
        RunProgram({TestSupport::LocalCloudScript().string(), "seed", "--state",
                    cloud.StateFolder().string(), "--settings", cloud.SettingsFile().string(),
                    "--bundles", bundles.Path().string()});
    };
    std::string key = AccountFolder(cloud.Settings().testUser.email) + "box/linux/" +
                      EngineVersionFolder() + "/box.unity3d";

    seedFromBundles();
    EXPECT_EQ(ObjectBytes(cloud.SettingsFile(), key), "bundle of Box" + std::string(1, '\0'));

    // One bundle is changed and a different one is taken away. If seeding uploaded bundles before
    // finding out that one is absent, the newer box could already be in the bucket; the old
    // content proves that the whole set is checked first.
    WriteFile(bundles / "box.unity3d", "a newer bundle");
    std::filesystem::remove(bundles / "duck.unity3d");
    EXPECT_THROW(seedFromBundles(), std::runtime_error);
    EXPECT_EQ(ObjectBytes(cloud.SettingsFile(), key), "bundle of Box" + std::string(1, '\0'));
}

TEST(LocalCloudTest, PutAndDeleteObjectChangeTheBucket) {
    LocalCloud cloud;
    // A key that looks like an option, and bytes that are not text.
    const std::string key = "-o/protected/model with space.unity3d";
    // The length is passed explicitly because the bytes start with a zero, where a plain C string
    // would already end.
    const std::string bytes("\0\xff\x01 bundle\n", 10);

    cloud.PutObject(key, bytes);
    EXPECT_EQ(ObjectBytes(cloud.SettingsFile(), key), bytes);
    cloud.PutObject(key, "replaced");
    EXPECT_EQ(ObjectBytes(cloud.SettingsFile(), key), "replaced");

    cloud.DeleteObject(key);
    EXPECT_FALSE(Summary(cloud.SettingsFile())["objects"].contains(key));
}

TEST(LocalCloudTest, StopClosesThePortAndRestartBringsTheSameCloudBack) {
    LocalCloud cloud;
    cloud.PutObject("fault/marker", "still here");
    // An upload in flight: the server waits for the rest of its body.
    int error = 0;
    TestSupport::FileDescriptor inFlight = Connect(cloud.Port(), error);
    ASSERT_EQ(error, 0);
    // The header promises 1000 bytes and only 15 follow, so the server cannot finish this request
    // and has to keep the connection open.
    std::string request = "PUT /" + cloud.Settings().bucketName +
                          "/fault/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Length: 1000\r\n\r\nthe first bytes";
    // MSG_NOSIGNAL turns a closed connection into an error from send; otherwise SIGPIPE could end
    // the whole test program.
    ASSERT_EQ(::send(inFlight.Get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // The server takes connections in order: once a later one is answered, it holds this one.
    ASSERT_EQ(ObjectBytes(cloud.SettingsFile(), "fault/marker"), "still here");

    cloud.Stop();
    EXPECT_TRUE(RefusesConnections(cloud.Port()));
    EXPECT_TRUE(ClosedByPeer(inFlight.Get())) << "a request in flight outlived the stop";

    // The server has to return on the same port, because the settings file and its clients still
    // name the old endpoint.
    cloud.Restart();
    EXPECT_FALSE(RefusesConnections(cloud.Port()));
    EXPECT_EQ(ObjectBytes(cloud.SettingsFile(), "fault/marker"), "still here");
    json summary = Summary(cloud.SettingsFile());
    EXPECT_EQ(summary["accounts"][cloud.Settings().testUser.email]["signsIn"], true);
    EXPECT_EQ(summary["keyRecord"]["keyBytes"], 32);
}

TEST(LocalCloudTest, NoServerOutlivesTheFixture) {
    struct Case {
        const char* name;
        bool throws;
    };
    // The fixture is left once at the end of its scope and once by an exception unwinding through
    // it. Both ways have to take the server down.
    for (const Case& c : {Case{"the test ends", false}, Case{"the test throws", true}}) {
        SCOPED_TRACE(c.name);
        // Kept outside the try block, because they are needed after the cloud itself is gone.
        pid_t pid = 0;
        uint16_t port = 0;
        try {
            LocalCloud cloud;
            pid = RecordedPid(cloud.StateFolder());
            port = cloud.Port();
            EXPECT_EQ(pid, cloud.ServerPid()) << "the recorded pid is not the server";
            EXPECT_TRUE(IsRunning(pid));
            if (c.throws)
                throw std::runtime_error("a failing test");
        } catch (const std::runtime_error&) {
        }
        // A zero here means the fixture never came up and its exception was swallowed above. It
        // also keeps kill from being called with 0, which would address the test's own process
        // group.
        ASSERT_NE(pid, 0);
        // Killed and reaped: not even a zombie is left.
        int alive = ::kill(pid, 0);
        // Saved at once, since the checks that follow may change errno. ESRCH is the proof wanted:
        // kill also returns -1 for a process that exists but may not be signalled.
        int error = errno;
        EXPECT_EQ(alive, -1);
        EXPECT_EQ(error, ESRCH);
        EXPECT_TRUE(RefusesConnections(port));
    }
}

// The script from the shell: start and seed as scripts/demo runs them, or up; then stop.
TEST(LocalCloudScriptTest, StartSeedAndStopFromTheShell) {
    struct Case {
        const char* name;
        bool up;            // "up" instead of "start" then "seed"
        bool defaultPaths;  // the state and settings where XDG_RUNTIME_DIR and XDG_DATA_HOME say
        bool choosePort;
    };
    const Case cases[] = {
        {"start, seed, explicit folders", false, false, false},
        {"up, default folders, a chosen port", true, true, true},
    };
    const std::string script = TestSupport::LocalCloudScript().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder;
        std::filesystem::path state = folder / "state";
        std::filesystem::path settings = folder / "settings.json";
        std::vector<std::string> paths = {"--state", state.string(), "--settings",
                                          settings.string()};
        // The script is a child process and inherits these variables. With no paths passed, it has
        // to work out both places from them.
        if (c.defaultPaths) {
            ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
            settings = folder / "data/quillmere/cloud-settings.json";
            paths.clear();
        }
        // Builds a full command line. `paths` holds two options with their values, so commands
        // that take no settings file get just the first two entries: {"stop"} becomes the script,
        // "stop", "--state" and the folder. With default paths there is nothing to append.
        auto command = [&](std::vector<std::string> arguments, bool withSettings) {
            arguments.insert(arguments.begin(), script);
            size_t count = withSettings || paths.empty() ? paths.size() : 2;
            arguments.insert(arguments.end(), paths.begin(), paths.begin() + count);
            return arguments;
        };
        // Stops the server should a check below fail: it was started in a session of its own.
        struct Stopper {
            std::vector<std::string> stop;
            // An exception leaving a destructor would end the program, so a failed stop is
            // ignored. This also runs after a passing case, when the server has already been
            // stopped below.
            ~Stopper() {
                try {
                    RunProgram(stop);
                } catch (const std::exception&) {
                }
            }
        } stopper{command({"stop"}, false)};

        std::vector<std::string> start = {c.up ? "up" : "start"};
        uint16_t port = c.choosePort ? UnusedPort() : 0;
        if (c.choosePort)
            start.insert(start.end(), {"--port", std::to_string(port)});
        std::string printed = RunProgram(command(start, c.up));
        // The output of both commands is joined, so the later search for passwords covers seeding
        // as well as starting.
        if (!c.up)
            printed += RunProgram(command({"seed"}, true));
        std::string endpoint = printed.substr(0, printed.find('\n'));
        ASSERT_TRUE(endpoint.starts_with("http://127.0.0.1:")) << printed;
        if (c.choosePort) {
            EXPECT_EQ(endpoint, "http://127.0.0.1:" + std::to_string(port));
        }
        if (c.defaultPaths) {
            // The folder's full name is not known in advance, so it is taken from the directory.
            // Comparing with a default-built iterator, which stands for the end, shows whether
            // anything was created at all.
            auto runtime = std::filesystem::directory_iterator(folder / "run");
            ASSERT_NE(runtime, std::filesystem::directory_iterator());
            state = runtime->path();
            EXPECT_TRUE(state.filename().string().starts_with("quillmere-local-cloud-"));
        }
        pid_t pid = RecordedPid(state);
        EXPECT_TRUE(IsRunning(pid));

        // Starting again finds the running server.
        EXPECT_EQ(RunProgram(command({"start"}, false)), endpoint + "\n");
        // An unchanged pid shows that no second server replaced the first; the endpoint alone
        // could be the same for both.
        EXPECT_EQ(RecordedPid(state), pid);

        auto seeded = TestSupport::LocalCloudSettings::Read(settings);
        EXPECT_EQ(seeded.endpoint, endpoint);
        for (const auto& account : {seeded.testUser, seeded.demoAccount})
            EXPECT_EQ(printed.find(account.password), std::string::npos) << "a password shown";
        json summary = Summary(settings);
        EXPECT_EQ(summary["keyRecord"]["keyBytes"], 32);
        EXPECT_EQ(summary["accounts"][seeded.demoAccount.email]["signsIn"], true);
        EXPECT_FALSE(summary["objects"].empty());

        RunProgram(stopper.stop);
        EXPECT_FALSE(IsRunning(pid));
        EXPECT_FALSE(std::filesystem::exists(state));
        EXPECT_TRUE(RefusesConnections(static_cast<uint16_t>(std::stoi(endpoint.substr(17)))));
    }
}

}  // namespace
