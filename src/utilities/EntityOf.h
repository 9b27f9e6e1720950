#pragma once

namespace Corvane::Core {

// The entity an element of a collection stands for: what a pointer (raw or smart) points to,
// or the element itself.
template <class T>
decltype(auto) EntityOf(const T& element) {
    if constexpr (requires { *element; })
        return *element;
    else
        return element;
}

}  // namespace Corvane::Core
