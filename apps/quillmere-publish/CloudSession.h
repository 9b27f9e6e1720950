#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cloud/CognitoIdentityProviderClient.h"
#include "platform/cloud/Outcome.h"
#include "platform/cloud/RequestPump.h"
#include "platform/cloud/S3Client.h"

namespace Quillmere::Publish {

// A refusal of the tool: what failed and what to do, for the user as it stands.
class PublishError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The SDK's calls carried out for a command-line program, on the thread that makes this, with
// the SDK's request pump: every item queued is sent at once, so that several transfers keep the
// connection busy.
class CloudCalls {
  public:
    CloudCalls();

    // Passes until `done` holds; a PublishError when `limit` passes first.
    void RunUntil(const std::function<bool()>& done, std::chrono::seconds limit);
    // The bytes of request bodies the transfers in flight have sent so far.
    uint64_t UploadedBytesInFlight() const { return _pump.UploadedBytesInFlight(); }

    // Starts a call and passes until its callback has run: its result, or what it failed with
    // rethrown.
    template <class T, class Start>
    T Await(Start start, std::chrono::seconds limit = std::chrono::minutes(5)) {
        std::optional<CloudSdk::Outcome<T>> outcome;
        start([&outcome](const CloudSdk::Outcome<T>& finished) { outcome = finished; });
        RunUntil([&outcome] { return outcome.has_value(); }, limit);
        if (!outcome->IsSuccess())
            std::rethrow_exception(outcome->error);
        return *outcome->result;
    }

  private:
    CloudSdk::RequestPump _pump;
};

// The service's error code of a refusal ("AccessDenied"), empty for any other failure.
std::string ErrorCodeOf(const std::exception_ptr& error);

}  // namespace Quillmere::Publish
