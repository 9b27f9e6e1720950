/*
 * Carries a service call from a worker thread through building, signing and queueing to a parsed
 * result or a classified error. The callback form runs as a chain, Start, Send, Received and then
 * either Retry, which leads back to Send, or Finish; the waiting form does the same steps in one
 * loop inside Exchange. Both build through BuildRequest, judge the answer with FailureOf and ask
 * RetryDelay about another attempt, so their retry rules are the same. Each attempt calls prepare
 * again and is signed with the time of that moment. The clock offset is one value for the whole
 * process: a refusal seen by one client changes how the others sign.
 */
#include "platform/cloud/ServiceClient.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>

#include "platform/cloud/Logger.h"
#include "platform/cloud/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SystemClockRange.h"
#include "platform/net/HttpDate.h"
#include "platform/net/WebRequest.h"

namespace CloudSdk {
namespace {

// Whole seconds added to the system clock whenever a request is signed. Atomic because RetryDelay
// may store it on one thread while another is signing; it stays zero until a skew refusal or
// SetClockSkew changes it.
std::atomic<int64_t> g_clockSkewSeconds{0};

// These codes make an error retryable whatever its HTTP status: a 400 with "ThrottlingException"
// is tried again, a 400 with an unlisted code is not. The match is exact, so codes must already be
// trimmed by CodeFromType.
const std::set<std::string> kThrottlingCodes = {
    "Throttling",
    "ThrottlingException",
    "ThrottledException",
    "RequestLimitExceeded",
    "ProvisionedThroughputExceededException",
    "SlowDown",
    "TooManyRequestsException",
    "RequestThrottled",
    "RequestThrottledException",
};
// A wrong key can produce some of these codes as well, "SignatureDoesNotMatch" for one, so a code
// from this list is only a hint: RetryDelay also needs the server's Date to differ enough from the
// local clock.
const std::set<std::string> kSkewCodes = {
    "RequestTimeTooSkewed",  "RequestExpired", "InvalidSignatureException",
    "SignatureDoesNotMatch", "AuthFailure",    "RequestInTheFuture",
};
// A refusal counts as skew only when the server's clock is this far from ours.
constexpr std::chrono::minutes kSkewThreshold{4};

std::string HostOf(const std::string& endpoint) {
    auto start = endpoint.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    // Without a '/' after the host, find gives npos; the count is then far too large and substr
    // stops at the end of the string.
    return endpoint.substr(start, endpoint.find('/', start) - start);
}

// Cuts the namespace first and the suffix second, so "ns#SlowDown:rest" becomes "SlowDown". A text
// with neither mark, or an empty one, comes back unchanged.
std::string CodeFromType(std::string type) {
    // "com.amazonaws.dynamodb.v20120810#ResourceNotFoundException" or "Code:http://..."
    if (auto hash = type.rfind('#'); hash != std::string::npos)
        type = type.substr(hash + 1);
    if (auto colon = type.find(':'); colon != std::string::npos)
        type = type.substr(0, colon);
    return type;
}

// Stands in for the code when neither header nor body names one, so a ServiceError has something
// to be told apart by; 503 becomes "Http503".
std::string StatusCode(long status) {
    switch (status) {
        case 400:
            return "BadRequest";
        case 403:
            return "Forbidden";
        case 404:
            return "NotFound";
        default:
            return "Http" + std::to_string(status);
    }
}

// 429 is the one 4xx status that may pass by itself; other 4xx answers are retried only for a
// throttling code or a corrected clock.
bool IsRetryableStatus(long status) {
    return status >= 500 || status == 429;
}

bool IsRedirect(long status) {
    return status >= 300 && status < 400;
}

// S3 says where a bucket of another region lives in its error (<Endpoint>) and a header; other
// services and plain servers in the Location header.
RedirectError ReadRedirect(const HttpResponseData& response) {
    // Gives the code and message; a body that names neither yields the status text for both, which
    // the comparison below relies on.
    const ServiceError refusal = ReadServiceError(response);
    std::string location = response.Header("Location");
    if (location.empty()) {
        pugi::xml_document document;
        // A body that is not XML, or has no such element, leaves the location empty: pugixml
        // answers a missing node with an empty string.
        if (document.load_buffer(response.body.data(), response.body.size()))
            location = document.select_node("//Error/Endpoint").node().child_value();
    }
    const std::string region = response.Header("x-amz-bucket-region");
    // A refusal without a body of its own is named by its status alone; say what it was.
    std::string message = refusal.Message() == refusal.ErrorCode()
                              ? "The service redirected the call."
                              : refusal.Message();
    message += " (HTTP " + std::to_string(response.statusCode) + " redirect";
    message += location.empty() ? ", without a location" : " to " + location;
    if (!region.empty())
        message += ", the bucket's region " + region;
    message += "; not followed)";
    // The location is moved only here, after the message has been put together from it.
    return RedirectError(refusal.ErrorCode(), message, response.statusCode, std::move(location),
                         region);
}

// The web request may be absent, for example when none was attached, so its error text is added
// only if there is one.
std::string NoAnswerMessage(const HttpRequest& sent) {
    std::string message = sent.Description() + " got no answer";
    if (sent.webRequest && !sent.webRequest->Error().empty())
        message += ": " + sent.webRequest->Error();
    return message + ".";
}

// Sleeps for `delay`, less when `stop` is requested meanwhile.
void Pause(std::chrono::milliseconds delay, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Nobody notifies this condition variable: only the stop token or the timeout ends the wait.
    // The predicate is constantly false, so a spurious wake-up goes back to sleep for the time
    // that remains, and a stop requested beforehand returns at once.
    woken.wait_for(lock, stop, delay, [] { return false; });
}

}  // namespace

// Sources are asked in order of precedence: the error-type header, then the body, then the status.
// The first character that is not white space decides between JSON and XML, without relying on the
// content type.
ServiceError ReadServiceError(const HttpResponseData& response) {
    std::string code = CodeFromType(response.Header("x-amzn-ErrorType"));
    std::string message;
    const std::string body(response.body.begin(), response.body.end());
    size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && body[first] == '{') {
        // With exceptions switched off a malformed body gives a discarded value, which is not an
        // object, so the answer falls through to its status instead of raising a parse error.
        auto json = nlohmann::json::parse(body, nullptr, false);
        if (json.is_object()) {
            for (const char* key : {"__type", "code", "Code"}) {
                // The empty check makes the first code found win, so a header code is never
                // replaced by one from the body.
                if (json.contains(key) && json[key].is_string() && code.empty())
                    code = CodeFromType(json[key].get<std::string>());
            }
            for (const char* key : {"message", "Message"}) {
                if (json.contains(key) && json[key].is_string())
                    message = json[key].get<std::string>();
            }
        }
    } else if (first != std::string::npos && body[first] == '<') {
        pugi::xml_document document;
        if (document.load_buffer(body.data(), body.size())) {
            // Searched at any depth, because some services put the error inside an outer element.
            pugi::xpath_node error = document.select_node("//Error");
            if (error) {
                if (code.empty())
                    code = error.node().child_value("Code");
                message = error.node().child_value("Message");
            }
        }
    }
    if (code.empty())
        code = StatusCode(response.statusCode);
    // Must follow the code's own fallback, so that the message is never empty. ReadRedirect takes
    // equal code and message as the sign that the service sent no text.
    if (message.empty())
        message = code;
    bool retryable = IsRetryableStatus(response.statusCode) || kThrottlingCodes.contains(code);
    return ServiceError(code, message, response.statusCode, retryable);
}

