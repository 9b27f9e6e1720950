#pragma once

#include <chrono>
#include <string>

#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/Credentials.h"
#include "platform/cloud/ServiceClient.h"

namespace CloudSdk {

struct GetCredentialsForIdentityResponse {
    std::string identityId;
    // Temporary: all three parts are set.
    Credentials credentials;
    // By the service's clock.
    std::chrono::system_clock::time_point expiration;
};

// The identity-pool service (Cognito Identity JSON 1.1), for the unauthenticated identities the
// app's credentials come from. Its calls go unsigned: they are how credentials are got.
//
// Its one caller is the credentials provider, asked for credentials while another call is being
// signed, so the calls are the waiting form (ServiceClient::Invoke): for a worker thread, never
// the main one. They throw a ServiceError for a refusal ("ResourceNotFoundException" for an
// identity the pool does not know), a WebException when no answer came, an
// Engine::FormatException for an answer that cannot be read.
class CognitoIdentityClient : public ServiceClient {
  public:
    explicit CognitoIdentityClient(ClientConfig config);

    // A new identity in the pool, "region:GUID".
    std::string GetId(const std::string& identityPoolId) const;
    GetCredentialsForIdentityResponse GetCredentialsForIdentity(
        const std::string& identityId) const;
};

}  // namespace CloudSdk
