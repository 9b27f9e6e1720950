#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "StandInDispatcher.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/Logger.h"
#include "platform/cloud/Outcome.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Application.h"
#include "platform/storage/Preferences.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace CloudTests {

// A fixture for the JSON clients' tests: a fresh persistent folder for the stored preferences,
// a development build's logging (with each call's outcome), the stand-in dispatcher on the test's
// thread, and a log that must hold none of the secrets the test names (checked once the test is
// over, with every line the workers wrote).
class JsonClientTest : public ::testing::Test {
  protected:
    JsonClientTest() {
        Engine::Application::SetPersistentDataPath(_persistent.Path());
        Engine::Preferences::Reload();
        // As the app sets up a development build: every call is logged too.
        Engine::Application::SetDevelopmentBuild(true);
        CloudSdk::AwsConfig::logMetrics = true;
    }
    ~JsonClientTest() override { CloudSdk::AwsConfig::logMetrics = false; }

    void TearDown() override {
        Engine::Log::DeliverPending();
        for (const auto& [what, secret] : _secrets) {
            // The line itself is not printed: it would show the secret.
            EXPECT_EQ(_log.Count(secret), 0u) << "the log holds the " << what;
        }
    }

    // A secret the log must never hold; `what` names it in a failure.
    void KeepOutOfLog(std::string what, std::string secret) {
        ASSERT_FALSE(secret.empty()) << what;
        _secrets.emplace_back(std::move(what), std::move(secret));
    }

    // An error logged the way the app logs a failed call, so its text is checked too.
    void LogFailure(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            CloudSdk::Logger::GetLogger("JsonClientTest").Error(failure, "The call failed:");
        }
    }

    // The outcome of an asynchronous call: `start` is given the callback. Every callback must
    // come on the thread that drains the finished calls, the test's main thread.
    template <class T, class Start>
    CloudSdk::Outcome<T> Await(Start start) {
        CloudSdk::Outcome<T> outcome = dispatcher.Await<T>(std::move(start));
        if (!outcome.IsSuccess())
            LogFailure(outcome.error);
        return outcome;
    }

    const TestSupport::LogCapture& Log() const { return _log; }

    StandInDispatcher dispatcher;

  private:
    TestSupport::TempFolder _persistent;
    TestSupport::LogCapture _log;
    std::vector<std::pair<std::string, std::string>> _secrets;
};

// The service's refusal an outcome ended in; a test failure for anything else.
inline std::optional<CloudSdk::ServiceError> RefusalOf(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
        ADD_FAILURE() << "the call succeeded";
    } catch (const CloudSdk::ServiceError& refusal) {
        return refusal;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not a refusal: " << other.what();
    }
    return std::nullopt;
}

// A client configuration for a local endpoint; failed calls are not tried again unless a test
// says so, so that what the server saw is one request per call.
inline CloudSdk::ClientConfig LocalConfig(std::string endpoint, int maxErrorRetry = 0) {
    CloudSdk::ClientConfig config;
    config.endpointOverride = std::move(endpoint);
    config.maxErrorRetry = maxErrorRetry;
    return config;
}

// The endpoint of a test's own HTTP server: scheme, host and port, without a path.
inline std::string EndpointOf(const TestSupport::HttpServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.Port());
}

}  // namespace CloudTests