// The configuration is copied into the core, not moved, because the signer beside it still reads
// the region from it. The core is const from then on, which lets calls on several threads read it
// without a lock.
ServiceClient::ServiceClient(std::string service, ClientConfig config,
                             std::shared_ptr<CredentialsProvider> credentials)
    : _core(std::make_shared<const Core>(
          Core{service, config, std::move(credentials), SigV4Signer(config.region, service)})) {}

std::chrono::seconds ServiceClient::ClockSkew() {
    return std::chrono::seconds(g_clockSkewSeconds.load());
}

void ServiceClient::SetClockSkew(std::chrono::seconds skew) {
    g_clockSkewSeconds.store(skew.count());
}

// Nothing is sent here, so there is no refusal to learn the clock offset from; the URL is signed
// with whatever offset earlier calls have left.
std::string ServiceClient::PresignedUrl(ServiceCall call, std::chrono::seconds expiresIn) const {
    if (!_core->credentials)
        throw Engine::InvalidOperationException("A presigned URL needs credentials to sign with.");
    // Host has to be present before signing, since the signature covers it.
    call.request.headers.push_back({"Host", HostOf(call.endpoint)});
    call.request.body = call.body;
    SigningResult signature =
        _core->signer.Presign(call.request, _core->credentials->GetCredentials(),
                              std::chrono::system_clock::now() + ClockSkew(), expiresIn);
    return call.endpoint + signature.pathAndQuery;
}

