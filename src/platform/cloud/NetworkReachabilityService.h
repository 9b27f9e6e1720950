#pragma once

#include <atomic>

#include "platform/engine/Event.h"

namespace CloudSdk {

enum class NetworkStatus {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaWiFiNetwork = 2,
};

// The SDK's view of the device's network: asked on the main thread, it reads the engine's
// reachability and raises NetworkReachabilityChanged when the status moved since the last look.
class NetworkReachabilityService {
  public:
    static NetworkReachabilityService& Instance();

    NetworkStatus Status();
    Engine::Event<NetworkStatus>& NetworkReachabilityChanged() { return _changed; }

  private:
    std::atomic<NetworkStatus> _last{NetworkStatus::NotReachable};
    bool _known = false;
    Engine::Event<NetworkStatus> _changed;
};

}  // namespace CloudSdk
