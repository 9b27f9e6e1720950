#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace CloudSdk {

// One object of a bucket listing.
struct S3Object {
    std::string key;
    // When the object was last written, in universal time.
    std::chrono::system_clock::time_point lastModified;
    int64_t size = 0;  // bytes
    // As the service sends it, quotes included: "\"9b2cf535f27731c974343645a3985328\"".
    std::string eTag;
};

}  // namespace CloudSdk
