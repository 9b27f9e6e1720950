#include "StandInDispatcher.h"

#include <thread>

#include "cloud/RequestQueue.h"
#include "cloud/ServiceErrors.h"
#include "cloud/WorkerPool.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/MainThread.h"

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

bool StandInDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Engine::Log::DeliverPending();
    return true;
}

void StandInDispatcher::Pass() {
    RequestQueue& queue = RequestQueue::Instance();
    while (std::shared_ptr<HttpRequest> request = queue.DequeueRequest())
        Send(std::move(request));

    std::erase_if(_inFlight, [](InFlight& sent) {
        Engine::WebRequest& webRequest = *sent.webRequest;
        if (!webRequest.IsDone())
            return false;
        HttpRequest& request = *sent.request;
        if (webRequest.Result() == Engine::WebRequestResult::ConnectionError) {
            request.error = std::make_exception_ptr(CloudSdk::WebException(
                webRequest.Error(), CloudSdk::WebException::Status::ConnectFailure));
        } else {
            CloudSdk::HttpResponseData response;
            response.statusCode = webRequest.ResponseCode();
            response.isSuccess = response.statusCode >= 200 && response.statusCode < 300;
            for (const auto& header : webRequest.ResponseHeaders())
                response.headers.push_back(header);
            response.body = webRequest.GetDownloadHandler()->Data();
            if (!response.isSuccess)
                request.error = std::make_exception_ptr(CloudSdk::HttpErrorException(response));
            request.response = std::move(response);
        }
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
    std::unique_ptr<Engine::WebRequest> webRequest = request->ToWebRequest();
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
