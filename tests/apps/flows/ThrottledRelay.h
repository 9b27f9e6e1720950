#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/FileDescriptor.h"
#include "support/LoopbackListener.h"

// A TCP relay on 127.0.0.1 in front of a real server on another local port, which passes on what
// the server answers at no more than a given rate. A transfer through it takes long enough for a
// test to act while it is under way (watch its progress, cut it in the middle), which a local
// server answering at full speed would finish first. What the client sends goes through at once.
// A connection ends on both sides when either side ends it; when the server does not accept, the
// client's connection is closed at once, as the server's refusal would end it.
class ThrottledRelay {
  public:
    ThrottledRelay(uint16_t serverPort, size_t bytesPerSecond);
    // Stops accepting, ends every connection and joins their threads.
    ~ThrottledRelay();
    ThrottledRelay(const ThrottledRelay&) = delete;
    ThrottledRelay& operator=(const ThrottledRelay&) = delete;

    uint16_t Port() const { return _listener.Port(); }

    // Ends every open connection at once, with what the server sent and the relay holds back
    // lost: a server that goes away in the middle of an answer. (A stopped server closes its
    // connections in order: what it had written still arrives, which would let a whole answer
    // through the relay's buffers.) Later connections are relayed as before.
    void Cut();

  private:
    // Readable (at its end) once the connections that watch it are to end.
    struct Signal {
        TestSupport::FileDescriptor read;
        TestSupport::FileDescriptor write;
    };
    static std::shared_ptr<Signal> NewSignal();
    void Relay(TestSupport::FileDescriptor client, std::shared_ptr<const Signal> cut);

    const uint16_t _serverPort;
    const size_t _bytesPerSecond;
    std::mutex _mutex;
    std::shared_ptr<Signal> _cut;  // the one the open connections watch
    std::vector<std::thread> _connections;
    TestSupport::LoopbackListener _listener;  // last: it hands connections over until stopped
};
