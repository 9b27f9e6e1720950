#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace TestSupport {

// How a wait polls: what runs between two looks at the condition (a frame, a dispatcher pass),
// the real pause after it, so that the network and worker threads move on, and the limit, which
// only keeps a fault from hanging the suite.
struct Polling {
    std::function<void()> step{};
    std::chrono::milliseconds pause{1};
    std::chrono::milliseconds limit{std::chrono::seconds(30)};
};

// Polls until `condition` holds. A wait that reaches its limit is a failure saying what was
// awaited; use it as ASSERT_TRUE(WaitUntil("the request to end", [&] { ... })).
[[nodiscard]] testing::AssertionResult WaitUntil(std::string_view awaited,
                                                 const std::function<bool()>& condition,
                                                 const Polling& polling = {});

}  // namespace TestSupport
