#include "CloudSession.h"

#include <thread>

#include "platform/cloud/RequestQueue.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/cloud/WorkerPool.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/net/WebRequest.h"

namespace Quillmere::Publish {
namespace {

using CloudSdk::HttpRequest;
using CloudSdk::RequestQueue;

void Complete(const std::shared_ptr<HttpRequest>& request) {
    if (request->isSynchronous)
        request->SignalComplete();
    else if (request->completion)
        CloudSdk::WorkerPool::Instance().Post([request] { request->completion(request); });
}

}  // namespace

RequestPump::RequestPump() {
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
    while (std::shared_ptr<HttpRequest> request = queue.DequeueRequest()) {
        std::shared_ptr<Engine::WebRequest> webRequest = request->ToWebRequest();
        webRequest->SendWebRequest();
        _inFlight.push_back({std::move(request), std::move(webRequest)});
    }
    std::erase_if(_inFlight, [](InFlight& sent) {
        if (!sent.webRequest->IsDone())
            return false;
        sent.request->webRequest = sent.webRequest;
        sent.request->TakeAnswerFrom(*sent.webRequest);
        sent.webRequest->Dispose();
        Complete(sent.request);
        return true;
    });
    while (std::optional<CloudSdk::CompletedCall> call = queue.DequeueCompletedCall())
        call->resultAction();
    while (std::function<void()> operation = queue.DequeueMainThreadOperation())
        operation();
    Engine::Log::DeliverPending();
}

void RequestPump::RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw PublishError("the cloud did not answer in time; try again later");
        Pass();
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

uint64_t RequestPump::UploadedBytesInFlight() const {
    uint64_t sent = 0;
    for (const InFlight& transfer : _inFlight)
        sent += static_cast<uint64_t>(transfer.webRequest->UploadProgress() *
                                      static_cast<double>(transfer.request->content.size()));
    return sent;
}

void RequestPump::FailOutstanding() {
    std::vector<std::shared_ptr<HttpRequest>> outstanding;
    while (std::shared_ptr<HttpRequest> request = RequestQueue::Instance().DequeueRequest())
        outstanding.push_back(std::move(request));
    for (InFlight& sent : _inFlight)
        outstanding.push_back(std::move(sent.request));
    _inFlight.clear();  // aborts the transfers
    for (const auto& request : outstanding) {
        // Not a failure of the network: nothing may try it again with nobody left to send it.
        request->error = std::make_exception_ptr(Engine::Exception("The program is ending."));
        Complete(request);
    }
}

std::string ErrorCodeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudSdk::ServiceError& refusal) {
        return refusal.ErrorCode();
    } catch (...) {
        return {};
    }
}

}  // namespace Quillmere::Publish
