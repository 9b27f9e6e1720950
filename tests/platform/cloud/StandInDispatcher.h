#pragma once

#include "platform/cloud/Outcome.h"

#include <thread>

#include <optional>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cloud/RequestPump.h"

namespace CloudTests {

// A test stand-in for the app's main-thread dispatcher, which lives above the SDK (in core) and
// so cannot be linked into the SDK's tests: the SDK's request pump, on the thread that made it,
// driven until what a test awaits has happened.
class StandInDispatcher {
  public:
    // Going, it completes the requests still queued or in flight with an error, so no worker
    // waits for them for ever, and drops the results still queued.

    // Dispatches until `done` holds; a failure naming what was `awaited` when it still does not
    // after a generous limit.
    [[nodiscard]] testing::AssertionResult RunUntil(std::string_view awaited,
                                                    const std::function<bool()>& done);

    // Starts a call with a callback and dispatches until the callback has run: the outcome it
    // got. The callback must come on this thread, the one that dispatches.
    template <class T, class Start>
    CloudSdk::Outcome<T> Await(Start start) {
        std::optional<CloudSdk::Outcome<T>> outcome;
        std::thread::id calledOn;
        start([&](const CloudSdk::Outcome<T>& finished) {
            calledOn = std::this_thread::get_id();
            outcome = finished;
        });
        if (const auto finished =
                RunUntil("the call to finish", [&] { return outcome.has_value(); });
            !finished) {
            ADD_FAILURE() << finished.message();
            return CloudSdk::Outcome<T>::Failure(
                std::make_exception_ptr(std::runtime_error("unfinished")));
        }
        EXPECT_EQ(calledOn, std::this_thread::get_id()) << "a callback ran off the main thread";
        return *outcome;
    }

    // Runs `work` on a thread of its own while dispatching, as a worker of the SDK waits for a
    // call, and gives back what it returned (or throws what it threw).
    template <class Work>
    auto RunOffMainThread(Work work) -> decltype(work()) {
        auto result = std::async(std::launch::async, std::move(work));
        const auto finished = RunUntil("the work off the main thread to finish", [&] {
            return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        if (!finished) {
            FailOutstanding();  // lets the thread end before the future is given up
            throw std::runtime_error(finished.message());
        }
        return result.get();
    }

  private:
    void FailOutstanding() { _pump.FailOutstanding(); }

    CloudSdk::RequestPump _pump{"The test ended first."};
};

}  // namespace CloudTests
