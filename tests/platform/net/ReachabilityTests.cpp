#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

namespace {

using Engine::NetworkReachability;
using Engine::Reachability;

class NetReachability : public ::testing::Test {
  protected:
    void TearDown() override {
        Reachability::SetOverride(std::nullopt);
        Reachability::SetLoopbackEndpointConfigured(false);
    }
};

TEST_F(NetReachability, AnOverrideForcesTheAnswerUntilCleared) {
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

TEST_F(NetReachability, ALoopbackEndpointIsReachableWithoutANetwork) {
    Reachability::SetLoopbackEndpointConfigured(true);
    EXPECT_EQ(Reachability::InternetReachability(),
              NetworkReachability::ReachableViaLocalAreaNetwork);

    Reachability::SetOverride(NetworkReachability::NotReachable);
    EXPECT_EQ(Reachability::InternetReachability(), NetworkReachability::NotReachable)
        << "an override wins over the endpoint";
}

}  // namespace
