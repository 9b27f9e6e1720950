#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "support/FileDescriptor.h"

namespace TestSupport {

// A TCP listener on 127.0.0.1, at a port the kernel picks, that accepts connections on a thread
// of its own and hands each to `accepted` there, until it is stopped. The test servers are built
// on it; what they do with a connection is theirs.
class LoopbackListener {
  public:
    using Accepted = std::function<void(FileDescriptor connection)>;

    // Listens at once (an error names the call that failed) and starts accepting.
    explicit LoopbackListener(Accepted accepted);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return _port; }
    // Ends the accepting thread and waits for it; nothing is handed over afterwards. Once is
    // enough; the destructor does it too.
    void Stop();

  private:
    void AcceptLoop();

    Accepted _accepted;
    FileDescriptor _listener;
    FileDescriptor _wakeRead;
    FileDescriptor _wakeWrite;
    uint16_t _port = 0;
    std::thread _thread;
};

}  // namespace TestSupport
