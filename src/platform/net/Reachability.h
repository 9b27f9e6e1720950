#pragma once

#include <optional>

namespace Engine {

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

// Whether the internet can be reached, as far as the machine can tell without sending anything.
class Reachability {
  public:
    // On Linux: through the local area network when an interface other than loopback is up and
    // running with an address, or when the app's service endpoint is on this machine.
    static NetworkReachability InternetReachability();
    // The app says so when its service endpoint is on loopback, which needs no network at all.
    static void SetLoopbackEndpointConfigured(bool configured);
    // Forces the answer (tests); nullopt goes back to asking the machine.
    static void SetOverride(std::optional<NetworkReachability> reachability);
};

}  // namespace Engine
