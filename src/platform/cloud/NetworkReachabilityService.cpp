/*
 * Maps the engine's reachability to NetworkStatus whenever Status is called and compares it with
 * the status of the call before. Nothing watches the network in between, so a change is noticed at
 * the next call.
 */
#include "platform/cloud/NetworkReachabilityService.h"

#include "platform/net/Reachability.h"

namespace CloudSdk {

NetworkReachabilityService& NetworkReachabilityService::Instance() {
    static NetworkReachabilityService service;
    return service;
}

NetworkStatus NetworkReachabilityService::Status() {
    NetworkStatus now;
    switch (Engine::Reachability::InternetReachability()) {
        case Engine::NetworkReachability::ReachableViaCarrierDataNetwork:
            now = NetworkStatus::ReachableViaCarrierDataNetwork;
            break;
        case Engine::NetworkReachability::ReachableViaLocalAreaNetwork:
            now = NetworkStatus::ReachableViaWiFiNetwork;
            break;
        default:
            now = NetworkStatus::NotReachable;
            break;
    }
    NetworkStatus before = _last.exchange(now);
    // The first look sets the baseline and raises nothing, even when it finds Wi-Fi and _last
    // still holds its initial NotReachable.
    bool changed = _known && before != now;
    _known = true;
    if (changed)
        _changed.Raise(now);
    return now;
}

}  // namespace CloudSdk
