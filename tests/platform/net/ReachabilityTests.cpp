/*
 * Checks the answer to whether the app has internet, which comes from a forced override if there
 * is one, else from a loopback endpoint if one is set, else from the machine. Override and
 * endpoint are process-wide state, so the fixture clears both after each test. Answers about an
 * endpoint are polled for, while an override is expected to show at once. The last test covers
 * only how an endpoint is read from a URL.
 */
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "support/ClosedPort.h"
#include "support/LoopbackListener.h"
#include "support/WaitUntil.h"

namespace {

using Engine::LoopbackEndpoint;
using Engine::NetworkReachability;
using Engine::Reachability;

class NetReachability : public ::testing::Test {
  protected:
    // Runs even when an ASSERT leaves the test early, so a forced answer cannot leak into the next
    // test.
    void TearDown() override {
        Reachability::SetOverride(std::nullopt);
        Reachability::SetLoopbackEndpoint(std::nullopt);
    }

    static testing::AssertionResult Settles(NetworkReachability expected) {
        return TestSupport::WaitUntil(
            expected == NetworkReachability::NotReachable ? "the endpoint to count as unreachable"
                                                          : "the endpoint to count as reachable",
            [&] { return Reachability::InternetReachability() == expected; });
    }
};

TEST_F(NetReachability, AnOverrideForcesTheAnswerUntilCleared) {
    // The unforced answer is taken first, as the baseline that clearing the override must bring
    // back.
    const NetworkReachability machine = Reachability::InternetReachability();
    EXPECT_NE(machine, NetworkReachability::ReachableViaCarrierDataNetwork)
        << "this machine has no carrier data network";

    for (auto forced :
         {NetworkReachability::NotReachable, NetworkReachability::ReachableViaCarrierDataNetwork,
          NetworkReachability::ReachableViaLocalAreaNetwork}) {
        Reachability::SetOverride(forced);
        EXPECT_EQ(Reachability::InternetReachability(), forced);
    }
    Reachability::SetOverride(std::nullopt);
    EXPECT_EQ(Reachability::InternetReachability(), machine);
}

// A service on this machine is the whole of the app's internet: it is reachable exactly while its
// port takes connections, whatever the machine's interfaces say, so a local cloud that stops
// reads as no connection and one that comes back as a connection again.
TEST_F(NetReachability, ALoopbackEndpointIsReachableWhileItsPortAcceptsConnections) {
    TestSupport::ClosedPort closed;
    Reachability::SetLoopbackEndpoint(LoopbackEndpoint{"127.0.0.1", closed.Port()});
    ASSERT_TRUE(Settles(NetworkReachability::NotReachable));

    // The handler does nothing with its connection: accepting it is enough for the endpoint to
    // count as reachable.
    auto listener =
        std::make_unique<TestSupport::LoopbackListener>([](TestSupport::FileDescriptor) {});
    Reachability::SetLoopbackEndpoint(LoopbackEndpoint{"127.0.0.1", listener->Port()});
    ASSERT_TRUE(Settles(NetworkReachability::ReachableViaLocalAreaNetwork));

    // The listener is still up here, so NotReachable can only come from the override. It must be
    // cleared before the listener stops, or the last wait would pass without probing the port.
    Reachability::SetOverride(NetworkReachability::NotReachable);
    EXPECT_EQ(Reachability::InternetReachability(), NetworkReachability::NotReachable)
        << "an override wins over the endpoint";
    Reachability::SetOverride(std::nullopt);

    listener.reset();  // the service stops: its port refuses from now on
    ASSERT_TRUE(Settles(NetworkReachability::NotReachable));
}

// The app's endpoint as its settings give it: only this machine's hosts are probed, at the port
// the URL names or its scheme's.
TEST_F(NetReachability, AnEndpointUrlOnThisMachineGivesItsHostAndPort) {
    struct Case {
        std::string url;
        std::optional<LoopbackEndpoint> endpoint;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4566", LoopbackEndpoint{"127.0.0.1", 4566}},
        {"http://127.0.0.1:4566/", LoopbackEndpoint{"127.0.0.1", 4566}},
        {"http://localhost:8080/bucket?list-type=2", LoopbackEndpoint{"localhost", 8080}},
        {"http://[::1]:9000/path", LoopbackEndpoint{"::1", 9000}},
        {"http://127.0.0.1", LoopbackEndpoint{"127.0.0.1", 80}},
        {"https://localhost/", LoopbackEndpoint{"localhost", 443}},
        {"https://[::1]", LoopbackEndpoint{"::1", 443}},
        {"", std::nullopt},
        {"https://s3.eu-west-1.amazonaws.com", std::nullopt},
        {"http://127.0.0.10:4566", std::nullopt},
        {"http://localhost.example.com:4566", std::nullopt},
        {"http://example.com/127.0.0.1:4566", std::nullopt},
        {"127.0.0.1:4566", std::nullopt},
        {"http://127.0.0.1:0", std::nullopt},
        {"http://127.0.0.1:65536", std::nullopt},
        {"http://127.0.0.1:45a", std::nullopt},
        {"http://127.0.0.1:", std::nullopt},
        {"http://[::1", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<LoopbackEndpoint> found = LoopbackEndpoint::FromUrl(c.url);
        EXPECT_EQ(found.has_value(), c.endpoint.has_value()) << c.url;
        // The fields are read only when both sides hold an endpoint; a mismatch is already
        // reported above.
        if (found && c.endpoint) {
            EXPECT_EQ(found->host, c.endpoint->host) << c.url;
            EXPECT_EQ(found->port, c.endpoint->port) << c.url;
        }
    }
}

}  // namespace
