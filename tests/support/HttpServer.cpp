/*
 * Answers HTTP requests from tests over loopback sockets. The listener hands each accepted
 * descriptor to Accept, which starts a thread that reads one request, records it, runs the handler
 * for its path and writes the response in paced pieces. One mutex guards the routes, recorded
 * requests, open sockets and connection list, and it is never held while a handler runs or a
 * socket is read or written. Shutting down sets a flag, wakes the blocked threads, stops the
 * listener and then joins what is left.
 */
#include "support/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace TestSupport {
namespace {

// Checked before each further read while the blank line is still missing, so the buffer can pass
// it by at most one 16 KiB chunk.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The four-iterator form also compares lengths, and unsigned char matters because tolower is
    // undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // A last such character surely exists once a first was found: for "  a b " first is 2 and last
    // is 4, giving the 3 characters "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and by
        // default end the test process; this way it is an ordinary error.
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // send may take only part of the data, so the loop goes on with the rest.
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Appends what the peer sends next; false when it has closed or failed.
bool ReceiveMore(int fd, std::string& buffer) {
    char chunk[16 * 1024];
    for (;;) {
        ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(received));
        return true;
    }
}

std::optional<HttpRequest> ParseHead(std::string_view head) {
    HttpRequest request;
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    size_t firstSpace = requestLine.find(' ');
    // With no first space, npos + 1 wraps to 0 and this search finds nothing either; the check
    // below covers both cases.
    size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
        return std::nullopt;
    }
    request.method = requestLine.substr(0, firstSpace);
    std::string_view target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    size_t question = target.find('?');
    // "/a?b=1" splits into path "/a" and query "b=1"; without a '?' the npos length takes the
    // whole target.
    request.path = target.substr(0, question);
    if (question != std::string_view::npos)
        request.query = target.substr(question + 1);

    while (lineEnd != std::string_view::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        // The head comes without its closing blank line, so the last header has no "\r\n": lineEnd
        // is then npos, substr clamps the huge length to the rest, and the loop ends after this
        // line.
        std::string_view line = head.substr(start, lineEnd - start);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return request;
}

// One request from the connection; nullopt when the peer left or sent something unreadable.
std::optional<HttpRequest> ReadRequest(int fd) {
    std::string buffer;
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxHeaderBytes || !ReceiveMore(fd, buffer))
            return std::nullopt;
    }
    std::optional<HttpRequest> request = ParseHead(std::string_view(buffer).substr(0, headEnd));
    // Bodies are measured by Content-Length alone, so a request with a transfer coding is turned
    // away rather than misread.
    if (!request || !request->Header("Transfer-Encoding").empty())
        return std::nullopt;

    size_t length = 0;
    std::string lengthText = request->Header("Content-Length");
    if (!lengthText.empty()) {
        auto [end, error] =
            std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
        // Parsing must use up the whole text: "12" passes, "12x" and "-1" do not.
        if (error != std::errc() || end != lengthText.data() + lengthText.size()) {
            return std::nullopt;
        }
    }
    // The reads for the head may already have brought in part of the body, or all of it.
    request->body = buffer.substr(headEnd + 4);
    // A client that sent this header may hold its body back until the interim answer comes, so it
    // must go out before the loop below waits for more.
    if (request->body.size() < length &&
        EqualsIgnoringCase(request->Header("Expect"), "100-continue") &&
        !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) {
        return std::nullopt;
    }
    while (request->body.size() < length) {
        if (!ReceiveMore(fd, request->body))
            return std::nullopt;
    }
    // Drops bytes received past the declared length; without a Content-Length the body becomes
    // empty.
    request->body.resize(length);
    return request;
}

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return EqualsIgnoringCase(header.first, name); });
}

}  // namespace

std::string LoopbackUrl(uint16_t port, std::string_view path) {
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    if (!path.starts_with('/'))
        url += '/';
    return url.append(path);
}

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [headerName, value] : headers) {
        if (EqualsIgnoringCase(headerName, name))
            return value;
    }
    return {};
}

HttpServer::HttpServer()
    : _listener([this](FileDescriptor connection) { Accept(connection.Release()); }) {}