// Even the first attempt is posted, so preparing the call and waiting for credentials never hold
// up the thread that made it.
void ServiceClient::Start(CorePtr core, CallPtr call) {
    WorkerPool::Instance().Post(
        [core = std::move(core), call = std::move(call)] { Send(core, call); });
}

void ServiceClient::Send(const CorePtr& core, const CallPtr& call) {
    try {
        ServiceCall prepared = call->prepare();
        // Taken before the prepared call is moved away. It lives in the call state because Finish
        // needs it for the metrics line and the completed-call entry.
        call->description = prepared.operationName + " " + prepared.endpoint;
        std::shared_ptr<HttpRequest> request = BuildRequest(*core, std::move(prepared));
        // Set before the request is queued, as another thread may complete it right afterwards.
        // The captured pointers keep the core and the call alive even if the client is destroyed
        // meanwhile.
        request->completion = [core, call](const std::shared_ptr<HttpRequest>& sent) {
            Received(core, call, sent);
        };
        RequestQueue::Instance().EnqueueRequest(std::move(request));
    } catch (...) {
        // What prepare, the credentials provider or the signer throws ends the call at once,
        // without a retry, and still reaches the callback through fail.
        Finish(call, call->fail(std::current_exception()), false);
    }
}

std::shared_ptr<HttpRequest> ServiceClient::BuildRequest(const Core& core, ServiceCall prepared) {
    auto request = std::make_shared<HttpRequest>();
    request->method = prepared.request.method;
    prepared.request.headers.push_back({"Host", HostOf(prepared.endpoint)});
    // The signer reads the bytes through this view, so prepared.body must stay in place until
    // signing is done; it is moved into the request only near the end.
    prepared.request.body = prepared.body;
    std::string pathAndQuery;
    if (core.credentials && !prepared.anonymous) {
        SigningResult signature =
            core.signer.Sign(prepared.request, core.credentials->GetCredentials(),
                             std::chrono::system_clock::now() + ClockSkew());
        pathAndQuery = signature.pathAndQuery;
        for (auto& header : signature.headersToAdd) {
            // A header the signer returns replaces one of the same name, so that the value sent is
            // the value signed and no name goes out twice.
            std::erase_if(prepared.request.headers,
                          [&](const NameValue& h) { return h.name == header.name; });
            prepared.request.headers.push_back(std::move(header));
        }
    } else {
        // Unsigned calls are JSON calls, all to the root path.
        if (prepared.request.path != "/" || !prepared.request.query.empty())
            throw Engine::InvalidOperationException("An unsigned call must go to \"/\".");
        pathAndQuery = "/";
    }
    // The signer's path and query are used exactly as returned, because encoding them again would
    // no longer match the signature.
    request->uri = prepared.endpoint + pathAndQuery;
    for (auto& header : prepared.request.headers) {
        // The web request sets Host itself from the URI.
        if (header.name != "Host")
            request->headers.emplace_back(header.name, header.value);
    }
    request->content = std::move(prepared.body);
    request->bodyConsumer = std::move(prepared.bodyConsumer);
    return request;
}

