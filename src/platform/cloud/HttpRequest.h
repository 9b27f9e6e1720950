#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/HttpResponseData.h"

namespace Engine {
class WebRequest;
}

namespace CloudSdk {

// One HTTP request the SDK has prepared and signed on a worker thread and leaves for the main
// thread to send through the engine's web requests. Whoever sends it fills in the response (or
// the error; see TakeAnswerFrom) and then completes it once.
class HttpRequest {
  public:
    std::string uri;  // absolute
    std::string method = "GET";
    std::vector<uint8_t> content;  // empty for a request without a body
    std::vector<std::pair<std::string, std::string>> headers;
    // A thread is blocked waiting for this request (see Wait); otherwise `completion` is called.
    bool isSynchronous = false;
    // Called once, on a worker thread, when an asynchronous request is complete.
    std::function<void(const std::shared_ptr<HttpRequest>&)> completion;
    // Receives the body piece by piece as it arrives, on the network thread (see
    // Engine::WebRequest::SetDownloadObserver); the response still holds the whole body.
    std::function<void(std::span<const uint8_t>)> bodyConsumer;
    // Receives the upload progress, 0 to 1.
    std::function<void(float)> uploadProgress;

    // Written by the sender.
    std::exception_ptr error;
    std::shared_ptr<Engine::WebRequest> webRequest;
    std::optional<HttpResponseData> response;

    // The engine web request that sends this one: its method, URI, headers and body, the body
    // consumer as its download observer. It never follows a redirect: the signature, a session
    // token or a password in the body are for the endpoint the call was made for alone, so a
    // redirect answer is the response, for the SDK to refuse.
    std::unique_ptr<Engine::WebRequest> ToWebRequest() const;

    // Fills in the response from the finished engine web request that carried this request: a
    // transfer that got no complete answer (refused, cut short) is status 0, which the SDK reads
    // as a failure of the network; any answer but a 2xx one is also the error. The body is moved
    // out of the web request, so that a model's bytes are held once.
    void TakeAnswerFrom(Engine::WebRequest& finished);

    // "GET https://host/path", for log lines (no headers: they carry credentials).
    std::string Description() const { return method + " " + uri; }

    // For a synchronous request: the sender signals, the waiting thread takes over.
    void SignalComplete() {
        {
            std::lock_guard lock(_mutex);
            _complete = true;
        }
        _completed.notify_all();
    }
    // Waits until the request is complete (true), or until `stop` is requested first (false):
    // the waiting worker's pool is shutting down and the answer may never come.
    bool Wait(const std::stop_token& stop = {}) {
        std::unique_lock lock(_mutex);
        return _completed.wait(lock, stop, [this] { return _complete; });
    }

  private:
    std::mutex _mutex;
    std::condition_variable_any _completed;
    bool _complete = false;
};

}  // namespace CloudSdk
