#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/FileDescriptor.h"
#include "support/LoopbackListener.h"

namespace TestSupport {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// "http://127.0.0.1:PORT/path"; the path may come with or without its leading slash.
std::string LoopbackUrl(uint16_t port, std::string_view path);

struct HttpRequest {
    std::string method;
    std::string path;     // the target up to '?', as sent (not decoded)
    std::string query;    // what follows '?', empty when there is none
    HttpHeaders headers;  // in the order they came
    std::string body;

    // The first header of that name, matched without regard to case; empty when absent.
    std::string Header(std::string_view name) const;
};

struct HttpResponse {
    HttpResponse() = default;
    HttpResponse(int status, std::string body, HttpHeaders headers = {})
        : status(status), headers(std::move(headers)), body(std::move(body)) {}

    int status = 200;
    std::string reason;  // the usual phrase for the status when empty
    // Content-Length (unless given here) and "Connection: close" are added.
    HttpHeaders headers;
    std::string body;  // not sent for HEAD requests, nor for 1xx, 204 and 304

    // Pacing, for progress and abort tests: the body goes out in pieces of chunkSize bytes (at
    // once when 0). Between two pieces betweenChunks, when set, is called with the bytes sent so
    // far (a test may hold the body there), then the server waits chunkDelay. A stopping server
    // cuts the wait short.
    size_t chunkSize = 0;
    std::chrono::milliseconds chunkDelay{0};
    std::function<void(size_t bytesSent)> betweenChunks;
    // Closes the connection after reading the request, without answering.
    bool closeWithoutResponse = false;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// A small HTTP/1.1 server on 127.0.0.1, on a free port, for tests. Each connection carries one
// request (bodies by Content-Length, "Expect: 100-continue" honoured) and is served on its own
// thread, so a slow answer holds up no other. Listening starts in the constructor; the destructor
// stops and joins every thread it started.
class HttpServer {
  public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Serves requests for this path (any method; the query does not count) with the handler,
    // which runs on a connection thread. Paths without a route get 404.
    void Route(std::string path, HttpHandler handler);

    uint16_t Port() const { return _listener.Port(); }
    std::string Url(std::string_view path) const { return LoopbackUrl(Port(), path); }
    // Every request read so far, in the order they arrived.
    std::vector<HttpRequest> Requests() const;

  private:
    struct Connection {
        std::thread thread;
        bool finished = false;
    };

    void Accept(int fd);
    void Serve(int fd);
    HttpResponse Answer(const HttpRequest& request);
    void WriteResponse(int fd, const HttpRequest& request, const HttpResponse& response);
    // Waits, unless the server stops first; false when it stopped.
    bool Pause(std::chrono::milliseconds delay);
    void ReapFinishedConnections();

    mutable std::mutex _mutex;  // guards everything below but the accept thread
    std::condition_variable _stopped;
    bool _stopping = false;
    std::map<std::string, HttpHandler> _routes;
    std::vector<HttpRequest> _requests;
    std::set<int> _openSockets;
    std::list<Connection> _connections;

    LoopbackListener _listener;  // last: it stops before what it fills goes
};

}  // namespace TestSupport
