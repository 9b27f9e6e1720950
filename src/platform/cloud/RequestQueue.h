#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/cloud/HttpRequest.h"

namespace CloudSdk {

// A finished call whose result the app receives on the main thread.
struct CompletedCall {
    std::string requestDescription;      // the call's request, for log lines
    std::function<void()> resultAction;  // hands the result to the caller's callback
};

// Where the SDK's worker threads leave work for the main thread: HTTP requests to send,
// finished calls whose callbacks must run there, and plain operations. A dispatcher component
// drains it; every queue is first in, first out and safe to use from any thread.
class RequestQueue {
  public:
    static RequestQueue& Instance();

    void EnqueueRequest(std::shared_ptr<HttpRequest> request);
    std::shared_ptr<HttpRequest> DequeueRequest();
    void EnqueueCompletedCall(CompletedCall call);
    std::optional<CompletedCall> DequeueCompletedCall();
    void EnqueueMainThreadOperation(std::function<void()> operation);
    std::function<void()> DequeueMainThreadOperation();

    size_t PendingRequestCount() const;

  private:
    mutable std::mutex _mutex;
    std::deque<std::shared_ptr<HttpRequest>> _requests;
    std::deque<CompletedCall> _completedCalls;
    std::deque<std::function<void()>> _operations;
};

}  // namespace CloudSdk
