#pragma once

#include <memory>

#include "core/AsyncResult.h"
#include "soap/SoapError.h"

namespace Corvane::Core::Soap {

// The outcome of a SOAP call: a result, or the error (none until one is set).
template <class T>
class SoapAsyncResult : public AsyncResult<T, std::shared_ptr<SoapError>> {
  public:
    SoapAsyncResult() = default;
};

}  // namespace Corvane::Core::Soap
