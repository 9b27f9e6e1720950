/*
 * Runs two sign-in flows against a Cognito user pool, by password and by stored refresh token, and
 * keeps the remembered user in Preferences. Both flows go through SendSignIn, which routes answers
 * and failures to one handler; a success ends in UserAuthenticationSuccess, which fills the token
 * members, stores the user and raises UserLoggedIn. ConfigureCognitoSettings has to come before a
 * sign-in. SetEncryptionKeys has to come before Intialize if the device may still hold only a
 * token in the older entry, because a stored token that cannot be opened is erased.
 */
#include "cloud/CognitoUserPoolAuthenticationManager.h"

#include <span>
#include <vector>

#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/storage/Preferences.h"
#include "security/CryptographyLocalData.h"
#include "security/CryptographyUtils.h"
#include "utilities/Utf8.h"

namespace Corvane::Authentication {
namespace {

using Core::Security::AESKeys;
using Core::Security::CryptographyLocalData;
using Core::Security::CryptographyUtils;

constexpr const char* kPasswordFlow = "ADMIN_NO_SRP_AUTH";
constexpr const char* kRefreshFlow = "REFRESH_TOKEN";

// A view, not a copy: the string must outlive the span and stay unchanged while it is in use.
std::span<const uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, which
// std::rethrow_exception does not allow; the caller below tests it first.
bool IsNotAuthorized(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudSdk::ServiceError& refusal) {
        return refusal.ErrorCode() == "NotAuthorizedException";
    } catch (...) {
        return false;
    }
}

// Base64 comes last because the ciphertext is arbitrary bytes and the store holds strings. Open
// undoes the two steps in reverse and needs the same key and IV.
std::string Seal(const std::string& token, const AESKeys& keys) {
    return Engine::Base64::Encode(
        CryptographyUtils::AESEncrypt(BytesOf(token), keys.Key(), keys.IV()));
}

std::string Open(const std::string& sealed, const AESKeys& keys) {
    const std::vector<uint8_t> bytes =
        CryptographyUtils::AESDecrypt(Engine::Base64::Decode(sealed), keys.Key(), keys.IV());
    std::string text(bytes.begin(), bytes.end());
    // Another key pair can still pass the padding check, rarely, and leave bytes that are no
    // text: those are no token either.
    if (!Core::Utf8::IsValid(text))
        throw Engine::FormatException("The stored refresh token is not UTF-8 text.");
    return text;
}

// The tokens of an answer; an answer that asks for a further step (a new password, say) is an
// error, since the app has no way to take that step.
const CloudSdk::AuthenticationResult& TokensOf(const CloudSdk::InitiateAuthResponse& response) {
    if (!response.authenticationResult) {
        throw Engine::NotSupportedException("The sign-in asks for a further step (" +
                                            response.challengeName +
                                            ") that this app cannot take.");
    }
    // The reference points into `response`, so it is good only as long as the answer it came from.
    return *response.authenticationResult;
}

}  // namespace

void CognitoUserPoolAuthenticationManager::ConfigureCognitoSettings(
    const std::string& identityPoolId, const std::string& userPoolId,
    const std::string& userPoolClientId, const std::string& region) {
    _cognitoIdentityPoolId = identityPoolId;
    _cognitoUserPoolId = userPoolId;
    _cognitoUserPoolClientId = userPoolClientId;
    _cognitoRegion = region;
    // The region goes to the credentials and the client alike, and the client is built over the
    // new credentials. Configuring again replaces both but leaves a signed-in user's tokens as
    // they are.
    CloudSdk::ClientConfig config;
    config.region = region;
    _credentials = std::make_shared<CloudSdk::CognitoAWSCredentials>(identityPoolId, config);
    _cognitoClient =
        std::make_shared<CloudSdk::CognitoIdentityProviderClient>(_credentials, config);
}

void CognitoUserPoolAuthenticationManager::SetEncryptionKeys(
    std::shared_ptr<Core::Security::AESKeys> aesKeys) {
    _aesKeys = std::move(aesKeys);
}

void CognitoUserPoolAuthenticationManager::Intialize(ErrorCallback errorCallback) {
    if (TryGetStoredUserData()) {
        SignInRefreshToken(_userEmail, _refreshToken, std::move(errorCallback));
        return;
    }
    InitializationCompleted.Raise(this, Engine::EventArgs::Empty());
}

