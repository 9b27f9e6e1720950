#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/FileDescriptor.h"
#include "support/LoopbackListener.h"

namespace TestSupport {

// A server on 127.0.0.1, on a free port, that accepts every connection and never answers: what
// it is sent stays unread, and a TLS client's handshake gets no reply. It stands for a peer that
// stalls. The destructor closes the connections and joins its thread.
class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    uint16_t Port() const { return _listener.Port(); }
    // "http://127.0.0.1:PORT/path".
    std::string Url(std::string_view path) const;
    // "https://127.0.0.1:PORT/path": the handshake never completes.
    std::string SecureUrl(std::string_view path) const;
    // Connections accepted so far.
    size_t Connections() const;

  private:
    mutable std::mutex _mutex;  // guards _accepted
    std::vector<FileDescriptor> _accepted;
    LoopbackListener _listener;  // last: it stops before what it fills goes
};

}  // namespace TestSupport
