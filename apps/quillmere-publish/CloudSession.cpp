/*
 * Runs the request pump until a caller's condition holds or a time limit passes, and takes the
 * service's error code out of a caught exception so that callers can tell refusals apart.
 */
#include "CloudSession.h"

#include <thread>

#include "platform/cloud/ServiceErrors.h"

namespace Quillmere::Publish {

CloudCalls::CloudCalls() : _pump("The program is ending.") {}

void CloudCalls::RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw PublishError("the cloud did not answer in time; try again later");
        _pump.Pass();
        // The pass may have met the condition, so it is tested again before sleeping.
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string ErrorCodeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudSdk::ServiceError& refusal) {
        return refusal.ErrorCode();
    } catch (...) {
        return {};
    }
}

}  // namespace Quillmere::Publish