bool CognitoUserPoolAuthenticationManager::TryGetStoredUserData() {
    const std::string email = Engine::Preferences::GetString(SETTING_USERNAME);
    // An address with either token entry is enough to try; an address alone, or a token without an
    // address, counts as nobody remembered.
    if (email.empty() || (Engine::Preferences::GetString(SETTING_LOCAL_REFRESH_TOKEN).empty() &&
                          Engine::Preferences::GetString(SETTING_REFRESH_TOKEN).empty()))
        return false;
    // Whatever keeps the token from being opened, be it damaged Base64, the wrong keys or a
    // missing key pair, ends in LogOut. The entries are gone after that, so the next start does
    // not stumble over them again, and Intialize carries on as if there had been no user.
    try {
        _refreshToken = OpenStoredToken(email);
        _userEmail = email;
        return true;
    } catch (const std::exception& error) {
        Engine::Log::Exception(error);
        LogOut();
        return false;
    }
}

// The local entry wins when both are present, and the cloud key pair is then not needed. With only
// the older entry, the token is opened with that pair and moved by StoreRememberedUser.
std::string CognitoUserPoolAuthenticationManager::OpenStoredToken(const std::string& email) {
    const std::string sealed = Engine::Preferences::GetString(SETTING_LOCAL_REFRESH_TOKEN);
    if (!sealed.empty()) {
        std::string token =
            Open(sealed, *CryptographyLocalData::GetOrCreateAESKeysStoredUserData());
        // Left over from a move to the local seal that was cut short.
        Engine::Preferences::DeleteKey(SETTING_REFRESH_TOKEN);
        return token;
    }
    if (!_aesKeys)
        throw Engine::InvalidOperationException(
            "The key pair for the remembered user's earlier entry is not set.");
    std::string token = Open(Engine::Preferences::GetString(SETTING_REFRESH_TOKEN), *_aesKeys);
    try {
        StoreRememberedUser(email, token);
    } catch (const std::exception& error) {
        // The token is good: the user is signed in with it all the same, and the move is tried
        // again on the next start (or made by the store after the sign-in).
        Engine::Log::Exception(error);
    }
    return token;
}

// `send` runs before this function returns, so it may capture the caller's arguments by reference.
// `answered` may run much later and has to own what it uses, as the copies of `email` and
// `errorCallback` in both sign-ins do.
template <class Send>
void CognitoUserPoolAuthenticationManager::SendSignIn(
    Send send, const ErrorCallback& errorCallback,
    std::function<void(CognitoUserPoolAuthenticationManager&, const Answer&)> answered) {
    // An exception out of `answered`, such as a failed write of the user, is turned into an
    // errorCallback here instead of escaping into the code that delivers the answer.
    auto finish = [errorCallback, answered](CognitoUserPoolAuthenticationManager& target,
                                            const Answer& answer) {
        try {
            answered(target, answer);
        } catch (...) {
            errorCallback(std::current_exception());
        }
    };
    try {
        if (!_cognitoClient)
            throw Engine::InvalidOperationException("The user pool is not configured.");
        // A weak pointer, so that a pending call does not keep this object alive. The lock then
        // holds it for the length of the handler, even if the last other owner lets go meanwhile.
        send(*_cognitoClient, [self = weak_from_this(), finish](const Answer& answer) {
            if (auto target = self.lock())
                finish(*target, answer);
        });
    } catch (...) {
        // A call that cannot be sent ends as a refused one does: the start-up check of a
        // remembered user still completes.
        finish(*this, Answer::Failure(std::current_exception()));
    }
}

void CognitoUserPoolAuthenticationManager::SignInWithEmailAndPassword(const std::string& email,
                                                                      const std::string& password,
                                                                      ErrorCallback errorCallback) {
    SendSignIn(
        [&](CloudSdk::CognitoIdentityProviderClient& client, auto callback) {
            // This flow puts the password itself in the request, where SRP would send a proof of
            // it. The admin call names the user pool as well as the client; the refresh call names
            // only the client.
            CloudSdk::AdminInitiateAuthRequest request;
            request.userPoolId = _cognitoUserPoolId;
            request.clientId = _cognitoUserPoolClientId;
            request.authFlow = kPasswordFlow;
            request.authParameters = {{"USERNAME", email}, {"PASSWORD", password}};
            client.AdminInitiateAuthAsync(std::move(request), std::move(callback));
        },
        errorCallback,
        [email, errorCallback](CognitoUserPoolAuthenticationManager& self, const Answer& answer) {
            // A refused password leaves the present state alone: a user who was signed in stays
            // so, and the remembered entry is kept. The refresh flow, by contrast, clears the
            // state on failure.
            if (!answer.IsSuccess()) {
                Engine::Log::Info("SignInWithEmailAndPassword - ERROR");
                errorCallback(answer.error);
                return;
            }
            // Throws when the pool asks for a further step; SendSignIn passes that to
            // errorCallback, and the success line below is not logged.
            const CloudSdk::AuthenticationResult& tokens = TokensOf(*answer.result);
            Engine::Log::Info("SignInWithEmailAndPassword - SUCCESS logged");
            self.UserAuthenticationSuccess(email, tokens);
        });
    // Tells only that the attempt was made; the outcome has its own log lines.
    Engine::Log::Info("SignInWithEmailAndPassword - logged");
}

