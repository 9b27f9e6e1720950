/*
 * Sends user-pool calls for signing in, looking up a user and signing a user out everywhere, and
 * turns the JSON answers into typed results. Each method works out its endpoint at once, then
 * gives InvokeAsync a function that builds the call, one that reads the answer, and the caller's
 * callback. The two sign-in calls share one reader, since their answers have the same form. The
 * readers are strict about shape: a field of the wrong type fails the whole answer instead of
 * being skipped.
 */
#include "platform/cloud/CognitoIdentityProviderClient.h"

#include "platform/cloud/internal/JsonProtocol.h"
#include "platform/engine/Errors.h"

namespace CloudSdk {
namespace {

using nlohmann::json;

const JsonProtocol kProtocol("AWSCognitoIdentityProviderService", "1.1");
constexpr const char* kService = "cognito-idp";

// Reads either outcome of a sign-in. Tokens are looked for first, the challenge fields are read in
// both cases, and the last check makes sure that at least one of the two is there.
InitiateAuthResponse ReadInitiateAuth(HttpResponseData& response) {
    json answer = JsonProtocol::Read(response);
    InitiateAuthResponse read;
    // An explicit null counts as no tokens, so a challenge answer may carry the field empty.
    if (auto result = answer.find("AuthenticationResult");
        result != answer.end() && !result->is_null()) {
        auto expiresIn = result->find("ExpiresIn");
        // Must be a JSON integer: 3600 passes, while 3600.0 and "3600" are refused. The lookup is
        // also checked here because the iterator is dereferenced below.
        if (expiresIn == result->end() || !expiresIn->is_number_integer())
            throw Engine::FormatException("The answer has no whole \"ExpiresIn\".");
        // The access token is the one text read as required. The refresh token has to be optional,
        // or signing in with a refresh token would fail for lack of a new one.
        read.authenticationResult = AuthenticationResult{
            .accessToken = JsonProtocol::Text(*result, "AccessToken"),
            .idToken = JsonProtocol::OptionalText(*result, "IdToken"),
            .refreshToken = JsonProtocol::OptionalText(*result, "RefreshToken"),
            .expiresIn = expiresIn->get<int>(),
            .tokenType = JsonProtocol::OptionalText(*result, "TokenType"),
        };
    }
    read.challengeName = JsonProtocol::OptionalText(answer, "ChallengeName");
    read.session = JsonProtocol::OptionalText(answer, "Session");
    // May be missing, which leaves the map empty, but unlike the tokens above it may not be null:
    // null is no object and throws.
    if (auto parameters = answer.find("ChallengeParameters"); parameters != answer.end()) {
        if (!parameters->is_object())
            throw Engine::FormatException("The answer's \"ChallengeParameters\" is no object.");
        for (const auto& [name, value] : parameters->items()) {
            if (!value.is_string())
                throw Engine::FormatException("A challenge parameter is not a text.");
            read.challengeParameters.emplace(name, value.get<std::string>());
        }
    }
    // Callers can rely on this: when authenticationResult is empty, challengeName is not.
    if (!read.authenticationResult && read.challengeName.empty())
        throw Engine::FormatException("The answer holds neither tokens nor a challenge.");
    return read;
}

AdminGetUserResponse ReadUser(HttpResponseData& response) {
    json answer = JsonProtocol::Read(response);
    AdminGetUserResponse user;
    user.username = JsonProtocol::Text(answer, "Username");
    user.userStatus = JsonProtocol::OptionalText(answer, "UserStatus");
    // Without the field the user keeps the default of AdminGetUserResponse, which is enabled.
    if (auto enabled = answer.find("Enabled"); enabled != answer.end()) {
        if (!enabled->is_boolean())
            throw Engine::FormatException("The answer's \"Enabled\" is not true or false.");
        user.enabled = enabled->get<bool>();
    }
    // The service sends a list of name and value pairs, which becomes a map here; a missing list
    // leaves it empty.
    if (auto attributes = answer.find("UserAttributes"); attributes != answer.end()) {
        if (!attributes->is_array())
            throw Engine::FormatException("The answer's \"UserAttributes\" is no list.");
        for (const json& attribute : *attributes) {
            if (!attribute.is_object())
                throw Engine::FormatException("A user attribute is no object.");
            // The name is required and the value is not. Should a name come twice, emplace keeps
            // the first value.
            user.userAttributes.emplace(JsonProtocol::Text(attribute, "Name"),
                                        JsonProtocol::OptionalText(attribute, "Value"));
        }
    }
    return user;
}

}  // namespace

CognitoIdentityProviderClient::CognitoIdentityProviderClient(
    std::shared_ptr<CredentialsProvider> credentials, ClientConfig config)
    : ServiceClient(kService, std::move(config), std::move(credentials)) {}

// The request is moved into the function that builds the call, which then owns the password and
// the other parameters and does not depend on the caller's objects still being there when it runs.
void CognitoIdentityProviderClient::AdminInitiateAuthAsync(
    AdminInitiateAuthRequest request, OutcomeCallback<InitiateAuthResponse> callback) {
    std::string endpoint = Config().EndpointFor(kService);
    InvokeAsync<InitiateAuthResponse>(
        [endpoint, request = std::move(request)] {
            return kProtocol.Call(endpoint, "AdminInitiateAuth",
                                  {{"UserPoolId", request.userPoolId},
                                   {"ClientId", request.clientId},
                                   {"AuthFlow", request.authFlow},
                                   {"AuthParameters", request.authParameters}});
        },
        ReadInitiateAuth, std::move(callback));
}

void CognitoIdentityProviderClient::InitiateAuthAsync(
    InitiateAuthRequest request, OutcomeCallback<InitiateAuthResponse> callback) {
    std::string endpoint = Config().EndpointFor(kService);
    InvokeAsync<InitiateAuthResponse>(
        [endpoint, request = std::move(request)] {
            ServiceCall call = kProtocol.Call(endpoint, "InitiateAuth",
                                              {{"ClientId", request.clientId},
                                               {"AuthFlow", request.authFlow},
                                               {"AuthParameters", request.authParameters}});
            // Set on the call itself because the client holds a credentials provider for its other
            // calls. Without it this call would be treated like the signed ones, though a refresh
            // needs only the client id and the token.
            call.anonymous = true;
            return call;
        },
        ReadInitiateAuth, std::move(callback));
}

void CognitoIdentityProviderClient::AdminGetUserAsync(
    const std::string& userPoolId, const std::string& username,
    OutcomeCallback<AdminGetUserResponse> callback) {
    std::string endpoint = Config().EndpointFor(kService);
    // Captures copies of both strings: the parameters are references, which may be gone by the
    // time the call is built.
    InvokeAsync<AdminGetUserResponse>(
        [endpoint, userPoolId, username] {
            return kProtocol.Call(endpoint, "AdminGetUser",
                                  {{"UserPoolId", userPoolId}, {"Username", username}});
        },
        ReadUser, std::move(callback));
}

// Success carries no data, so the callback learns only whether the sign-out went through. The
// answer is still read, so that a malformed one is reported as an error and not as success.
void CognitoIdentityProviderClient::AdminUserGlobalSignOutAsync(
    const std::string& userPoolId, const std::string& username,
    OutcomeCallback<AdminUserGlobalSignOutResponse> callback) {
    std::string endpoint = Config().EndpointFor(kService);
    InvokeAsync<AdminUserGlobalSignOutResponse>(
        [endpoint, userPoolId, username] {
            return kProtocol.Call(endpoint, "AdminUserGlobalSignOut",
                                  {{"UserPoolId", userPoolId}, {"Username", username}});
        },
        [](HttpResponseData& response) {
            JsonProtocol::Read(response);  // an empty object; anything else is a fault
            return AdminUserGlobalSignOutResponse{};
        },
        std::move(callback));
}

}  // namespace CloudSdk
