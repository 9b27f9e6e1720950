/*
 * Moves requests from RequestQueue to web transfers and their outcomes back to whoever waits for
 * them. A finished request goes through Complete to its waiting thread or to a worker, and what
 * workers queue in return runs in this or a later Pass, so Pass must be called repeatedly while
 * calls are open. _inFlight has no lock and belongs to the pump's thread.
 */
#include "platform/cloud/RequestPump.h"

#include <optional>

#include "platform/cloud/HttpRequest.h"
#include "platform/cloud/RequestQueue.h"
#include "platform/cloud/WorkerPool.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/net/WebRequest.h"

namespace CloudSdk {
namespace {

// A synchronous request is signalled; an asynchronous one's completion runs on a worker.
void Complete(const std::shared_ptr<HttpRequest>& request) {
    if (request->isSynchronous)
        request->SignalComplete();
    else if (request->completion)
        WorkerPool::Instance().Post([request] { request->completion(request); });
}

}  // namespace

RequestPump::RequestPump(std::string endingReason) : _endingReason(std::move(endingReason)) {
    Engine::MainThread::Claim();
}

RequestPump::~RequestPump() {
    FailOutstanding();
    RequestQueue& queue = RequestQueue::Instance();
    while (queue.DequeueCompletedCall()) {
    }
    while (queue.DequeueMainThreadOperation()) {
    }
}

void RequestPump::Pass() {
    RequestQueue& queue = RequestQueue::Instance();
    // A null pointer means the queue is empty and ends the loop.
    while (std::shared_ptr<HttpRequest> request = queue.DequeueRequest()) {
        std::shared_ptr<Engine::WebRequest> webRequest = request->ToWebRequest();
        webRequest->SendWebRequest();
        _inFlight.push_back({std::move(request), std::move(webRequest)});
    }
    std::erase_if(_inFlight, [](InFlight& sent) {
        if (!sent.webRequest->IsDone())
            return false;
        // The app's dispatcher reads the answer the same way, so the SDK meets the same answers
        // here: status 0 for a transfer that got none.
        sent.request->webRequest = sent.webRequest;
        // The answer is copied out before Dispose, and Complete comes last because another thread
        // may read the request as soon as it is signalled or posted.
        sent.request->TakeAnswerFrom(*sent.webRequest);
        sent.webRequest->Dispose();
        Complete(sent.request);
        return true;
    });
    while (std::optional<CompletedCall> call = queue.DequeueCompletedCall())
        call->resultAction();
    while (std::function<void()> operation = queue.DequeueMainThreadOperation())
        operation();
    Engine::Log::DeliverPending();
}

void RequestPump::FailOutstanding() {
    std::vector<std::shared_ptr<HttpRequest>> outstanding;
    while (std::shared_ptr<HttpRequest> request = RequestQueue::Instance().DequeueRequest())
        outstanding.push_back(std::move(request));
    for (InFlight& sent : _inFlight)
        outstanding.push_back(std::move(sent.request));
    // Cleared before the first completion, so the pump no longer holds these transfers when
    // waiting threads wake.
    _inFlight.clear();  // aborts the transfers
    for (const auto& request : outstanding) {
        // Set before Complete, since the woken thread or worker may look at the error at once.
        request->error = std::make_exception_ptr(Engine::Exception(_endingReason));
        Complete(request);
    }
}

uint64_t RequestPump::UploadedBytesInFlight() const {
    uint64_t sent = 0;
    // A transfer at 0.5 with a 1000-byte body adds 500. Finished transfers have left the list, so
    // the sum can fall between two passes.
    for (const InFlight& transfer : _inFlight)
        sent += static_cast<uint64_t>(transfer.webRequest->UploadProgress() *
                                      static_cast<double>(transfer.request->content.size()));
    return sent;
}

}  // namespace CloudSdk
