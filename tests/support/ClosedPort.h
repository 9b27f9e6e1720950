#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/FileDescriptor.h"

namespace TestSupport {

// A port on 127.0.0.1 that refuses every connection: bound, so nothing else can take it while the
// test runs, but never listening.
class ClosedPort {
  public:
    ClosedPort();

    uint16_t Port() const { return _port; }
    std::string Url(std::string_view path) const;

  private:
    FileDescriptor _socket;
    uint16_t _port = 0;
};

}  // namespace TestSupport