// The order of the tests matters: a redirect is singled out before the general refusal, and an
// answer with a real status outranks sent.error, since it says more about what went wrong.
std::exception_ptr ServiceClient::FailureOf(const HttpRequest& sent) {
    if (!sent.error && sent.response && sent.response->isSuccess)
        return nullptr;
    if (sent.response && IsRedirect(sent.response->statusCode))
        return std::make_exception_ptr(ReadRedirect(*sent.response));
    if (sent.response && sent.response->statusCode > 0)
        return std::make_exception_ptr(ReadServiceError(*sent.response));
    // The dispatcher hands back a transfer that got no answer at all (refused, cut, timed out) as
    // an answer with status 0: a failure of the network, which may pass.
    if (sent.response)
        return std::make_exception_ptr(
            WebException(NoAnswerMessage(sent), WebException::Status::ConnectFailure));
    if (sent.error)
        return sent.error;
    return std::make_exception_ptr(Engine::Exception("The request failed."));
}

void ServiceClient::Received(const CorePtr& core, const CallPtr& call,
                             const std::shared_ptr<HttpRequest>& sent) {
    std::exception_ptr error = FailureOf(*sent);
    if (!error) {
        // Parsing happens inside succeed. If it throws, the call fails without another attempt,
        // since the service has already answered it successfully and repeating it could repeat its
        // effect.
        try {
            Finish(call, call->succeed(*sent->response), true);
        } catch (...) {
            Finish(call, call->fail(std::current_exception()), false);
        }
        return;
    }
    if (!Retry(core, call, error, sent->response ? &*sent->response : nullptr))
        Finish(call, call->fail(error), false);
}

bool ServiceClient::Retry(const CorePtr& core, const CallPtr& call, const std::exception_ptr& error,
                          const HttpResponseData* response) {
    std::optional<std::chrono::milliseconds> delay =
        RetryDelay(*core, call->attempt, error, response);
    if (!delay)
        return false;
    // Raised only after RetryDelay has used the old value: the first failure is judged as attempt
    // 0. Finish later adds one to get the number of tries.
    ++call->attempt;
    // The pool is given the delay, so this function returns at once, unlike Exchange, whose thread
    // sleeps through it.
    WorkerPool::Instance().PostAfter(*delay, [core, call] { Send(core, call); });
    return true;
}

HttpResponseData ServiceClient::Exchange(const Core& core,
                                         const std::function<ServiceCall()>& prepare) {
    if (Engine::MainThread::IsCurrent())
        throw Engine::InvalidOperationException(
            "A call waited for on the main thread could never be sent.");
    const auto started = std::chrono::steady_clock::now();
    // A worker stops waiting when its pool shuts down, so that the pool can be joined: the
    // answer may never come.
    const std::stop_token stop = WorkerPool::CurrentStopToken();
    // Logs the call as failed and builds the exception, which the caller throws. The number of
    // tries is passed in because it differs by whether the current attempt was already queued.
    const auto abandoned = [&started](const std::string& description, int tries) {
        LogMetrics(description, false, tries, started);
        return WebException(description + " was abandoned: the cloud SDK is shutting down.",
                            WebException::Status::RequestCanceled);
    };
    for (int attempt = 0;; ++attempt) {
        ServiceCall prepared = prepare();
        const std::string description = prepared.operationName + " " + prepared.endpoint;
        std::shared_ptr<HttpRequest> request = BuildRequest(core, std::move(prepared));
        request->isSynchronous = true;
        // Checked on every round, so a stop that cut the pause short ends the call here before
        // another request is queued; this attempt is not counted as a try.
        if (stop.stop_requested())
            throw abandoned(description, attempt);
        // Passed as a copy of the pointer, because this thread goes on to wait on the request and
        // read its answer.
        RequestQueue::Instance().EnqueueRequest(request);
        if (!request->Wait(stop))
            throw abandoned(description, attempt + 1);
        std::exception_ptr error = FailureOf(*request);
        if (!error) {
            LogMetrics(description, true, attempt + 1, started);
            return std::move(*request->response);
        }
        std::optional<std::chrono::milliseconds> delay =
            RetryDelay(core, attempt, error, request->response ? &*request->response : nullptr);
        if (!delay) {
            LogMetrics(description, false, attempt + 1, started);
            std::rethrow_exception(error);
        }
        Pause(*delay, stop);
    }
}

