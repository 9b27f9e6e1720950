#pragma once

#include <chrono>
#include <memory>

#include "platform/cloud/HttpRequest.h"
#include "platform/cloud/Logger.h"
#include "platform/cloud/NetworkReachabilityService.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Event.h"
#include "platform/engine/EventArgs.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

// Drains the cloud SDK's request queue on the main thread, ten times a second: it sends the HTTP
// requests the SDK prepared on its workers through the engine's web requests, runs the results
// of finished calls and the SDK's main-thread operations, reports the progress of the transfers
// in flight and keeps the SDK's view of the network current. One lives on the download
// manager's object for the whole run.
//
// The SDK sends every request through the engine's web requests; the legacy one-shot download
// kind of request is not offered, so that is the only kind sent here.
class ProgressMainThreadDispatcher : public Engine::Behaviour {
  public:
    class ProgressEventArgs : public Engine::EventArgs {
      public:
        explicit ProgressEventArgs(float progress) : _progress(progress) {}
        // 0 to 1.
        float Progress() const { return _progress; }

      private:
        float _progress;
    };

    // The transfer progress of each request in flight, once per frame, with the dispatcher as
    // sender.
    Engine::Event<Engine::Object*, const ProgressEventArgs&> Progress;

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Raises Progress when anyone listens.
    void NotifyProgress(float progress);

  private:
    // One tick: at most one new request, one finished call and one main-thread operation.
    void ProcessRequests();
    // Sends one request and completes it: the routine lives as long as its transfer.
    Engine::Routine InvokeRequest(std::shared_ptr<CloudSdk::HttpRequest> request);
    // Sets the error of a refused answer and hands the request back to the SDK.
    void Complete(const std::shared_ptr<CloudSdk::HttpRequest>& request);
    void Nr_NetworkReachabilityChanged(CloudSdk::NetworkStatus status);

    CloudSdk::Logger _logger = CloudSdk::Logger::GetLogger("ProgressMainThreadDispatcher");
    // Unscaled time in whole nanoseconds, as the engine keeps it: summing 0.1 s in floating point
    // would drift off the frames it is due on.
    std::chrono::nanoseconds _nextUpdateTime{0};
    const std::chrono::nanoseconds _updateInterval = std::chrono::milliseconds(100);
    CloudSdk::NetworkStatus _currentNetworkStatus = CloudSdk::NetworkStatus::NotReachable;
};
