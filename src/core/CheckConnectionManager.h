#pragma once

namespace Corvane::Core {

class CheckConnectionManager {
  public:
    // Whether the device has any network connection: false in airplane mode, true on a carrier
    // data network or a local network.
    static bool CheckConnection();
};

}  // namespace Corvane::Core
