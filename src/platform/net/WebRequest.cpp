/*
 * Runs web requests over libcurl on a shared network thread. A WebRequest is the caller's handle;
 * the WebTransfer it shares with that thread holds the setup, the response state and the libcurl
 * callbacks. Setup is written before SendWebRequest and only read afterwards, which is why it
 * needs no lock. While the transfer runs, the callbacks collect headers and body and report
 * progress through atomics. Both ways to end, completion on the network thread and an abort by the
 * caller, go through Finish, where the first one settles the request and the other is ignored.
 */
#include "platform/net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/engine/Errors.h"
#include "platform/net/internal/NetworkThread.h"

namespace Engine {
namespace {

constexpr long kMaxRedirects = 32;
constexpr long kReceiveBufferSize = 512 * 1024;
// Progress stays below 1 until the transfer has ended, even once every byte is in.
constexpr float kMostProgressBeforeDone = 0.99f;
constexpr const char* kAbortedError = "Request aborted";
// "Stalled" is moving less than this many bytes a second.
constexpr long kStallBytesPerSecond = 1;

// Guards the defaults below. A request copies them when it is constructed, so a later change does
// not reach requests that already exist.
std::mutex g_defaultTimeoutsLock;
WebRequestTimeouts g_defaultTimeouts;

// Zero is refused because libcurl gives it another meaning: its own default for the connection
// time-out, and no stall check at all for the low-speed time.
void RequireValid(const WebRequestTimeouts& timeouts) {
    if (timeouts.connectSeconds < 1)
        throw ArgumentOutOfRangeException("connectSeconds", "A time-out is at least 1 second.");
    if (timeouts.stallSeconds < 1)
        throw ArgumentOutOfRangeException("stallSeconds", "A time-out is at least 1 second.");
}

// Orders header names without regard to case, as HTTP compares them, so "content-type" finds
// "Content-Type". The characters are taken as unsigned char because std::tolower is undefined for
// negative values.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
    }
};
using HeaderMap = std::map<std::string, std::string, CaseInsensitiveLess>;

