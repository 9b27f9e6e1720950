#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

// A service endpoint on this machine: a loopback host and the TCP port it serves on.
struct LoopbackEndpoint {
    std::string host;  // "127.0.0.1", "localhost" or "::1"
    uint16_t port = 0;

    // The endpoint of a URL whose host is this machine ("http://127.0.0.1:4566",
    // "https://localhost/", "http://[::1]:8080/path"), with the scheme's port when the URL names
    // none; nullopt for any other host, or a port that is not a number from 1 to 65535.
    static std::optional<LoopbackEndpoint> FromUrl(std::string_view url);
    friend bool operator==(const LoopbackEndpoint&, const LoopbackEndpoint&) = default;
};

// Whether the internet can be reached, as far as the machine can tell without sending anything
// beyond a connection attempt to a service on this machine.
class Reachability {
  public:
    // On Linux, while the app's service endpoint is on this machine: through the local area
    // network exactly when the endpoint's port accepts a TCP connection, so a local service that
    // stops counts as no connection and one that comes back as a connection again. The port is
    // probed with a connection that never blocks the caller, at most four times a second; between
    // probes, and while one is still under way, the last answer holds (not reachable until a probe
    // has succeeded). Otherwise through the local area network when an interface other than
    // loopback is up and running with an address.
    static NetworkReachability InternetReachability();
    // The app's service endpoint when it is on this machine; nullopt when it is elsewhere.
    static void SetLoopbackEndpoint(std::optional<LoopbackEndpoint> endpoint);
    // Forces the answer (tests, and the scripted runs' network steps); nullopt goes back to
    // asking the machine. It wins over the endpoint's probe.
    static void SetOverride(std::optional<NetworkReachability> reachability);
};

}  // namespace Engine
