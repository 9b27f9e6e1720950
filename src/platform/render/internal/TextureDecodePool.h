#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/TextureImage.h"
#include "platform/render/internal/TextureDecoding.h"

namespace Engine {

// A few worker threads that decode images to RGBA8 off the main thread. The main thread submits
// an image and later takes what is done; a decode counts as pending from its submission until it
// is taken, so "nothing pending" means every decoded image has reached its taker.
class TextureDecodePool {
  public:
    explicit TextureDecodePool(unsigned threads = 2);
    TextureDecodePool(const TextureDecodePool&) = delete;
    TextureDecodePool& operator=(const TextureDecodePool&) = delete;
    // Drops the decodes not started and waits for those under way.
    ~TextureDecodePool();

    struct Result {
        uint64_t ticket = 0;
        std::optional<RgbaLevels> levels;  // nothing when the image does not decode
        std::string error;
    };

    // The ticket that its result carries. The image is held (with its bytes) until decoded.
    uint64_t Submit(std::shared_ptr<const TextureImage> image);
    std::vector<Result> TakeFinished();
    bool Pending() const;
    // Whether any pool of the process has a decode pending.
    static bool AnyPending();

  private:
    struct Job {
        uint64_t ticket = 0;
        std::shared_ptr<const TextureImage> image;
    };
    void Work();

    const unsigned _threadCount;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    std::vector<Result> _finished;
    size_t _pending = 0;  // submitted, not yet taken
    uint64_t _lastTicket = 0;
    bool _stopping = false;
    std::vector<std::thread> _threads;  // started with the first submission
};

}  // namespace Engine
