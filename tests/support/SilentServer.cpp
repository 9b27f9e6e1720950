/*
 * Keeps each accepted connection open in a list without reading or writing, so clients wait for a
 * reply.
 */
#include "support/SilentServer.h"

#include <string>

#include "support/HttpServer.h"

namespace TestSupport {

SilentServer::SilentServer()
    : _listener([this](FileDescriptor connection) {
          // The listener calls this on its own thread, while Connections may be reading the list
          // on another.
          std::lock_guard lock(_mutex);
          _accepted.push_back(std::move(connection));
      }) {}

SilentServer::~SilentServer() {
    _listener.Stop();
}

std::string SilentServer::Url(std::string_view path) const {
    return LoopbackUrl(Port(), path);
}

std::string SilentServer::SecureUrl(std::string_view path) const {
    return "https" + Url(path).substr(std::string_view("http").size());
}

size_t SilentServer::Connections() const {
    std::lock_guard lock(_mutex);
    return _accepted.size();
}

}  // namespace TestSupport
