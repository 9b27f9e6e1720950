#include "core/ProgressMainThreadDispatcher.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "platform/cloud/RequestQueue.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/cloud/WorkerPool.h"
#include "platform/engine/Time.h"
#include "platform/net/WebRequest.h"

namespace {

using CloudSdk::HttpRequest;
using CloudSdk::NetworkReachabilityService;
using CloudSdk::NetworkStatus;

// The frame's unscaled time, back in the engine's whole nanoseconds.
std::chrono::nanoseconds UnscaledNow() {
    return std::chrono::nanoseconds(std::llround(Engine::Time::UnscaledTime() * 1e9));
}

// Runs code the SDK handed over. What it throws is logged and goes no further: one failing
// callback must not stop the queue or a worker thread.
template <class Work>
void RunLogged(const CloudSdk::Logger& logger, Work&& work, const std::string& message) {
    try {
        work();
    } catch (const std::exception& error) {
        logger.Error(error, message);
    } catch (...) {
        logger.Error(message);
    }
}

// Whatever ends the routine (the transfer finished, a failure, or the owner destroyed with the
// routine mid-transfer), the engine web request lets go of its transfer and its buffer. The
// request record may keep it afterwards: its result and error stay readable.
struct WebRequestRelease {
    std::shared_ptr<Engine::WebRequest> webRequest;
    ~WebRequestRelease() { webRequest->Dispose(); }
};
}  // namespace

void ProgressMainThreadDispatcher::Awake() {
    _nextUpdateTime = UnscaledNow() + _updateInterval;
}

void ProgressMainThreadDispatcher::Update() {
    // Due times move on from the last due time, not from now: after a stall the ticks that were
    // missed follow one per frame until the schedule has caught up.
    if (UnscaledNow() >= _nextUpdateTime) {
        ProcessRequests();
        _nextUpdateTime += _updateInterval;
    }
}

void ProgressMainThreadDispatcher::OnDestroy() {
    NetworkReachabilityService::Instance().NetworkReachabilityChanged() -=
        Engine::Bind(this, &ProgressMainThreadDispatcher::Nr_NetworkReachabilityChanged);
}

void ProgressMainThreadDispatcher::NotifyProgress(float progress) {
    if (Progress.HasHandlers())
        Progress.Raise(this, ProgressEventArgs(progress));
}

void ProgressMainThreadDispatcher::ProcessRequests() {
    CloudSdk::RequestQueue& queue = CloudSdk::RequestQueue::Instance();
    if (std::shared_ptr<HttpRequest> request = queue.DequeueRequest())
        StartCoroutine(InvokeRequest(std::move(request)));

    if (std::optional<CloudSdk::CompletedCall> call = queue.DequeueCompletedCall();
        call && call->resultAction) {
        RunLogged(_logger, call->resultAction,
                  "An unhandled exception was thrown from the callback method " +
                      call->requestDescription + ".");
        // The result may hold a whole model, and handing hundreds of megabytes back to the system
        // takes tens of milliseconds: that happens on a worker, not in the frame.
        CloudSdk::WorkerPool::Instance().Post([result = std::move(call->resultAction)] {});
    }

    if (std::function<void()> operation = queue.DequeueMainThreadOperation())
        RunLogged(_logger, operation, "An unhandled exception was thrown from the callback method");

    NetworkReachabilityService& reachability = NetworkReachabilityService::Instance();
    NetworkStatus status = reachability.Status();
    if (status != _currentNetworkStatus) {
        _currentNetworkStatus = status;
        // Removing first keeps the dispatcher subscribed exactly once, however often it changes.
        auto handler =
            Engine::Bind(this, &ProgressMainThreadDispatcher::Nr_NetworkReachabilityChanged);
        reachability.NetworkReachabilityChanged() -= handler;
        reachability.NetworkReachabilityChanged() += handler;
    }
}

Engine::Routine ProgressMainThreadDispatcher::InvokeRequest(std::shared_ptr<HttpRequest> request) {
    if (NetworkReachabilityService::Instance().Status() == NetworkStatus::NotReachable) {
        request->error = std::make_exception_ptr(CloudSdk::WebException(
            "Network Unavailable", CloudSdk::WebException::Status::ConnectFailure));
    } else {
        try {
            WebRequestRelease release{request->ToWebRequest()};
            Engine::WebRequest& webRequest = *release.webRequest;
            bool uploadCompleted = false;
            std::shared_ptr<Engine::AsyncOperation> operation = webRequest.SendWebRequest();

            while (!operation->IsDone()) {
                const float progress = operation->Progress();
                NotifyProgress(progress);
                if (!uploadCompleted) {
                    if (request->uploadProgress)
                        request->uploadProgress(progress);
                    uploadCompleted = progress == 1.0f;
                }
                co_await Engine::NextFrame();
            }
            request->webRequest = release.webRequest;
            request->TakeAnswerFrom(webRequest);
        } catch (...) {
            // A request the engine refuses (a malformed header, say) or a failing progress
            // listener still completes, with that error, so that nobody waits for it in vain.
            request->error = std::current_exception();
        }
    }
    Complete(request);
}

void ProgressMainThreadDispatcher::Complete(const std::shared_ptr<HttpRequest>& request) {
    if (request->isSynchronous) {
        request->SignalComplete();
        return;
    }
    if (!request->completion)
        return;
    CloudSdk::WorkerPool::Instance().Post([request, logger = _logger] {
        RunLogged(
            logger, [&request] { request->completion(request); },
            "An unhandled exception was thrown from the callback method executed from the request "
            "routine.");
    });
}

void ProgressMainThreadDispatcher::Nr_NetworkReachabilityChanged(NetworkStatus status) {
    _currentNetworkStatus = status;
}
