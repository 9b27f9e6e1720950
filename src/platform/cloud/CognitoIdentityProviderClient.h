#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/CredentialsProvider.h"
#include "platform/cloud/Outcome.h"
#include "platform/cloud/ServiceClient.h"

namespace CloudSdk {

// The tokens of a successful sign-in. They are the user's credentials: never log them.
struct AuthenticationResult {
    std::string accessToken;
    std::string idToken;
    // Empty in the answer to a sign-in with a refresh token, which stays valid.
    std::string refreshToken;
    int expiresIn = 0;  // seconds
    std::string tokenType;
};

// The answer to a sign-in: its tokens, or a challenge the user must answer first (a new password,
// say), named with the session to answer it in.
struct InitiateAuthResponse {
    std::optional<AuthenticationResult> authenticationResult;
    std::string challengeName;  // empty when there is no challenge
    std::string session;
    std::map<std::string, std::string> challengeParameters;
};

struct AdminInitiateAuthRequest {
    std::string userPoolId;
    std::string clientId;
    std::string authFlow;  // "ADMIN_NO_SRP_AUTH" (parameters USERNAME and PASSWORD)
    std::map<std::string, std::string> authParameters;
};

struct InitiateAuthRequest {
    std::string clientId;
    // "REFRESH_TOKEN_AUTH" or its other name "REFRESH_TOKEN" (parameter REFRESH_TOKEN)
    std::string authFlow;
    std::map<std::string, std::string> authParameters;
};

struct AdminUserGlobalSignOutResponse {};

// A user of the pool as the administrator sees it.
struct AdminGetUserResponse {
    std::string username;
    std::map<std::string, std::string> userAttributes;  // "email", "sub", ...
    bool enabled = true;
    std::string userStatus;  // "CONFIRMED", "FORCE_CHANGE_PASSWORD", ...
};

// The user-pool service (Cognito user pools JSON 1.1). The administrator's calls are signed with
// the credentials given; InitiateAuth goes unsigned, as the service takes it from anyone who
// holds the client id. Every call ends in its callback on the main thread, with the result or the
// error: a ServiceError with the service's code and message ("NotAuthorizedException",
// "Incorrect username or password."), a WebException when no answer came, an
// Engine::FormatException for an answer that cannot be read. Requests carry passwords and
// tokens; none of them is logged.
class CognitoIdentityProviderClient : public ServiceClient {
  public:
    CognitoIdentityProviderClient(std::shared_ptr<CredentialsProvider> credentials,
                                  ClientConfig config);

    void AdminInitiateAuthAsync(AdminInitiateAuthRequest request,
                                OutcomeCallback<InitiateAuthResponse> callback);
    void InitiateAuthAsync(InitiateAuthRequest request,
                           OutcomeCallback<InitiateAuthResponse> callback);
    // The user named by `username` (or by an alias the pool takes, such as the e-mail address);
    // a user the pool does not hold is the ServiceError "UserNotFoundException".
    void AdminGetUserAsync(const std::string& userPoolId, const std::string& username,
                           OutcomeCallback<AdminGetUserResponse> callback);
    // Revokes every refresh token of the user.
    void AdminUserGlobalSignOutAsync(const std::string& userPoolId, const std::string& username,
                                     OutcomeCallback<AdminUserGlobalSignOutResponse> callback);
};

}  // namespace CloudSdk
