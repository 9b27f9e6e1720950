/*
 * Hands out the temporary credentials of an identity pool from a copy held in memory, and fetches
 * new ones once that copy is past its refresh time. A call looks at the copy first, then queues on
 * the fetch lock, looks again and only then asks the service. The fetch lock is taken before the
 * cache lock, and the cache lock is held just long enough to read, store or clear the copy. The
 * identity's id lives in the preferences and so outlasts both the copy and the run.
 */
#include "platform/cloud/CognitoAWSCredentials.h"

#include <algorithm>

#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/storage/Preferences.h"

namespace CloudSdk {
namespace {

// What the pool answers for an identity it does not know or no longer lets in.
bool RefusesIdentity(const ServiceError& error) {
    return error.ErrorCode() == "ResourceNotFoundException" ||
           error.ErrorCode() == "NotAuthorizedException";
}

// Expiry times are stamped by the service, so they are compared with its clock. On a device ten
// minutes slow, the uncorrected time would keep credentials in use five minutes past their end
// despite a five-minute margin.
std::chrono::system_clock::time_point ServiceNow() {
    return std::chrono::system_clock::now() + ServiceClient::ClockSkew();
}

}  // namespace

CognitoAWSCredentials::CognitoAWSCredentials(std::string identityPoolId, ClientConfig config)
    : _identityPoolId(std::move(identityPoolId)), _client(std::move(config)) {}

std::string CognitoAWSCredentials::IdentityIdPreferenceKey(const std::string& identityPoolId) {
    return "CognitoIdentityId:" + identityPoolId;
}

// Returns a copy made under the lock, so a concurrent Invalidate cannot take the credentials away
// from a caller already using them.
std::optional<Credentials> CognitoAWSCredentials::StillValid() {
    std::lock_guard lock(_mutex);
    if (_cached && ServiceNow() < _cached->refreshAt)
        return _cached->credentials;
    return std::nullopt;
}

Credentials CognitoAWSCredentials::GetCredentials() {
    // Looked up without the fetch lock: callers that find valid credentials do not wait behind a
    // fetch, and the main thread is served too.
    if (std::optional<Credentials> cached = StillValid())
        return *cached;
    // Checked before the fetch lock: a worker holding it waits for the main thread.
    if (Engine::MainThread::IsCurrent())
        throw Engine::InvalidOperationException(
            "Credentials of an identity pool are fetched on a worker thread only.");
    std::lock_guard fetching(_fetching);
    if (std::optional<Credentials> cached = StillValid())
        return *cached;  // fetched meanwhile

    // Should this throw, the held copy stays as it was and the fetch lock is released, so the next
    // caller in the queue makes its own attempt.
    GetCredentialsForIdentityResponse fetched = Fetch();
    auto now = ServiceNow();
    // Credentials living 60 minutes give min(5, 30), a refresh after 55; those living 4 minutes
    // give min(5, 2), a refresh after 2. With ones already expired the half is negative, yet
    // refreshAt still lies in the past, so the next call fetches again.
    auto margin = std::min<std::chrono::system_clock::duration>(kRefreshMargin,
                                                                (fetched.expiration - now) / 2);
    if (Engine::Application::IsDevelopmentBuild())
        _logger.Info("Credentials of identity pool " + _identityPoolId + " fetched; valid for " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::seconds>(fetched.expiration - now)
                             .count()) +
                     " s.");
    std::lock_guard lock(_mutex);
    _cached = Cached{fetched.credentials, fetched.expiration - margin};
    return fetched.credentials;
}

// Clears only the copy in memory and does not wait for a running fetch. The remembered identity
// stays, so the next fetch asks for credentials of the same one.
void CognitoAWSCredentials::Invalidate() {
    std::lock_guard lock(_mutex);
    _cached.reset();
}

GetCredentialsForIdentityResponse CognitoAWSCredentials::Fetch() {
    const std::string key = IdentityIdPreferenceKey(_identityPoolId);
    if (std::string remembered = Engine::Preferences::GetString(key); !remembered.empty()) {
        try {
            return _client.GetCredentialsForIdentity(remembered);
        } catch (const ServiceError& error) {
            // Another error says nothing against the identity. Forgetting it here would give the
            // app a new identity after a passing fault.
            if (!RefusesIdentity(error))
                throw;
            _logger.Info("The remembered identity was refused (" + error.ErrorCode() +
                         "); a new one is made.");
            // Deleted before the new id is asked for: if GetId fails, the next fetch does not
            // begin with the refused id again.
            Engine::Preferences::DeleteKey(key);
        }
    }
    // Remembered before its credentials are asked for: should that fail, the next run asks
    // again for the same identity.
    std::string identityId = _client.GetId(_identityPoolId);
    Engine::Preferences::SetString(key, identityId);
    // Outside the try block, so a refusal of the new identity goes to the caller instead of
    // starting another round.
    return _client.GetCredentialsForIdentity(identityId);
}

}  // namespace CloudSdk
