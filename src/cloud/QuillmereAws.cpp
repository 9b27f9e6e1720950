#include "cloud/QuillmereAws.h"

#include <atomic>
#include <vector>

#include "cloud/AwsDownloadManager.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Runtime.h"
#include "platform/net/Reachability.h"
#include "platform/net/WebRequest.h"
#include "utilities/StringExtensions.h"
#include "utilities/UriUtils.h"

namespace Corvane::Quillmere {
namespace {

constexpr const char* kKeyRecordTopic = "Sec";
constexpr const char* kBundleExtension = ".unity3d";

std::mutex g_settingsLock;
CloudSettings g_settings;

CloudSettings CurrentSettings() {
    std::lock_guard lock(g_settingsLock);
    return g_settings;
}

std::atomic<QuillmereAws*> g_instance{nullptr};
// The contexts of earlier runs, under syncRoot. Never destroyed either, so they stay reachable
// to the end of the process, as the current one does.
std::vector<QuillmereAws*>& EarlierRuns() {
    static auto* contexts = new std::vector<QuillmereAws*>();
    return *contexts;
}
std::mutex syncRoot;

// The run a context belongs to: the engine runtime's run number, 0 outside a run.
uint64_t CurrentRun() {
    return Engine::Runtime::Exists() ? Engine::Runtime::Current().RunNumber() : 0;
}

// One of the record's Base64 texts: missing, empty or not Base64 is an error naming it.
std::vector<uint8_t> DecodeKeyPart(const std::string& text, const char* name) {
    if (text.empty())
        throw Engine::FormatException(std::string("The key record has no ") + name + ".");
    try {
        return Engine::Base64::Decode(text);
    } catch (const std::exception&) {
        throw Engine::FormatException(std::string("The ") + name +
                                      " of the key record is not Base64.");
    }
}

std::shared_ptr<Core::Security::AESKeys> KeysFrom(
    const QuillmereAws::QuillmereUnauthenticatedData& record) {
    std::vector<uint8_t> key = DecodeKeyPart(record.Key, "Key");
    std::vector<uint8_t> iv = DecodeKeyPart(record.IV, "IV");
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw Engine::FormatException("The Key of the key record is not an AES key.");
    if (iv.size() != 16)
        throw Engine::FormatException("The IV of the key record is not 16 bytes long.");
    return std::make_shared<Core::Security::AESKeys>(std::move(key), std::move(iv));
}

}  // namespace

bool QuillmereAws::AWS_S3_USE_ACCELERATE_ENDPOINT() {
    return CurrentSettings().useAccelerateEndpoint;
}
std::string QuillmereAws::AWS_BUCKET_NAME() {
    return CurrentSettings().bucketName;
}
std::string QuillmereAws::AWS_IDENTITY_POOL_ID() {
    return CurrentSettings().identityPoolId;
}
std::string QuillmereAws::AWS_REGION() {
    return CurrentSettings().region;
}
std::string QuillmereAws::AWS_COGNITO_USERPOOL_ID() {
    return CurrentSettings().userPoolId;
}
std::string QuillmereAws::AWS_COGNITO_USERPOOL_CLIENT_ID() {
    return CurrentSettings().userPoolClientId;
}
std::string QuillmereAws::DEMO_ACCOUNT_EMAIL() {
    return CurrentSettings().demoAccountEmail;
}

void QuillmereAws::UseSettings(const CloudSettings& settings) {
    {
        std::lock_guard lock(g_settingsLock);
        g_settings = settings;
    }
    CloudSdk::AwsConfig::endpointOverride = settings.endpoint;
    Engine::WebRequest::SetDefaultTimeouts(settings.timeouts);
    // A cloud on this machine needs no network, only its port taking connections.
    Engine::Reachability::SetLoopbackEndpoint(Engine::LoopbackEndpoint::FromUrl(settings.endpoint));
}

QuillmereAws* QuillmereAws::Instance() {
    // Only the main thread can ask the engine which run it is; elsewhere, and outside a run, the
    // context in place serves, and one made there is taken over by the run that next looks it up.
    const uint64_t run = Engine::MainThread::IsCurrent() ? CurrentRun() : 0;
    const auto serves = [&](QuillmereAws* instance) {
        if (!instance)
            return false;
        if (run == 0)
            return true;
        uint64_t madeIn = 0;
        return instance->_run.compare_exchange_strong(madeIn, run) || madeIn == run;
    };
    if (QuillmereAws* instance = g_instance.load(std::memory_order_acquire); serves(instance))
        return instance;
    std::lock_guard lock(syncRoot);
    QuillmereAws* instance = g_instance.load(std::memory_order_relaxed);
    if (!serves(instance)) {
        // Never deleted: the context serves the whole run, and its clients must not be torn
        // down after the engine at exit. A later run in the same process (as each test of a
        // suite is) gets a context of its own; the one before stays, unused, for whatever of
        // its calls still finishes.
        if (instance)
            EarlierRuns().push_back(instance);
        instance = new QuillmereAws(run);
        g_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

QuillmereAws::QuillmereAws(uint64_t run) : _run(run) {
    const Engine::RuntimePlatform platform = Engine::Application::Platform();
    const bool development = Engine::Application::IsDevelopmentBuild();
    AwsDownloadManager::Instance()->ConfigureSettings(
        AWS_IDENTITY_POOL_ID(), AWS_REGION(), AWS_BUCKET_NAME(),
        platform != Engine::RuntimePlatform::IPhonePlayer,
        AWS_S3_USE_ACCELERATE_ENDPOINT() && !development);
    _authenticationManager = std::make_unique<Authentication::CorvaneAuthenticationManager>();
    _authenticationManager->CognitoUserPool().ConfigureCognitoSettings(
        AWS_IDENTITY_POOL_ID(), AWS_COGNITO_USERPOOL_ID(), AWS_COGNITO_USERPOOL_CLIENT_ID(),
        AWS_REGION());
}

void QuillmereAws::Initialize() {
    if (_isInitializing)
        return;
    if (_initializationCompleted) {
        InitializationCompleted.Raise(this, Engine::EventArgs::Empty());
        return;
    }
    _isInitializing = true;
    ConfigureSettings(AWS_IDENTITY_POOL_ID(), AWS_REGION());
    DynamoContext().LoadAsync<QuillmereUnauthenticatedData>(
        kKeyRecordTopic,
        [this](const CloudSdk::Outcome<std::optional<QuillmereUnauthenticatedData>>& answer) {
            _isInitializing = false;
            if (!answer.IsSuccess()) {
                try {
                    std::rethrow_exception(answer.error);
                } catch (const std::exception& error) {
                    Engine::Log::Exception(error);
                }
                return;
            }
            std::shared_ptr<Core::Security::AESKeys> keys;
            try {
                if (!*answer.result)
                    throw Engine::KeyNotFoundException("The key table holds no record \"" +
                                                       std::string(kKeyRecordTopic) + "\".");
                keys = KeysFrom(**answer.result);
            } catch (const std::exception& error) {
                Engine::Log::Error(error.what());
                return;
            }
            if (Engine::Application::IsDevelopmentBuild())
                Engine::Log::Info("Security data correctly downloaded from Dynamo DB");
            KeysArrived(keys);
        });
}

void QuillmereAws::KeysArrived(const std::shared_ptr<Core::Security::AESKeys>& keys) {
    _keys = keys;
    AwsDownloadManager::Instance()->SetEncryptionKeys(_keys);
    _authenticationManager->CognitoUserPool().SetEncryptionKeys(_keys);
    _initializationCompleted = true;
    InitializationCompleted.Raise(this, Engine::EventArgs::Empty());
}

std::string QuillmereAws::ComposeResourceUri(const std::string& userEmail) {
    const std::string encodedEmail = Core::StringExtensions::Base64Encode(userEmail);
    // The closing slash is appended, not joined: a join would swallow a Base64 that ends in "/"
    // into it, and the bucket keeps such an account's models under "...//".
    return Core::UriUtils::Combine(Core::UriUtils::Combine(UNAUTHENTICATED_FOLDER, VR_FOLDER),
                                   encodedEmail) +
           "/";
}

std::string QuillmereAws::ComposeResourceUri(const std::string& userEmail,
                                             const std::string& modelName) {
    const std::string lowerName = Core::StringExtensions::ToLowerInvariant(modelName);
    return Core::UriUtils::Combine(
        Core::UriUtils::Combine(Core::UriUtils::Combine(ComposeResourceUri(userEmail), lowerName),
                                GetPlatformFolder(Engine::Application::Platform())),
        lowerName + kBundleExtension);
}

std::string QuillmereAws::GetPlatformFolder(Engine::RuntimePlatform runtimePlatform) {
    switch (runtimePlatform) {
        case Engine::RuntimePlatform::Android:
            return "droid";
        case Engine::RuntimePlatform::IPhonePlayer:
            return "ios";
        case Engine::RuntimePlatform::WindowsPlayer:
        case Engine::RuntimePlatform::WindowsEditor:
        case Engine::RuntimePlatform::LinuxPlayer:
            return "linux";
        default:
            throw Engine::ApplicationException(Engine::ToString(runtimePlatform) + " not managed");
    }
}

void QuillmereAws::DisposeManagedObjects() {
    if (_authenticationManager)
        _authenticationManager->Dispose();
    DynamoDataManager::DisposeManagedObjects();
}

}  // namespace Corvane::Quillmere
