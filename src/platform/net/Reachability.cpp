#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>

namespace Engine {
namespace {

struct Settings {
    std::mutex mutex;
    std::optional<NetworkReachability> override;
    bool loopbackEndpointConfigured = false;
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

struct InterfaceListDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool HasRunningNetworkInterface() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return false;
    std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
    constexpr unsigned kRunning = IFF_UP | IFF_RUNNING;
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if ((entry->ifa_flags & kRunning) != kRunning)
            continue;
        // An interface without an IP address (only its link-layer entry) reaches nothing.
        int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6)
            return true;
    }
    return false;
}

}  // namespace

NetworkReachability Reachability::InternetReachability() {
    {
        Settings& settings = TheSettings();
        std::lock_guard lock(settings.mutex);
        if (settings.override)
            return *settings.override;
        if (settings.loopbackEndpointConfigured) {
            return NetworkReachability::ReachableViaLocalAreaNetwork;
        }
    }
    return HasRunningNetworkInterface() ? NetworkReachability::ReachableViaLocalAreaNetwork
                                        : NetworkReachability::NotReachable;
}

void Reachability::SetLoopbackEndpointConfigured(bool configured) {
    Settings& settings = TheSettings();
    std::lock_guard lock(settings.mutex);
    settings.loopbackEndpointConfigured = configured;
}

void Reachability::SetOverride(std::optional<NetworkReachability> reachability) {
    Settings& settings = TheSettings();
    std::lock_guard lock(settings.mutex);
    settings.override = reachability;
}

}  // namespace Engine
