#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/CloudSettings.h"
#include "cloud/CorvaneAuthenticationManager.h"
#include "cloud/DynamoDataManager.h"
#include "platform/cloud/DynamoDBTable.h"
#include "platform/engine/Application.h"
#include "platform/engine/Event.h"
#include "platform/engine/EventArgs.h"
#include "security/AESKeys.h"

namespace Corvane::Quillmere {

// The one way to the app's cloud account: it sets up the download manager and the sign-in,
// loads the key pair that protects the cache and the remembered user from the key table, and
// composes the keys under which an account's models lie in the bucket.
class QuillmereAws final : public DynamoDataManager {
  public:
    using Sender = QuillmereAws*;

    // The record of the key table; the app reads the one whose Topic is "Sec".
    struct QuillmereUnauthenticatedData {
        std::string Topic;
        std::string IV;   // Base64 of the 16-byte IV
        std::string Key;  // Base64 of a 16, 24 or 32-byte key
        static inline const CloudSdk::DynamoDBTable<QuillmereUnauthenticatedData> kTable{
            "QuillmereUnauthenticatedData",
            "Topic",
            {{"Topic", &QuillmereUnauthenticatedData::Topic},
             {"IV", &QuillmereUnauthenticatedData::IV},
             {"Key", &QuillmereUnauthenticatedData::Key}}};
    };

    // The deployment's settings: what UseSettings was given, the compiled defaults before that.
    static bool AWS_S3_USE_ACCELERATE_ENDPOINT();
    static std::string AWS_BUCKET_NAME();
    static std::string AWS_IDENTITY_POOL_ID();
    static std::string AWS_REGION();
    static std::string AWS_COGNITO_USERPOOL_ID();
    static std::string AWS_COGNITO_USERPOOL_CLIENT_ID();
    static std::string DEMO_ACCOUNT_EMAIL();
    static inline const std::string UNAUTHENTICATED_FOLDER = "protected/";
    static inline const std::string VR_FOLDER = "vr";

    // Takes a deployment's settings, its endpoint included; before the first Instance.
    static void UseSettings(const CloudSettings& settings);

    // Made on first use, from any thread; it lives for the whole run (a run of the engine: a
    // process that runs the engine again gets a context for each run).
    static QuillmereAws* Instance();

    // Loads the key pair, unless a load is in flight (which will raise the event) or the keys are
    // in (then the event is raised again at once).
    void Initialize();
    bool IsInitializing() const { return _isInitializing; }
    bool IsInitialized() const { return _initializationCompleted; }
    Engine::Event<Sender, const Engine::EventArgs&> InitializationCompleted;

    Authentication::CorvaneAuthenticationManager& AuthenticationManager() {
        return *_authenticationManager;
    }

    // The account's folder, "protected/vr/<Base64 of the address>/": the catalogue's prefix.
    static std::string ComposeResourceUri(const std::string& userEmail);
    // The key of a model's bundle for the running platform.
    static std::string ComposeResourceUri(const std::string& userEmail,
                                          const std::string& modelName);
    // "droid", "ios" or "linux"; an ApplicationException "<platform> not managed" for others.
    static std::string GetPlatformFolder(Engine::RuntimePlatform runtimePlatform);

    ~QuillmereAws() override { ReleaseOnDestruction(); }

  protected:
    void DisposeManagedObjects() override;

  private:
    explicit QuillmereAws(uint64_t run);
    void KeysArrived(const std::shared_ptr<Core::Security::AESKeys>& keys);

    std::atomic<uint64_t> _run;  // the run it serves, 0 until one takes it over (see Instance)
    bool _initializationCompleted = false;
    bool _isInitializing = false;
    std::shared_ptr<Core::Security::AESKeys> _keys;
    std::unique_ptr<Authentication::CorvaneAuthenticationManager> _authenticationManager;
};

}  // namespace Corvane::Quillmere
