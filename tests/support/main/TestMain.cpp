// The main of every test binary: GoogleTest's, with each test run inside a guard of the process's
// facts, so that the binary passes whole in one process as well as one test a process.
#include <gtest/gtest.h>

#include <optional>

#include "platform/cloud/ClientConfig.h"
#include "support/ClosedPort.h"
#include "support/ProcessFacts.h"

namespace {

class ProcessFactsPerTest : public testing::EmptyTestEventListener {
  public:
    // Around a suite, for what its suite-wide set-up sets, and around each test: taken before
    // the set-up or the fixture, put back after the tear-down or once the fixture is gone.
    void OnTestSuiteStart(const testing::TestSuite&) override { _suite.emplace(); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { _suite.reset(); }
    void OnTestStart(const testing::TestInfo&) override { _test.emplace(); }
    void OnTestEnd(const testing::TestInfo&) override { _test.reset(); }

  private:
    std::optional<TestSupport::ProcessFactsGuard> _suite;
    std::optional<TestSupport::ProcessFactsGuard> _test;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A test reaches no cloud but one it started: until it names its own endpoint, every call of
    // the cloud SDK (a screen's component may start one) goes to a port of this machine that
    // refuses it, never to the regional endpoints.
    const TestSupport::ClosedPort noCloud;
    CloudSdk::AwsConfig::endpointOverride = noCloud.Url("");
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessFactsPerTest);
    return RUN_ALL_TESTS();
}
