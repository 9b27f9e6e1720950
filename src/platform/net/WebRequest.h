#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/net/DownloadHandler.h"

namespace Engine {

class NetworkThread;
class WebTransfer;

// How long a request waits for a peer that has stopped answering, in seconds (at least 1 each).
// Without them a connection that stalls would hold its request, and whoever waits for it, for
// ever.
struct WebRequestTimeouts {
    // Connecting, the TLS handshake included. Ten seconds: a reachable server connects in well
    // under one, even over a mobile network.
    int connectSeconds = 10;
    // Less than one byte a second moving, either way, for this long ends the transfer; waiting
    // for the answer to begin counts too. Twenty seconds is far beyond any answer the cloud gives
    // (they begin within a second or two), and short enough that a call and its retries give up
    // well inside the two minutes a caller waits.
    int stallSeconds = 20;
};

enum class WebRequestResult {
    InProgress,
    Success,
    ConnectionError,
    ProtocolError,
    DataProcessingError
};

// An HTTP(S) or file:// request. It is set up and sent on the main thread; the transfer runs on
// the network thread and the main thread polls the state below, which is safe to read at any time.
// Redirects are followed unless turned off; only http, https and file are accepted, and
// redirects only to http(s).
class WebRequest {
  public:
    explicit WebRequest(std::string url, std::string method = "GET");
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    static std::unique_ptr<WebRequest> Get(std::string url);
    static std::unique_ptr<WebRequest> Head(std::string url);
    static std::unique_ptr<WebRequest> Post(std::string url, std::vector<uint8_t> body);
    static std::unique_ptr<WebRequest> Put(std::string url, std::vector<uint8_t> body);

    const std::string& Url() const;
    const std::string& Method() const;

    // Setup, before sending. Setting a header again replaces it (names match without regard to
    // case); an empty value sends the header empty.
    void SetRequestHeader(const std::string& name, const std::string& value);
    // The raw request body. Sent as application/octet-stream unless a Content-Type header is set.
    void SetUploadData(std::vector<uint8_t> body);
    // Off, a redirect answer is the response (its status and Location header readable) and
    // nothing goes to where it points: for requests whose headers or body are meant for one
    // server alone.
    void SetFollowRedirects(bool follow);
    // The whole transfer fails after this many seconds; 0 waits for ever.
    void SetTimeoutSeconds(int seconds);
    // The time-outs of this request; it starts with DefaultTimeouts().
    void SetTimeouts(WebRequestTimeouts timeouts);
    // What every new request starts with, for the whole process; the app sets them from its
    // settings at start-up. Values below 1 are an ArgumentOutOfRangeException.
    static WebRequestTimeouts DefaultTimeouts();
    static void SetDefaultTimeouts(WebRequestTimeouts timeouts);
    // Receives each piece of the body as it arrives, in order, on the network thread, besides the
    // download handler's copy; the bytes are only valid during the call. A consumer that throws
    // fails the transfer as a DataProcessingError.
    void SetDownloadObserver(std::function<void(std::span<const uint8_t>)> observer);
    // Refuses a response body longer than this many bytes: the transfer ends as a
    // DataProcessingError as soon as the announced length or the bytes received pass it, so an
    // answer of any size holds at most about this much memory. 0, the default, sets no limit.
    void SetMaximumBodyBytes(uint64_t bytes);
    // Replaces the handler that receives the body (a DownloadHandler that keeps it as it came).
    void SetDownloadHandler(std::shared_ptr<DownloadHandler> handler);
    // When false, the download handler stays valid for whoever holds it after Dispose.
    void SetDisposeDownloadHandlerOnDispose(bool dispose);

    // Starts the transfer. The operation completes when it ends, and its progress is Progress().
    std::shared_ptr<AsyncOperation> SendWebRequest();

    // Releases the request; a running transfer is aborted and the request is done with a
    // ConnectionError. The result stays readable.
    void Dispose();

    bool IsDone() const;
    // Download progress, with the upload counted as half when there is a body; 1 only when done.
    float Progress() const;
    float DownloadProgress() const;
    float UploadProgress() const;
    uint64_t DownloadedBytes() const;
    WebRequestResult Result() const;
    // Why the request failed; empty on success.
    std::string Error() const;
    // The HTTP status of the last response; 0 before one arrived and for file:// URLs.
    long ResponseCode() const;
    // A header of the last response, matched without regard to case; empty when absent.
    std::string GetResponseHeader(const std::string& name) const;
    // All headers of the last response, with their names as sent; a repeated header keeps its last
    // value.
    std::map<std::string, std::string> ResponseHeaders() const;
    std::shared_ptr<DownloadHandler> GetDownloadHandler() const;

  private:
    void RequireUnsent() const;

    std::shared_ptr<WebTransfer> _transfer;  // shared with the network thread while it runs
    std::shared_ptr<NetworkThread> _network;
    bool _sent = false;
    bool _disposed = false;
    bool _disposeDownloadHandlerOnDispose = true;
};

}  // namespace Engine
