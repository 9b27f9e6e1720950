#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Engine {

class WebTransfer;

// Holds the body a web request received. The body appears all at once when the request is done
// (empty before), so a reader never sees bytes still being written by the network thread.
class DownloadHandler {
  public:
    DownloadHandler() = default;
    virtual ~DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    // The body as received; empty while the request runs and after Dispose.
    const std::vector<uint8_t>& Data() const;
    // The body read as UTF-8 text.
    std::string Text() const;
    // Hands the body over without copying it; the handler reads empty from then on, as after
    // Dispose.
    std::vector<uint8_t> TakeData();
    // Frees the body. Anyone still holding the handler reads it empty from now on.
    void Dispose();

  protected:
    // Called once on the network thread with the whole body of a request that succeeded, before
    // it is delivered and the request is done; may change the body. What it throws fails the
    // request as a DataProcessingError with the exception's text as Error().
    virtual void Process(std::vector<uint8_t>& /*body*/) {}

  private:
    friend class WebTransfer;
    // Called once by the transfer when it ends; ignored after Dispose.
    void Deliver(std::vector<uint8_t> data);

    std::mutex _mutex;  // orders Deliver (network thread) against Dispose
    std::vector<uint8_t> _data;
    std::atomic<bool> _delivered{false};
    bool _disposed = false;
};

}  // namespace Engine
