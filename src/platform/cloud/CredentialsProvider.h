#pragma once

#include "platform/cloud/Credentials.h"

namespace CloudSdk {

// Hands out the credentials calls are signed with. Called on a worker thread, or on the thread
// that presigns a URL: getting fresh credentials may itself take a call to the cloud, which the
// caller waits for.
class CredentialsProvider {
  public:
    virtual ~CredentialsProvider() = default;
    virtual Credentials GetCredentials() = 0;
    // The credentials were refused: the next GetCredentials fetches new ones.
    virtual void Invalidate() {}
};

// Fixed keys, for tests and tools.
class StaticCredentialsProvider final : public CredentialsProvider {
  public:
    explicit StaticCredentialsProvider(Credentials credentials)
        : _credentials(std::move(credentials)) {}
    Credentials GetCredentials() override { return _credentials; }

  private:
    Credentials _credentials;
};

}  // namespace CloudSdk
