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

#include "platform/cloud/HttpRequest.h"
#include "platform/net/WebRequest.h"

namespace CloudTests {

// A test stand-in for the app's main-thread dispatcher, which lives above the SDK (in core) and
// so cannot be linked into the SDK's tests. It keeps the same contract with the SDK: on the
// thread that made it, which it claims as the main thread, it sends the queued requests through
// the engine's web requests, completes them (a synchronous request is signalled, an asynchronous
// one's completion runs on a worker), runs the results of finished calls and the main-thread
// operations, and hands worker threads' log lines to the log's listeners.
class StandInDispatcher {
  public:
    StandInDispatcher();
    // Requests still queued or in flight are completed with an error, so no worker waits for
    // them for ever; results still queued are dropped.
    ~StandInDispatcher();
    StandInDispatcher(const StandInDispatcher&) = delete;
    StandInDispatcher& operator=(const StandInDispatcher&) = delete;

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
    struct InFlight {
        std::shared_ptr<CloudSdk::HttpRequest> request;
        std::shared_ptr<Engine::WebRequest> webRequest;
    };

    void Pass();
    void Send(std::shared_ptr<CloudSdk::HttpRequest> request);
    void FailOutstanding();
    static void Complete(const std::shared_ptr<CloudSdk::HttpRequest>& request);

    std::vector<InFlight> _inFlight;
};

}  // namespace CloudTests
