#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace Engine {

// The qualified name of a type as the source spells it ("Corvane::Core::MainThreadDispatcher").
// This form also names the runtime type of an object: FullTypeName(typeid(object)).
inline std::string FullTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

template <class T>
std::string FullTypeName() {
    return FullTypeName(typeid(T));
}

}  // namespace Engine