std::optional<std::chrono::milliseconds> ServiceClient::RetryDelay(
    const Core& core, int attempt, const std::exception_ptr& error,
    const HttpResponseData* response) {
    // This also bounds the retries for clock skew. With maxErrorRetry at 3, attempts 0, 1 and 2
    // may be followed by another, which makes four tries at most.
    if (attempt >= core.config.maxErrorRetry)
        return std::nullopt;
    bool retryable = false;
    bool skew = false;
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& refused) {
        retryable = refused.Retryable();
        // Correction needs the setting switched on, a listed code and an answer to read the Date
        // header from; otherwise only the error's own retryable flag counts.
        if (AwsConfig::correctForClockSkew && kSkewCodes.contains(refused.ErrorCode()) &&
            response) {
            try {
                // In whole seconds, where a server's year 9999 still fits; a clock beyond the
                // system clock's range is no clock to correct by.
                const auto serverTime = Engine::HttpDate::Parse(response->Header("Date"));
                // Measured against the uncorrected system clock, so the result is the full offset
                // and replaces the stored one. Adding it to the old value would count the same
                // skew twice.
                const auto offset = serverTime - std::chrono::floor<std::chrono::seconds>(
                                                     std::chrono::system_clock::now());
                // The sign does not matter: a server 600 seconds behind gives -600, which passes
                // and makes the next signature ten minutes earlier. A difference of 120 seconds
                // leaves the refusal as it is.
                if (std::chrono::abs(offset) >= kSkewThreshold &&
                    Engine::SystemClockRange::Contains(serverTime)) {
                    SetClockSkew(offset);
                    skew = true;
                }
            } catch (const Engine::FormatException&) {
                // No usable Date header: nothing to correct with.
            }
        }
    } catch (const WebException&) {
        retryable = true;  // the request never got an answer
    } catch (...) {
        retryable = false;
    }
    if (!retryable && !skew)
        return std::nullopt;
    // Skew comes before back-off: the cause has just been corrected, so waiting would gain
    // nothing.
    if (skew)
        return std::chrono::milliseconds(0);
    // Doubles with each attempt: a base of 100 gives 100, 200 and 400 ms for attempts 0, 1 and 2.
    return std::chrono::milliseconds(core.config.baseRetryDelayMilliseconds << attempt);
}

void ServiceClient::LogMetrics(const std::string& description, bool succeeded, int tries,
                               std::chrono::steady_clock::time_point started) {
    if (!AwsConfig::logMetrics)
        return;
    // Taken from the steady clock, so a change of the system time cannot distort it. The span
    // covers the whole call, with its waits between attempts.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    Engine::Log::Info("CloudSdk: " + description + (succeeded ? " succeeded" : " failed") +
                      " after " + std::to_string(tries) + (tries == 1 ? " try" : " tries") +
                      " in " + std::to_string(elapsed.count()) + " ms");
}

// The result action is queued, not run, so the callback never executes on the worker that finished
// the call. A successful answer that could not be parsed is logged as failed.
void ServiceClient::Finish(const CallPtr& call, std::function<void()> resultAction,
                           bool succeeded) {
    LogMetrics(call->description, succeeded, call->attempt + 1, call->started);
    RequestQueue::Instance().EnqueueCompletedCall({call->description, std::move(resultAction)});
}

}  // namespace CloudSdk
