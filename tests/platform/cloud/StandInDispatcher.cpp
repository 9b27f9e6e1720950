/*
 * Runs the request pump on the calling thread until a test's condition holds or sixty seconds
 * pass.
 */
#include "StandInDispatcher.h"

#include "platform/engine/Log.h"
#include "support/WaitUntil.h"

namespace CloudTests {

testing::AssertionResult StandInDispatcher::RunUntil(std::string_view awaited,
                                                     const std::function<bool()>& done) {
    testing::AssertionResult waited = TestSupport::WaitUntil(
        awaited, done, {.step = [this] { _pump.Pass(); }, .limit = std::chrono::seconds(60)});
    // Log lines still pending are delivered whether or not the wait succeeded, so a test can check
    // them straight afterwards.
    Engine::Log::DeliverPending();
    return waited;
}

}  // namespace CloudTests
