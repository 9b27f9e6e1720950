#include "StandInDispatcher.h"

#include "platform/cloud/RequestQueue.h"
#include "platform/cloud/WorkerPool.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "support/WaitUntil.h"

namespace CloudTests {

using CloudSdk::HttpRequest;
using CloudSdk::RequestQueue;

StandInDispatcher::StandInDispatcher() {
    Engine::MainThread::Claim();
}

StandInDispatcher::~StandInDispatcher() {
    FailOutstanding();
    // Results nobody waited for would reach a test that has ended.
    RequestQueue& queue = RequestQueue::Instance();
    while (queue.DequeueCompletedCall()) {
    }
    while (queue.DequeueMainThreadOperation()) {
    }
}

testing::AssertionResult StandInDispatcher::RunUntil(std::string_view awaited,
                                                     const std::function<bool()>& done) {
    testing::AssertionResult waited = TestSupport::WaitUntil(
        awaited, done, {.step = [this] { Pass(); }, .limit = std::chrono::seconds(60)});
    Engine::Log::DeliverPending();
    return waited;
}

void StandInDispatcher::Pass() {
    RequestQueue& queue = RequestQueue::Instance();
    while (std::shared_ptr<HttpRequest> request = queue.DequeueRequest())
        Send(std::move(request));

    std::erase_if(_inFlight, [](InFlight& sent) {
        Engine::WebRequest& webRequest = *sent.webRequest;
        if (!webRequest.IsDone())
            return false;
        // The app's dispatcher reads the answer the same way, so the SDK meets the same answers
        // here: status 0 for a transfer that got none.
        sent.request->webRequest = sent.webRequest;
        sent.request->TakeAnswerFrom(webRequest);
        webRequest.Dispose();
        Complete(sent.request);
        return true;
    });

    while (std::optional<CloudSdk::CompletedCall> call = queue.DequeueCompletedCall())
        call->resultAction();
    while (std::function<void()> operation = queue.DequeueMainThreadOperation())
        operation();
    Engine::Log::DeliverPending();
}

void StandInDispatcher::Send(std::shared_ptr<HttpRequest> request) {
    std::shared_ptr<Engine::WebRequest> webRequest = request->ToWebRequest();
    webRequest->SendWebRequest();
    _inFlight.push_back({std::move(request), std::move(webRequest)});
}

void StandInDispatcher::FailOutstanding() {
    std::vector<std::shared_ptr<HttpRequest>> outstanding;
    while (std::shared_ptr<HttpRequest> request = RequestQueue::Instance().DequeueRequest())
        outstanding.push_back(std::move(request));
    for (InFlight& sent : _inFlight)
        outstanding.push_back(std::move(sent.request));
    _inFlight.clear();  // aborts the transfers
    for (const auto& request : outstanding) {
        // Not a network failure: the SDK must not try it again with nobody left to send it.
        request->error = std::make_exception_ptr(Engine::Exception("The test ended first."));
        Complete(request);
    }
}

void StandInDispatcher::Complete(const std::shared_ptr<HttpRequest>& request) {
    if (request->isSynchronous) {
        request->SignalComplete();
    } else if (request->completion) {
        CloudSdk::WorkerPool::Instance().Post([request] { request->completion(request); });
    }
}

}  // namespace CloudTests
