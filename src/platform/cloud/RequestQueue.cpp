/*
 * Holds three independent queues behind one mutex. Each method takes the lock for a single push,
 * pop or count, so queued actions run later in the caller, outside the lock, and may queue more
 * work themselves.
 */
#include "platform/cloud/RequestQueue.h"

namespace CloudSdk {
namespace {
// The caller must hold the mutex. The item is moved out before pop_front destroys its slot; an
// empty queue gives nullopt, which the request and operation queues turn into a null pointer or an
// empty function.
template <class T>
std::optional<T> TakeFront(std::deque<T>& queue) {
    if (queue.empty())
        return std::nullopt;
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}
}  // namespace

RequestQueue& RequestQueue::Instance() {
    static RequestQueue queue;
    return queue;
}

void RequestQueue::EnqueueRequest(std::shared_ptr<HttpRequest> request) {
    std::lock_guard lock(_mutex);
    _requests.push_back(std::move(request));
}

std::shared_ptr<HttpRequest> RequestQueue::DequeueRequest() {
    std::lock_guard lock(_mutex);
    return TakeFront(_requests).value_or(nullptr);
}

void RequestQueue::EnqueueCompletedCall(CompletedCall call) {
    std::lock_guard lock(_mutex);
    _completedCalls.push_back(std::move(call));
}

std::optional<CompletedCall> RequestQueue::DequeueCompletedCall() {
    std::lock_guard lock(_mutex);
    return TakeFront(_completedCalls);
}

void RequestQueue::EnqueueMainThreadOperation(std::function<void()> operation) {
    std::lock_guard lock(_mutex);
    _operations.push_back(std::move(operation));
}

std::function<void()> RequestQueue::DequeueMainThreadOperation() {
    std::lock_guard lock(_mutex);
    return TakeFront(_operations).value_or(nullptr);
}

size_t RequestQueue::PendingRequestCount() const {
    std::lock_guard lock(_mutex);
    return _requests.size();
}

}  // namespace CloudSdk
