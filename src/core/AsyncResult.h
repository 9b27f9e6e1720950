#pragma once

#include <utility>

namespace Corvane::Core {

// The outcome of an asynchronous call: a result, or an error.
template <class TResult, class TError>
class AsyncResult {
  public:
    virtual ~AsyncResult() = default;

    const TResult& Result() const { return _result; }
    void SetResult(TResult result) { _result = std::move(result); }
    const TError& Error() const { return _error; }
    void SetError(TError error) { _error = std::move(error); }
    // True once an error other than the type's default (for a pointer: other than null) is set.
    virtual bool HasError() const { return !(_error == TError{}); }

  private:
    TResult _result{};
    TError _error{};
};

}  // namespace Corvane::Core
