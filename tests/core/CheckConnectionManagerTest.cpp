/*
 * Overrides the engine's reachability with each network state in turn and expects CheckConnection
 * to answer false for NotReachable and true for both reachable states.
 */
#include "core/CheckConnectionManager.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/net/Reachability.h"

namespace {

using Corvane::Core::CheckConnectionManager;
using Engine::NetworkReachability;

TEST(CheckConnectionManagerTest, ConnectedOnADataNetworkOrALocalNetworkNotInAirplaneMode) {
    struct Case {
        NetworkReachability reachability;
        bool connected;
    };
    for (Case c : {Case{NetworkReachability::NotReachable, false},
                   Case{NetworkReachability::ReachableViaCarrierDataNetwork, true},
                   Case{NetworkReachability::ReachableViaLocalAreaNetwork, true}}) {
        SCOPED_TRACE(static_cast<int>(c.reachability));
        Engine::Reachability::SetOverride(c.reachability);
        EXPECT_EQ(CheckConnectionManager::CheckConnection(), c.connected);
    }
    // The override is set through a static call and would outlive this test, so clearing it keeps
    // the last state from leaking into later ones.
    Engine::Reachability::SetOverride(std::nullopt);
}

}  // namespace
