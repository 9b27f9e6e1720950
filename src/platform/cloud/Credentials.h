#pragma once

#include <string>

namespace CloudSdk {

// An access key, as a credentials source hands it out. The secret and the token are never written
// to a log or into an exception text.
struct Credentials {
    std::string accessKeyId;
    std::string secretAccessKey;
    // Empty for long-term keys; set for temporary credentials.
    std::string sessionToken;
};

}  // namespace CloudSdk
