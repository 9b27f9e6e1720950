#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace CloudSdk {

// The end of one call: its result, or the error that stopped it (a ServiceError, a WebException,
// or whatever else failed on the way).
template <class T>
struct Outcome {
    std::optional<T> result;
    std::exception_ptr error;

    bool IsSuccess() const { return !error; }
    static Outcome Success(T value) { return Outcome{std::move(value), nullptr}; }
    static Outcome Failure(std::exception_ptr failure) { return Outcome{std::nullopt, failure}; }
};

// Called on the main thread, through the request queue, when a call has ended.
template <class T>
using OutcomeCallback = std::function<void(const Outcome<T>&)>;

}  // namespace CloudSdk