// Method and header names are HTTP tokens; anything else could smuggle extra protocol lines.
bool IsToken(std::string_view text) {
    static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    // The empty check is needed because all_of answers true for an empty text.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || kSymbols.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Progress values only ever grow, whatever order the reports come in.
void RaiseTo(std::atomic<float>& value, float target) {
    float current = value.load(std::memory_order_relaxed);
    // A failed exchange reloads `current`, so the loop ends as soon as another thread has stored a
    // value at least as high as the target.
    while (target > current && !value.compare_exchange_weak(current, target)) {
    }
}

// A write error is what libcurl reports when a body or header callback returns a short count, so
// it stands for a problem on this side of the connection. Codes not listed, time-outs among them,
// count as connection errors.
WebRequestResult FailureKind(CURLcode code) {
    switch (code) {
        case CURLE_WRITE_ERROR:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_OUT_OF_MEMORY:
            return WebRequestResult::DataProcessingError;
        default:
            return WebRequestResult::ConnectionError;
    }
}

// Lets the transfer drive the operation that SendWebRequest hands to the caller.
class WebRequestOperation final : public AsyncOperation {
  public:
    void Report(float progress) { SetProgress(progress); }
    void Finish() { Complete(); }
};

// Applies options until one fails and remembers that failure.
class OptionSetter {
  public:
    explicit OptionSetter(CURL* handle) : _handle(handle) {}
    template <class T>
    void Set(CURLoption option, T value) {
        // Once an option has failed the rest are skipped, so Configure can set them all in a row
        // and check a single code at the end.
        if (_code == CURLE_OK)
            _code = curl_easy_setopt(_handle, option, value);
    }
    CURLcode Code() const { return _code; }

  private:
    CURL* _handle;
    CURLcode _code = CURLE_OK;
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// The shared part of a request: its setup (written on the main thread before sending, read-only
// afterwards), the state the network thread reports, and what the transfer collects on the way.
class WebTransfer final : public NetworkTransfer {
  public:
    WebTransfer(std::string url, std::string method)
        : url(std::move(url)), method(std::move(method)) {}

    CURLcode Configure(CURL* handle) override;
    void Completed(CURLcode code, long responseCode) noexcept override;
    void Abandoned() noexcept override { Abort(); }
    // Settles the request at once on the caller's thread; the network thread drops it later.
    void Abort() {
        // Keeps the response code seen so far but passes an empty body: _received belongs to the
        // network thread, which may still be appending to it.
        Finish(WebRequestResult::ConnectionError, kAbortedError, {}, responseCode.load());
    }

    std::string Error() const {
        std::lock_guard lock(_mutex);
        return _error;
    }
    std::string ResponseHeader(const std::string& name) const {
        std::lock_guard lock(_mutex);
        auto found = _responseHeaders.find(name);
        return found == _responseHeaders.end() ? std::string() : found->second;
    }
    std::map<std::string, std::string> ResponseHeaders() const {
        std::lock_guard lock(_mutex);
        // The copy uses the ordinary string order, so looking up a name in it is case-sensitive,
        // unlike ResponseHeader.
        return {_responseHeaders.begin(), _responseHeaders.end()};
    }

    // Setup.
    const std::string url;
    const std::string method;
    HeaderMap requestHeaders;
    std::vector<uint8_t> body;
    // Limits the whole transfer; 0 means no limit to libcurl.
    long timeoutSeconds = 0;
    bool followRedirects = true;
    WebRequestTimeouts timeouts = WebRequest::DefaultTimeouts();
    std::function<void(std::span<const uint8_t>)> downloadObserver;
    // 0 means no limit.
    uint64_t maximumBodyBytes = 0;

    // State, readable from any thread.
    const std::shared_ptr<WebRequestOperation> operation = std::make_shared<WebRequestOperation>();
    // Chosen on the main thread before sending; the network thread only uses it afterwards.
    std::shared_ptr<DownloadHandler> downloadHandler = std::make_shared<DownloadHandler>();
    // Set after the result, the response code and the body, so a thread that sees true here can
    // read all of them.
    std::atomic<bool> done{false};
    std::atomic<WebRequestResult> result{WebRequestResult::InProgress};
    std::atomic<long> responseCode{0};
    std::atomic<uint64_t> downloadedBytes{0};
    std::atomic<float> downloadProgress{0.0f};
    std::atomic<float> uploadProgress{0.0f};

  private:
    static size_t OnBody(char* data, size_t size, size_t count, void* context);
    static size_t OnHeader(char* data, size_t size, size_t count, void* context);
    static int OnProgress(void* context, curl_off_t downloadTotal, curl_off_t downloaded,
                          curl_off_t uploadTotal, curl_off_t uploaded);
    // HEAD never carries a body; POST and PUT always do, if only an empty one.
    bool SendsBody() const {
        // The body of a HEAD request is dropped, while one given to a GET or DELETE is sent.
        return method != "HEAD" && (method == "POST" || method == "PUT" || !body.empty());
    }
    void AppendHeader(const std::string& line);
    void ReceiveHeaderLine(std::string_view line);
    void ReportProgress();
    // Only the first call counts: the transfer ending and an abort may race.
    void Finish(WebRequestResult outcome, std::string error, std::vector<uint8_t> received,
                long finalResponseCode);

    mutable std::mutex _mutex;  // guards the members up to the next comment
    // Tells which caller of Finish came first; `done` follows only when the results are in place.
    bool _finished = false;
    std::string _error;
    HeaderMap _responseHeaders;

    // Used on the network thread alone.
    CURL* _handle = nullptr;
    std::unique_ptr<curl_slist, HeaderListDeleter> _headerList;
    std::string _statusLine;
    std::vector<uint8_t> _received;
    // Tells a body over the limit apart from other write errors, which reach Completed with the
    // same code.
    bool _bodyTooLarge = false;
};

// Translates the setup into libcurl options. libcurl keeps pointers to the body, the header list
// and this object instead of copying them, so all three must stay alive and unchanged until the
// transfer has ended.
CURLcode WebTransfer::Configure(CURL* handle) {
    _handle = handle;
    OptionSetter options(handle);
    options.Set(CURLOPT_URL, url.c_str());
    // The path goes out as given: "." and ".." are part of an object key, and a signed request
    // must carry exactly the path that was signed.
    options.Set(CURLOPT_PATH_AS_IS, 1L);
    options.Set(CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Narrower than the list above: a file URL can be requested directly, but a redirect cannot
    // lead to one.
    options.Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    options.Set(CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    options.Set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its time-outs, which does not work in a program with
    // several threads.
    options.Set(CURLOPT_NOSIGNAL, 1L);
    options.Set(CURLOPT_TIMEOUT, timeoutSeconds);
    options.Set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connectSeconds));
    // A transfer that stays below this rate for stallSeconds ends with libcurl's time-out code,
    // which FailureKind reports as a ConnectionError.
    options.Set(CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    options.Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stallSeconds));
    // Fewer, larger pieces: at loopback speeds the per-piece work counts.
    options.Set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);

    // Only NOBODY tells libcurl that no body follows the headers; with HEAD given merely as a
    // custom method it would wait for one.
    if (method == "HEAD") {
        options.Set(CURLOPT_NOBODY, 1L);
    } else if (SendsBody()) {
        // The size must be given because the body may hold zero bytes; without it libcurl would
        // measure the data as a C string.
        options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // An empty body still needs a pointer, or libcurl would read the body from stdin.
        options.Set(CURLOPT_POSTFIELDS, body.empty() ? static_cast<const void*>("")
                                                     : static_cast<const void*>(body.data()));
        // Setting POSTFIELDS makes the request a POST, so any other method that has a body must
        // put its own name back, PUT for instance.
        if (method != "POST")
            options.Set(CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        options.Set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    for (const auto& [name, value] : requestHeaders) {
        // "Name:" would remove a header libcurl adds; "Name;" is how it sends one empty.
        AppendHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    // Without this line libcurl would label the body as form data. The map ignores case, so a
    // caller's "content-type" counts as given.
    if (SendsBody() && !requestHeaders.contains("Content-Type")) {
        AppendHeader("Content-Type: application/octet-stream");
    }
    // Set after the last AppendHeader, since the first append is what creates the list's head;
    // with no headers the pointer is null.
    options.Set(CURLOPT_HTTPHEADER, _headerList.get());

    options.Set(CURLOPT_WRITEFUNCTION, &WebTransfer::OnBody);
    options.Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    options.Set(CURLOPT_HEADERFUNCTION, &WebTransfer::OnHeader);
    options.Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    options.Set(CURLOPT_XFERINFOFUNCTION, &WebTransfer::OnProgress);
    options.Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // libcurl calls the progress function only when this is switched off.
    options.Set(CURLOPT_NOPROGRESS, 0L);
    return options.Code();
}

void WebTransfer::AppendHeader(const std::string& line) {
    // On failure libcurl returns null and leaves the old list as it was, still owned by
    // _headerList. That is why ownership is given up only after the check.
    curl_slist* list = curl_slist_append(_headerList.get(), line.c_str());
    if (!list)
        throw std::bad_alloc();
    _headerList.release();  // the same list, now one line longer
    _headerList.reset(list);
}

void WebTransfer::Completed(CURLcode code, long finalResponseCode) noexcept {
    // Must come before the general failure branch, which would report the same code with libcurl's
    // generic text.
    if (code == CURLE_WRITE_ERROR && _bodyTooLarge) {
        Finish(WebRequestResult::DataProcessingError,
               "The response body is larger than the " + std::to_string(maximumBodyBytes) +
                   " bytes allowed.",
               std::move(_received), finalResponseCode);
    } else if (code != CURLE_OK) {
        // Whatever part of the body arrived is still delivered with the error.
        Finish(FailureKind(code), curl_easy_strerror(code), std::move(_received),
               finalResponseCode);
    } else if (finalResponseCode >= 400) {
        // The error text is the status line of the last response, such as "HTTP/1.1 404 Not
        // Found". The server's error body is delivered unprocessed.
        Finish(WebRequestResult::ProtocolError, _statusLine, std::move(_received),
               finalResponseCode);
    } else {
        try {
            // Runs before Finish, so the handler's work is over by the time the request reads as
            // done. If an abort settles the request meanwhile, the Finish below changes nothing.
            downloadHandler->Process(_received);
        } catch (const std::exception& error) {
            Finish(WebRequestResult::DataProcessingError, error.what(), {}, finalResponseCode);
            return;
        }
        Finish(WebRequestResult::Success, std::string(), std::move(_received), finalResponseCode);
    }
}

void WebTransfer::Finish(WebRequestResult outcome, std::string error, std::vector<uint8_t> received,
                         long finalResponseCode) {
    {
        // The lock covers only the decision and the error text; it is released before the handler
        // and the operation are called.
        std::lock_guard lock(_mutex);
        if (_finished)
            return;
        _finished = true;
        _error = std::move(error);
    }
    responseCode.store(finalResponseCode, std::memory_order_release);
    result.store(outcome, std::memory_order_release);
    // Deliver must precede `done`, or a reader could see a finished request with an empty body.
    // The result is already visible at this point, so readers should wait for `done` rather than
    // for the result.
    downloadHandler->Deliver(std::move(received));
    // Both reach 1 however the request ended, even when nothing was sent or received.
    RaiseTo(downloadProgress, 1.0f);
    RaiseTo(uploadProgress, 1.0f);
    done.store(true, std::memory_order_release);
    // Comes last, so whoever waits on the operation finds everything else settled.
    operation->Finish();
}

// libcurl callbacks are C: nothing may be thrown through them, so a failed allocation (or a
// failing observer) becomes a short count, which libcurl turns into a write error. A request
// settled by an abort stops its transfer the same way, without waiting for the network thread to
// drop it.
size_t WebTransfer::OnBody(char* data, size_t size, size_t count, void* context) {
    auto* self = static_cast<WebTransfer*>(context);
    if (self->done.load(std::memory_order_acquire))
        return 0;
    size_t bytes = size * count;
    // Stays negative when the server announced no length.
    curl_off_t expected = -1;
    curl_easy_getinfo(self->_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    const uint64_t limit = self->maximumBodyBytes;
    // With a limit of 1000, an announced length of 5000 is refused at the first piece. Without an
    // announcement, 950 bytes held plus a piece of 100 is refused before it is stored. The max()
    // is needed because -1 cast to unsigned would exceed every limit.
    if (limit > 0 && (static_cast<uint64_t>(std::max<curl_off_t>(expected, 0)) > limit ||
                      self->_received.size() + bytes > limit)) {
        self->_bodyTooLarge = true;
        return 0;
    }
    try {
        // A body of announced length is held once, without the copies of a growing buffer.
        if (self->_received.empty() && expected > 0)
            self->_received.reserve(static_cast<size_t>(expected));
        // The piece is stored before the observer sees it. The observer runs on the network
        // thread, and its span points into libcurl's buffer, so it must copy whatever it wants to
        // keep.
        self->_received.insert(self->_received.end(), data, data + bytes);
        if (self->downloadObserver)
            self->downloadObserver(
                std::span<const uint8_t>(reinterpret_cast<uint8_t*>(data), bytes));
    } catch (...) {
        return 0;
    }
    self->downloadedBytes.store(self->_received.size(), std::memory_order_release);
    if (expected > 0) {
        // 250 of 1000 bytes gives 0.25. Without an announced length the value stays 0 until Finish
        // raises it to 1.
        RaiseTo(self->downloadProgress, std::min(1.0f, static_cast<float>(self->_received.size()) /
                                                           static_cast<float>(expected)));
    }
    self->ReportProgress();
    return bytes;
}

size_t WebTransfer::OnHeader(char* data, size_t size, size_t count, void* context) {
    auto* self = static_cast<WebTransfer*>(context);
    if (self->done.load(std::memory_order_acquire))
        return 0;
    size_t bytes = size * count;
    try {
        // libcurl passes one header line per call without a terminating NUL, hence the explicit
        // length.
        self->ReceiveHeaderLine(std::string_view(data, bytes));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

int WebTransfer::OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t uploadTotal,
                            curl_off_t uploaded) {
    auto* self = static_cast<WebTransfer*>(context);
    // A non-zero answer makes libcurl stop the transfer. It calls this function even while no data
    // moves, so an aborted request ends on a silent connection too.
    if (self->done.load(std::memory_order_acquire))
        return 1;
    // The total is 0 when there is nothing to upload, and dividing by it must be avoided.
    if (uploadTotal > 0) {
        RaiseTo(self->uploadProgress,
                static_cast<float>(uploaded) / static_cast<float>(uploadTotal));
    }
    self->ReportProgress();
    return 0;
}

void WebTransfer::ReceiveHeaderLine(std::string_view rawLine) {
    // Trimming takes off the line break, so the blank line that closes a header block becomes
    // empty.
    std::string_view line = Trim(rawLine);
    if (line.empty()) {
        // The end of one response's headers (an interim or redirect response may come first).
        long code = 0;
        curl_easy_getinfo(_handle, CURLINFO_RESPONSE_CODE, &code);
        responseCode.store(code, std::memory_order_release);
        return;
    }
    if (line.starts_with("HTTP/")) {
        // A status line starts a new response, so the headers of a redirect are dropped and do not
        // mix with those of the final answer.
        _statusLine = line;
        std::lock_guard lock(_mutex);
        _responseHeaders.clear();
        return;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return;
    std::string name(Trim(line.substr(0, colon)));
    std::string value(Trim(line.substr(colon + 1)));
    std::lock_guard lock(_mutex);
    // When a header is repeated, the last value replaces the earlier ones.
    _responseHeaders.insert_or_assign(std::move(name), std::move(value));
}

void WebTransfer::ReportProgress() {
    float progress = downloadProgress.load(std::memory_order_acquire);
    // With a body to send, each direction counts for half: upload complete and half the download
    // in gives (0.5 + 1) / 2 = 0.75.
    if (!body.empty())
        progress = (progress + uploadProgress.load(std::memory_order_acquire)) / 2;
    operation->Report(std::min(progress, kMostProgressBeforeDone));
}

WebRequest::WebRequest(std::string url, std::string method) {
    if (url.empty())
        throw ArgumentException("The URL is empty.", "url");
    if (!IsToken(method))
        throw ArgumentException("The method is not a valid HTTP method.", "method");
    _transfer = std::make_shared<WebTransfer>(std::move(url), std::move(method));
}

WebRequest::~WebRequest() {
    Dispose();
}

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_unique<WebRequest>(std::move(url), "GET");
}

std::unique_ptr<WebRequest> WebRequest::Head(std::string url) {
    return std::make_unique<WebRequest>(std::move(url), "HEAD");
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<uint8_t> body) {
    auto request = std::make_unique<WebRequest>(std::move(url), "POST");
    request->SetUploadData(std::move(body));
    return request;
}

std::unique_ptr<WebRequest> WebRequest::Put(std::string url, std::vector<uint8_t> body) {
    auto request = std::make_unique<WebRequest>(std::move(url), "PUT");
    request->SetUploadData(std::move(body));
    return request;
}

const std::string& WebRequest::Url() const {
    return _transfer->url;
}
const std::string& WebRequest::Method() const {
    return _transfer->method;
}

// Every setter that changes the transfer goes through this check, because the network thread reads
// those fields without a lock once the request is sent.
void WebRequest::RequireUnsent() const {
    if (_disposed)
        throw InvalidOperationException("The web request has been disposed.");
    if (_sent)
        throw InvalidOperationException("The web request has already been sent.");
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    RequireUnsent();
    if (!IsToken(name))
        throw ArgumentException("The header name is not a valid token.", "name");
    // A line break in a value would start a new header line. The length 3 is explicit because the
    // NUL would otherwise end the literal early.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw ArgumentException("A header value cannot hold line breaks or NUL characters.",
                                "value");
    }
    // Erase first so the name is sent as it was last given.
    _transfer->requestHeaders.erase(name);
    _transfer->requestHeaders.emplace(name, value);
}

void WebRequest::SetUploadData(std::vector<uint8_t> body) {
    RequireUnsent();
    _transfer->body = std::move(body);
}

void WebRequest::SetFollowRedirects(bool follow) {
    RequireUnsent();
    _transfer->followRedirects = follow;
}

void WebRequest::SetTimeoutSeconds(int seconds) {
    RequireUnsent();
    if (seconds < 0)
        throw ArgumentOutOfRangeException("seconds", "The timeout cannot be negative.");
    _transfer->timeoutSeconds = seconds;
}

void WebRequest::SetTimeouts(WebRequestTimeouts timeouts) {
    RequireUnsent();
    RequireValid(timeouts);
    _transfer->timeouts = timeouts;
}

WebRequestTimeouts WebRequest::DefaultTimeouts() {
    std::lock_guard lock(g_defaultTimeoutsLock);
    return g_defaultTimeouts;
}

void WebRequest::SetDefaultTimeouts(WebRequestTimeouts timeouts) {
    RequireValid(timeouts);
    std::lock_guard lock(g_defaultTimeoutsLock);
    g_defaultTimeouts = timeouts;
}

void WebRequest::SetDownloadObserver(std::function<void(std::span<const uint8_t>)> observer) {
    RequireUnsent();
    _transfer->downloadObserver = std::move(observer);
}

void WebRequest::SetMaximumBodyBytes(uint64_t bytes) {
    RequireUnsent();
    _transfer->maximumBodyBytes = bytes;
}

// Null is refused here because Completed and Finish use the handler without checking it.
void WebRequest::SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
    if (!handler)
        throw ArgumentNullException("handler");
    RequireUnsent();
    _transfer->downloadHandler = std::move(handler);
}

void WebRequest::SetDisposeDownloadHandlerOnDispose(bool dispose) {
    // Allowed after sending, unlike the other setters, since only Dispose reads it and the network
    // thread never does.
    _disposeDownloadHandlerOnDispose = dispose;
}

std::shared_ptr<AsyncOperation> WebRequest::SendWebRequest() {
    RequireUnsent();
    _network = NetworkThread::Acquire();
    _network->Add(_transfer);
    // Set last, so if Acquire or Add throws, the request still counts as unsent.
    _sent = true;
    return _transfer->operation;
}

// Safe to call repeatedly. The transfer itself is kept, so the getters go on answering after
// disposal; a request that was never sent stays InProgress.
void WebRequest::Dispose() {
    if (_disposed)
        return;
    _disposed = true;
    if (_network) {
        if (!_transfer->done.load(std::memory_order_acquire)) {
            // Settles the request first, so it reads as done when Dispose returns, and then asks
            // the network thread to drop it. If the transfer ends by itself in between, Finish
            // keeps whichever outcome came first.
            _transfer->Abort();
            _network->Cancel(_transfer);
        }
        _network.reset();  // the last request to let go stops and joins the network thread
    }
    // Comes after the abort. A body delivered before is freed, and one arriving later is ignored
    // by the disposed handler.
    if (_disposeDownloadHandlerOnDispose)
        _transfer->downloadHandler->Dispose();
}

bool WebRequest::IsDone() const {
    return _transfer->done.load(std::memory_order_acquire);
}
float WebRequest::Progress() const {
    // Read from the operation, so it is the combined figure from ReportProgress, not the
    // download's share alone.
    return _transfer->operation->Progress();
}
float WebRequest::DownloadProgress() const {
    return _transfer->downloadProgress.load(std::memory_order_acquire);
}
float WebRequest::UploadProgress() const {
    return _transfer->uploadProgress.load(std::memory_order_acquire);
}
uint64_t WebRequest::DownloadedBytes() const {
    return _transfer->downloadedBytes.load(std::memory_order_acquire);
}
WebRequestResult WebRequest::Result() const {
    return _transfer->result.load(std::memory_order_acquire);
}
std::string WebRequest::Error() const {
    return _transfer->Error();
}
long WebRequest::ResponseCode() const {
    return _transfer->responseCode.load(std::memory_order_acquire);
}
std::string WebRequest::GetResponseHeader(const std::string& name) const {
    return _transfer->ResponseHeader(name);
}
std::map<std::string, std::string> WebRequest::ResponseHeaders() const {
    return _transfer->ResponseHeaders();
}
std::shared_ptr<DownloadHandler> WebRequest::GetDownloadHandler() const {
    return _transfer->downloadHandler;
}

}  // namespace Engine
