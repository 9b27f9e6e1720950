#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Core {

// Why a network call failed: the request's error text and the HTTP status, where one came back.
class NetworkErrorInfo {
  public:
    virtual ~NetworkErrorInfo() = default;
    std::string NetworkErrorMessage;
    int64_t HttpResponseCode = 0;
};

}  // namespace Corvane::Core
