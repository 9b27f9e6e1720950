#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {
class WebRequest;
}

namespace CloudSdk {

class HttpRequest;

// Carries the SDK's calls out where the app's dispatcher does not run (a command-line program, the
// SDK's own tests): the thread that makes it becomes the SDK's main thread, and each Pass() does
// there what the dispatcher does, at once and for every item queued.
class RequestPump {
  public:
    // `endingReason`: what requests still queued or in flight fail with when the pump goes.
    explicit RequestPump(std::string endingReason);
    // Requests still queued or in flight end with an error, so no worker waits for them; results
    // still queued are dropped, since nobody is left to take them.
    ~RequestPump();
    RequestPump(const RequestPump&) = delete;
    RequestPump& operator=(const RequestPump&) = delete;

    // Sends what is queued, completes what has finished, runs the finished calls' results and the
    // main-thread operations, and hands worker threads' log lines on.
    void Pass();
    // Ends every request queued or in flight with the ending reason (not a network failure: the
    // SDK must not try it again with nobody left to send it).
    void FailOutstanding();
    // The bytes of request bodies the transfers in flight have sent so far.
    uint64_t UploadedBytesInFlight() const;

  private:
    struct InFlight {
        std::shared_ptr<HttpRequest> request;
        std::shared_ptr<Engine::WebRequest> webRequest;
    };

    std::string _endingReason;
    std::vector<InFlight> _inFlight;
};

}  // namespace CloudSdk
