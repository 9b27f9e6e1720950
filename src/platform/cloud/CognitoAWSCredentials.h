#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/CognitoIdentityClient.h"
#include "platform/cloud/CredentialsProvider.h"
#include "platform/cloud/Logger.h"

namespace CloudSdk {

// Credentials of an unauthenticated identity of an identity pool. The identity is created once
// and remembered in the stored preferences (under IdentityIdPreferenceKey), so every run of the
// app is the same identity; its temporary credentials are kept and fetched again shortly before
// they expire.
//
// GetCredentials waits for the identity service (see CognitoIdentityClient): call it on a worker
// thread, as the SDK does while it signs; the wait ends when the worker's pool shuts down (see
// ServiceClient::Invoke). On the main thread it hands out credentials it holds and refuses to
// fetch (an Engine::InvalidOperationException). Concurrent callers share one fetch. A remembered
// identity the pool refuses (removed, or from another pool) is forgotten and a new one is made,
// once per fetch. Nothing of the credentials is logged.
class CognitoAWSCredentials final : public CredentialsProvider {
  public:
    // Fresh credentials are fetched this long before the old ones expire, or halfway through the
    // life of credentials that live less than twice as long.
    static constexpr std::chrono::minutes kRefreshMargin{5};

    CognitoAWSCredentials(std::string identityPoolId, ClientConfig config);

    Credentials GetCredentials() override;
    void Invalidate() override;

    static std::string IdentityIdPreferenceKey(const std::string& identityPoolId);

  private:
    struct Cached {
        Credentials credentials;
        // By the service's clock: ours corrected for the skew learnt.
        std::chrono::system_clock::time_point refreshAt;
    };

    std::optional<Credentials> StillValid();
    GetCredentialsForIdentityResponse Fetch();

    const std::string _identityPoolId;
    const CognitoIdentityClient _client;
    const Logger _logger = Logger::GetLogger("CognitoAWSCredentials");

    std::mutex _fetching;  // held for a whole fetch, so that concurrent callers share it
    std::mutex _mutex;     // guards _cached only; never held while waiting for the service
    std::optional<Cached> _cached;
};

}  // namespace CloudSdk
