/*
 * Passes a finished body from the network thread to readers through an atomic flag. Data checks
 * the flag without locking, while the mutex keeps Deliver, TakeData and Dispose from overlapping.
 */
#include "platform/net/DownloadHandler.h"

#include <utility>

namespace Engine {

const std::vector<uint8_t>& DownloadHandler::Data() const {
    static const std::vector<uint8_t> empty;
    // Once delivered the body never changes again until Dispose, which runs on the reader's side.
    return _delivered.load(std::memory_order_acquire) ? _data : empty;
}

std::string DownloadHandler::Text() const {
    const std::vector<uint8_t>& data = Data();
    return std::string(data.begin(), data.end());
}

std::vector<uint8_t> DownloadHandler::TakeData() {
    std::lock_guard lock(_mutex);
    _disposed = true;
    // A body that has not arrived yet gives an empty result, and the _disposed set above makes
    // Deliver drop it later.
    if (!_delivered.exchange(false, std::memory_order_acq_rel))
        return {};
    return std::exchange(_data, {});
}

void DownloadHandler::Dispose() {
    std::lock_guard lock(_mutex);
    _disposed = true;
    _delivered.store(false, std::memory_order_release);
    // Swapping with a temporary releases the capacity too, which clear() would keep.
    std::vector<uint8_t>().swap(_data);
}

void DownloadHandler::Deliver(std::vector<uint8_t> data) {
    std::lock_guard lock(_mutex);
    if (_disposed)
        return;
    // The bytes must be in place before the flag is released.
    _data = std::move(data);
    _delivered.store(true, std::memory_order_release);
}

}  // namespace Engine
