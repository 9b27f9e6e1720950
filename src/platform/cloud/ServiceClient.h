#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/CredentialsProvider.h"
#include "platform/cloud/HttpRequest.h"
#include "platform/cloud/HttpRequestToSign.h"
#include "platform/cloud/Outcome.h"
#include "platform/cloud/RequestQueue.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/cloud/SigV4Signer.h"

namespace CloudSdk {

// One call as a client lays it out: where it goes and what it carries, before signing.
struct ServiceCall {
    std::string operationName;  // "ListObjectsV2", for log lines
    std::string endpoint;       // scheme://host[:port], no path
    HttpRequestToSign request;  // raw path and query; Host is added from the endpoint
    std::vector<uint8_t> body;  // request.body points here once the call is sent
    // Sent unsigned even by a client with credentials: a call the service takes from anyone,
    // such as a sign-in with a refresh token, needs none fetched first.
    bool anonymous = false;
    // Given the answer's body piece by piece on the network thread (HttpRequest::bodyConsumer).
    std::function<void(std::span<const uint8_t>)> bodyConsumer;
};

// The way every call of every client travels: prepared, signed and read on a worker thread, sent
// by the main thread's dispatcher through the request queue, tried again with exponential
// back-off when the failure may pass (no connection, throttling, 5xx; at most maxErrorRetry
// more times), signed again with the server's clock when refused as too skewed, and handed to
// the caller's callback on the main thread.
class ServiceClient {
  public:
    ServiceClient(std::string service, ClientConfig config,
                  std::shared_ptr<CredentialsProvider> credentials);
    virtual ~ServiceClient() = default;

    const ClientConfig& Config() const { return _core->config; }
    const std::string& Service() const { return _core->service; }

    // The server's clock minus ours, as learnt from a refusal for skew; shared by all clients.
    static std::chrono::seconds ClockSkew();
    static void SetClockSkew(std::chrono::seconds skew);

  protected:
    // `prepare` and `parse` run on a worker thread; `callback` on the main thread.
    template <class T>
    void InvokeAsync(std::function<ServiceCall()> prepare,
                     std::function<T(HttpResponseData&)> parse, OutcomeCallback<T> callback) {
        auto call = std::make_shared<CallState>();
        call->prepare = std::move(prepare);
        // The outcome is built here and only lent to the callback, so the main thread neither
        // moves nor frees a result that may hold a whole model (the dispatcher lets the action
        // go on a worker).
        call->succeed = [parse = std::move(parse), callback](HttpResponseData& response) {
            auto outcome = std::make_shared<const Outcome<T>>(Outcome<T>::Success(parse(response)));
            return std::function<void()>([callback, outcome] { callback(*outcome); });
        };
        call->fail = [callback](std::exception_ptr error) {
            return std::function<void()>(
                [callback, error] { callback(Outcome<T>::Failure(error)); });
        };
        Start(_core, std::move(call));
    }

    // The same call for a worker thread that cannot go on without the result, such as a
    // credentials provider asked while another call is signed. The request goes through the queue
    // as a synchronous one and this thread waits for it and for any retry, so finishing it takes
    // no other worker (they may all be waiting in the same place). What InvokeAsync would hand
    // the callback as an error is thrown; on the main thread, which sends the requests and so
    // could never see this one answered, it is an Engine::InvalidOperationException. On a worker
    // whose pool shuts down the wait ends with a WebException (RequestCanceled).
    template <class T>
    T Invoke(const std::function<ServiceCall()>& prepare,
             const std::function<T(HttpResponseData&)>& parse) const {
        HttpResponseData response = Exchange(*_core, prepare);
        return parse(response);
    }

    // The URL of the call with its signature in the query, valid for `expiresIn` (see
    // SigV4Signer::Presign). Signed on the calling thread, which waits for the credentials.
    std::string PresignedUrl(ServiceCall call, std::chrono::seconds expiresIn) const;

  private:
    struct CallState {
        std::function<ServiceCall()> prepare;
        std::function<std::function<void()>(HttpResponseData&)> succeed;
        std::function<std::function<void()>(std::exception_ptr)> fail;
        std::string description;
        int attempt = 0;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    };

    // What calls in flight need; shared with them, so a client may go while they finish.
    struct Core {
        std::string service;
        ClientConfig config;
        std::shared_ptr<CredentialsProvider> credentials;  // null: calls go unsigned
        SigV4Signer signer;
    };
    using CorePtr = std::shared_ptr<const Core>;
    using CallPtr = std::shared_ptr<CallState>;

    static void Start(CorePtr core, CallPtr call);
    static void Send(const CorePtr& core, const CallPtr& call);
    static void Received(const CorePtr& core, const CallPtr& call,
                         const std::shared_ptr<HttpRequest>& sent);
    // The one metrics line of a call, in both the callback and the waiting form.
    static void LogMetrics(const std::string& description, bool succeeded, int tries,
                           std::chrono::steady_clock::time_point started);
    static void Finish(const CallPtr& call, std::function<void()> resultAction, bool succeeded);
    // Whether the failure was handled by trying again.
    static bool Retry(const CorePtr& core, const CallPtr& call, const std::exception_ptr& error,
                      const HttpResponseData* response);
    static HttpResponseData Exchange(const Core& core, const std::function<ServiceCall()>& prepare);

    // The steps both forms share: the signed request for a prepared call; what stopped a sent
    // request (null when it succeeded); and how long to wait before the next attempt, if the
    // failure may pass or the clock was found skewed.
    static std::shared_ptr<HttpRequest> BuildRequest(const Core& core, ServiceCall prepared);
    static std::exception_ptr FailureOf(const HttpRequest& sent);
    static std::optional<std::chrono::milliseconds> RetryDelay(const Core& core, int attempt,
                                                               const std::exception_ptr& error,
                                                               const HttpResponseData* response);

    CorePtr _core;
};

// The service's error in a refused answer: a JSON body ({"__type", "message"}), an XML body
// (<Error><Code>/<Message>), or for an answer without a body (HEAD) its status alone.
ServiceError ReadServiceError(const HttpResponseData& response);

}  // namespace CloudSdk