void CognitoUserPoolAuthenticationManager::SignInRefreshToken(const std::string& email,
                                                              const std::string& refreshToken,
                                                              ErrorCallback errorCallback) {
    SendSignIn(
        [&](CloudSdk::CognitoIdentityProviderClient& client, auto callback) {
            CloudSdk::InitiateAuthRequest request;
            request.clientId = _cognitoUserPoolClientId;
            request.authFlow = kRefreshFlow;
            request.authParameters = {{"USERNAME", email}, {"REFRESH_TOKEN", refreshToken}};
            client.InitiateAuthAsync(std::move(request), std::move(callback));
        },
        errorCallback,
        [email, errorCallback](CognitoUserPoolAuthenticationManager& self, const Answer& answer) {
            // A failed call and an answer without tokens are brought together in `error`, so both
            // take the one failure path below. `tokens` points into `answer` and is used only
            // within this handler.
            std::exception_ptr error = answer.error;
            const CloudSdk::AuthenticationResult* tokens = nullptr;
            if (!error) {
                try {
                    tokens = &TokensOf(*answer.result);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            if (error) {
                // Clears memory only. After a time-out, say, the stored entry survives and the
                // next start tries it again; a NotAuthorizedException goes on to LogOut, which
                // deletes it. Both happen before the event, so its handlers already see nobody
                // signed in.
                self.ForgetSignedInState();
                // A revoked or expired token, or a disabled user: nothing to try next time.
                if (IsNotAuthorized(error))
                    self.LogOut();
                self.InitializationCompleted.Raise(&self, Engine::EventArgs::Empty());
                errorCallback(error);
                return;
            }
            // Raised before the tokens are taken over: handlers still see the state from before
            // this sign-in, and UserLoggedIn follows with the new one.
            self.InitializationCompleted.Raise(&self, Engine::EventArgs::Empty());
            self.UserAuthenticationSuccess(email, *tokens);
        });
}

void CognitoUserPoolAuthenticationManager::UserAuthenticationSuccess(
    const std::string& userEmail, const CloudSdk::AuthenticationResult& authenticationResult) {
    _userEmail = userEmail;
    _accessToken = authenticationResult.accessToken;
    // The refresh flow answers without a new refresh token: the one in hand stays valid.
    if (!authenticationResult.refreshToken.empty())
        _refreshToken = authenticationResult.refreshToken;
    _isLoggedIn = true;
    StoreUserData();
    // Raised last, so that handlers find the tokens in place and the user already stored.
    UserLoggedIn.Raise(this, Engine::EventArgs::Empty());
}

void CognitoUserPoolAuthenticationManager::StoreUserData() {
    StoreRememberedUser(_userEmail, _refreshToken);
}

void CognitoUserPoolAuthenticationManager::StoreRememberedUser(const std::string& email,
                                                               const std::string& refreshToken) {
    // Sealing comes before any write: if the keys or the encryption fail, the stored entries stay
    // as they were.
    const std::string sealed =
        Seal(refreshToken, *CryptographyLocalData::GetOrCreateAESKeysStoredUserData());
    // One write: a crash between two would pair one user's token with another's address.
    Engine::Preferences::SetStrings(
        {{SETTING_LOCAL_REFRESH_TOKEN, sealed}, {SETTING_USERNAME, email}});
    // Only now: a crash before leaves the earlier entry, to be moved again on the next start.
    Engine::Preferences::DeleteKey(SETTING_REFRESH_TOKEN);
}

// Raises no event. It also serves as the clean-up for a stored token that cannot be opened or that
// the pool refuses.
void CognitoUserPoolAuthenticationManager::LogOut() {
    Engine::Preferences::DeleteKey(SETTING_LOCAL_REFRESH_TOKEN);
    Engine::Preferences::DeleteKey(SETTING_REFRESH_TOKEN);
    Engine::Preferences::DeleteKey(SETTING_USERNAME);
    ForgetSignedInState();
}

void CognitoUserPoolAuthenticationManager::ForgetSignedInState() {
    _userEmail.clear();
    _accessToken.clear();
    _refreshToken.clear();
    _isLoggedIn = false;
}

// A sign-in tried after this finds no client and fails through errorCallback as not configured.
void CognitoUserPoolAuthenticationManager::DisposeManagedObjects() {
    _cognitoClient.reset();
}

}  // namespace Corvane::Authentication