HttpServer::~HttpServer() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // Unblocks connection threads waiting to read or write.
        for (int fd : _openSockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    _stopped.notify_all();
    // Called with _mutex free, because Accept takes it for a connection that is just coming in.
    _listener.Stop();
    std::list<Connection> connections;
    {
        std::lock_guard lock(_mutex);
        // Joining happens outside the lock, since each connection thread needs the mutex to
        // finish. Swapping a std::list leaves its elements where they are, so the references those
        // threads hold stay valid.
        connections.swap(_connections);
    }
    for (Connection& connection : connections)
        connection.thread.join();
}

void HttpServer::Route(std::string path, HttpHandler handler) {
    std::lock_guard lock(_mutex);
    // A second call for the same path replaces the handler; a request already being answered keeps
    // the copy it took.
    _routes.insert_or_assign(std::move(path), std::move(handler));
}

std::vector<HttpRequest> HttpServer::Requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

void HttpServer::Accept(int fd) {
    std::lock_guard lock(_mutex);
    // A connection that arrives after the destructor has shut down the open sockets would be
    // missed by it, so it is closed here and gets no thread.
    if (_stopping) {
        ::close(fd);
        return;
    }
    ReapFinishedConnections();
    _openSockets.insert(fd);
    // The thread keeps a reference to this element, which a std::list never moves. The thread
    // cannot mark it finished before its std::thread is stored, because that needs the lock held
    // here.
    Connection& connection = _connections.emplace_back();
    connection.thread = std::thread([this, fd, &connection] {
        Serve(fd);
        std::lock_guard lock(_mutex);
        // Closed under the lock, so a stopping server never shuts down a reused number.
        _openSockets.erase(fd);
        ::close(fd);
        connection.finished = true;
    });
}

void HttpServer::ReapFinishedConnections() {
    for (auto it = _connections.begin(); it != _connections.end();) {
        if (it->finished) {
            // Joining under the lock cannot deadlock: finished is set with the mutex held, so
            // seeing it here means the thread has already released the mutex.
            it->thread.join();
            it = _connections.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpServer::Serve(int fd) {
    std::optional<HttpRequest> request = ReadRequest(fd);
    if (!request)
        return;
    {
        std::lock_guard lock(_mutex);
        // Recorded before the handler runs, so a client that has its answer also finds its request
        // in Requests().
        _requests.push_back(*request);
    }
    HttpResponse response = Answer(*request);
    if (response.closeWithoutResponse)
        return;
    WriteResponse(fd, *request, response);
    ::shutdown(fd, SHUT_WR);
}

HttpResponse HttpServer::Answer(const HttpRequest& request) {
    // The handler is copied out so that it runs without the lock: a slow one holds up no other
    // connection, and it may itself call Route or Requests.
    HttpHandler handler;
    {
        std::lock_guard lock(_mutex);
        auto found = _routes.find(request.path);
        if (found != _routes.end())
            handler = found->second;
    }
    if (!handler)
        return HttpResponse(404, "no route for " + request.path);
    try {
        return handler(request);
    } catch (const std::exception& error) {
        return HttpResponse(500, error.what());
    }
}

void HttpServer::WriteResponse(int fd, const HttpRequest& request, const HttpResponse& response) {
    const int status = response.status;
    const bool hasBody = status >= 200 && status != 204 && status != 304;
    std::string head = "HTTP/1.1 " + std::to_string(status) + ' ' +
                       (response.reason.empty() ? ReasonPhrase(status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (hasBody && !HasHeader(response.headers, "Content-Length")) {
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    // A HEAD answer ends here, after a Content-Length that still tells the size of the body it
    // leaves out.
    if (!SendAll(fd, head) || !hasBody || request.method == "HEAD")
        return;

    std::string_view body = response.body;
    // A 10-byte body with chunkSize 4 goes out as 4, 4 and 2 bytes, with betweenChunks called at 4
    // and 8. An empty body makes this 0, but the loop then never runs.
    const size_t piece = response.chunkSize > 0 ? response.chunkSize : body.size();
    for (size_t sent = 0; sent < body.size();) {
        if (sent > 0) {
            if (response.betweenChunks)
                response.betweenChunks(sent);
            if (!Pause(response.chunkDelay))
                return;
        }
        size_t length = std::min(piece, body.size() - sent);
        if (!SendAll(fd, body.substr(sent, length)))
            return;
        sent += length;
    }
}

bool HttpServer::Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(_mutex);
    // wait_for returns the predicate's value, so a spurious wake-up does not cut the wait short
    // and a zero delay still notices a stop.
    return !_stopped.wait_for(lock, delay, [this] { return _stopping; });
}

}  // namespace TestSupport
