/*
 * Asks the identity service for an identity id and for the temporary credentials of such an id.
 * Each method hands Invoke two functions, one that builds the call and one that turns the answer
 * into a typed result, and returns that result directly. An answer of the wrong shape ends in an
 * exception, so callers do not see a half-filled response.
 */
#include "platform/cloud/CognitoIdentityClient.h"

#include <cmath>

#include "platform/cloud/internal/JsonProtocol.h"
#include "platform/engine/Errors.h"

namespace CloudSdk {
namespace {

const JsonProtocol kProtocol("AWSCognitoIdentityService", "1.1");
constexpr const char* kService = "cognito-identity";

// Seconds since 1970 as a JSON number, which the service may write in exponent form
// (1.659377625E9); read to the millisecond.
std::chrono::system_clock::time_point TimeOf(const nlohmann::json& credentials) {
    auto expiration = credentials.find("Expiration");
    if (expiration == credentials.end() || !expiration->is_number())
        throw Engine::FormatException("The answer has no numeric \"Expiration\".");
    double seconds = expiration->get<double>();
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
        throw Engine::FormatException("The answer's \"Expiration\" is out of range.");
    // Rounded, not cut, because a decimal fraction is seldom exact in a double and cutting could
    // lose a millisecond. 1.659377625E9 becomes 1659377625000 ms.
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(std::llround(seconds * 1000.0)));
}

}  // namespace

// The null stands for the credentials provider. Signing here would need the very credentials these
// calls are made to get.
CognitoIdentityClient::CognitoIdentityClient(ClientConfig config)
    : ServiceClient(kService, std::move(config), nullptr) {}

std::string CognitoIdentityClient::GetId(const std::string& identityPoolId) const {
    std::string endpoint = Config().EndpointFor(kService);
    return Invoke<std::string>(
        [endpoint, identityPoolId] {
            return kProtocol.Call(endpoint, "GetId", {{"IdentityPoolId", identityPoolId}});
        },
        [](HttpResponseData& response) {
            return JsonProtocol::Text(JsonProtocol::Read(response), "IdentityId");
        });
}

GetCredentialsForIdentityResponse CognitoIdentityClient::GetCredentialsForIdentity(
    const std::string& identityId) const {
    std::string endpoint = Config().EndpointFor(kService);
    return Invoke<GetCredentialsForIdentityResponse>(
        [endpoint, identityId] {
            return kProtocol.Call(endpoint, "GetCredentialsForIdentity",
                                  {{"IdentityId", identityId}});
        },
        [](HttpResponseData& response) {
            nlohmann::json answer = JsonProtocol::Read(response);
            auto credentials = answer.find("Credentials");
            // Tested before the iterator is dereferenced below; a "Credentials" that is null is
            // refused like a missing one.
            if (credentials == answer.end() || !credentials->is_object())
                throw Engine::FormatException("The answer has no \"Credentials\".");
            // The service calls the secret "SecretKey", unlike the field it fills. If reading one
            // part throws, the whole answer is dropped.
            return GetCredentialsForIdentityResponse{
                .identityId = JsonProtocol::Text(answer, "IdentityId"),
                .credentials = {.accessKeyId = JsonProtocol::Text(*credentials, "AccessKeyId"),
                                .secretAccessKey = JsonProtocol::Text(*credentials, "SecretKey"),
                                .sessionToken = JsonProtocol::Text(*credentials, "SessionToken")},
                .expiration = TimeOf(*credentials),
            };
        });
}

}  // namespace CloudSdk
