#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/DisposableEntity.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/CognitoIdentityProviderClient.h"
#include "platform/engine/Event.h"
#include "platform/engine/EventArgs.h"
#include "security/AESKeys.h"

namespace Corvane::Authentication {

// Signs the user in to the app's user pool with an e-mail address and a password, remembers the
// user (the address in the clear, the refresh token sealed with the device-local keys), and signs
// a remembered user in again with that token on the next start. Answers come on the main
// thread; so do both events. Tokens and passwords live in memory only and are never logged.
// Made with std::make_shared: an answer that comes after the object is gone is dropped.
class CognitoUserPoolAuthenticationManager final
    : public DisposableEntity,
      public std::enable_shared_from_this<CognitoUserPoolAuthenticationManager> {
  public:
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    using Sender = CognitoUserPoolAuthenticationManager*;

    static inline const std::string SETTING_USERNAME = "USERNAME";
    // The refresh token sealed with the device-local keys (CryptographyLocalData).
    static inline const std::string SETTING_LOCAL_REFRESH_TOKEN = "LOCAL_REFRESH_TOKEN";
    // Where earlier versions kept the token, sealed with the cloud key pair: that pair is handed
    // to every installation, so such an entry is read once, sealed again locally and removed.
    static inline const std::string SETTING_REFRESH_TOKEN = "REFRESH_TOKEN";

    ~CognitoUserPoolAuthenticationManager() override { ReleaseOnDestruction(); }

    void ConfigureCognitoSettings(const std::string& identityPoolId, const std::string& userPoolId,
                                  const std::string& userPoolClientId, const std::string& region);
    // The cloud key pair, needed only to read a token an earlier version stored.
    void SetEncryptionKeys(std::shared_ptr<Core::Security::AESKeys> aesKeys);

    // Signs the remembered user in again, or raises InitializationCompleted at once when there is
    // none.
    void Intialize(ErrorCallback errorCallback);
    void SignInWithEmailAndPassword(const std::string& email, const std::string& password,
                                    ErrorCallback errorCallback);
    void SignInRefreshToken(const std::string& email, const std::string& refreshToken,
                            ErrorCallback errorCallback);
    // Forgets the user here and on the device; the user pool is not told.
    void LogOut();

    const std::string& UserEmail() const { return _userEmail; }
    const std::string& AccessToken() const { return _accessToken; }
    const std::string& RefreshToken() const { return _refreshToken; }
    bool IsLoggedIn() const { return _isLoggedIn; }

    Engine::Event<Sender, const Engine::EventArgs&> UserLoggedIn;
    Engine::Event<Sender, const Engine::EventArgs&> InitializationCompleted;

  protected:
    void DisposeManagedObjects() override;

  private:
    using Answer = CloudSdk::Outcome<CloudSdk::InitiateAuthResponse>;

    bool TryGetStoredUserData();
    // The stored token in the clear; a token stored the earlier way is sealed again locally.
    std::string OpenStoredToken(const std::string& email);
    void UserAuthenticationSuccess(const std::string& userEmail,
                                   const CloudSdk::AuthenticationResult& authenticationResult);
    void StoreUserData();
    // Seals the token locally and stores it with the address in one write; removes the entry
    // of earlier versions.
    void StoreRememberedUser(const std::string& email, const std::string& refreshToken);
    void ForgetSignedInState();
    // Sends a sign-in call built by `send`, whose answer reaches `answered` while this object
    // lives; a failure to build or send it reaches `answered` at once, as a failed answer.
    template <class Send>
    void SendSignIn(
        Send send, const ErrorCallback& errorCallback,
        std::function<void(CognitoUserPoolAuthenticationManager&, const Answer&)> answered);

    std::string _cognitoIdentityPoolId;
    std::string _cognitoUserPoolId;
    std::string _cognitoUserPoolClientId;
    std::string _cognitoRegion;
    std::shared_ptr<CloudSdk::CognitoIdentityProviderClient> _cognitoClient;
    std::shared_ptr<CloudSdk::CognitoAWSCredentials> _credentials;
    std::shared_ptr<Core::Security::AESKeys> _aesKeys;

    std::string _userEmail;
    std::string _accessToken;
    std::string _refreshToken;
    bool _isLoggedIn = false;
};

}  // namespace Corvane::Authentication
