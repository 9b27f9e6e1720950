/*
 * Alternates between testing a condition and letting time pass, until it holds or the limit is
 * over.
 */
#include "support/WaitUntil.h"

#include <thread>

namespace TestSupport {

testing::AssertionResult WaitUntil(std::string_view awaited, const std::function<bool()>& condition,
                                   const Polling& polling) {
    const auto giveUp = std::chrono::steady_clock::now() + polling.limit;
    // Tested before the clock, so a condition that already holds succeeds without a step or a
    // pause, and one that comes true during the last pause still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return testing::AssertionFailure()
                   << "waited " << polling.limit.count() << " ms in vain for " << awaited;
        }
        if (polling.step)
            polling.step();
        std::this_thread::sleep_for(polling.pause);
    }
    return testing::AssertionSuccess();
}

}  // namespace TestSupport
