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
#include "platform/cloud/HttpRequest.h"
#include "platform/cloud/Outcome.h"
#include "platform/cloud/S3Client.h"

namespace Quillmere::Publish {

// A refusal of the tool: what failed and what to do, for the user as it stands.
class PublishError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The SDK's calls carried out for a command-line program: the thread that makes this is the
// SDK's main thread, and Pass() does there what the app's dispatcher does a few times a second,
// at once and for every item queued, so that several transfers keep the connection busy.
class RequestPump {
  public:
    RequestPump();
    // Requests still queued or in flight end with an error, so no worker waits for them.
    ~RequestPump();
    RequestPump(const RequestPump&) = delete;
    RequestPump& operator=(const RequestPump&) = delete;

    // Sends what is queued, completes what has finished and runs the finished calls' callbacks.
    void Pass();
    // Passes until `done` holds; a PublishError when `limit` passes first.
    void RunUntil(const std::function<bool()>& done, std::chrono::seconds limit);
    // The bytes of request bodies the transfers in flight have sent so far.
    uint64_t UploadedBytesInFlight() const;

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
    struct InFlight {
        std::shared_ptr<CloudSdk::HttpRequest> request;
        std::shared_ptr<Engine::WebRequest> webRequest;
    };
    void FailOutstanding();

    std::vector<InFlight> _inFlight;
};

// The service's error code of a refusal ("AccessDenied"), empty for any other failure.
std::string ErrorCodeOf(const std::exception_ptr& error);

}  // namespace Quillmere::Publish
