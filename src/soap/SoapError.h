#pragma once

#include <string>

#include "core/NetworkErrorInfo.h"

namespace Corvane::Core::Soap {

// Why a SOAP call failed: the request's error text and HTTP status, and the fault string when
// the answer held a SOAP fault.
class SoapError : public NetworkErrorInfo {
  public:
    std::string SoapErrorMessage;
};

}  // namespace Corvane::Core::Soap
