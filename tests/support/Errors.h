#pragma once

#include <exception>
#include <optional>
#include <string>

namespace TestSupport {

// The text of an error, for a test's failure message; empty when there is none.
inline std::string MessageOf(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an exception that is no std::exception";
    }
}

// The error as the type the test expects; nothing when there is none or it is of another type.
template <class E>
std::optional<E> ErrorAs(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& expected) {
        return expected;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace TestSupport
