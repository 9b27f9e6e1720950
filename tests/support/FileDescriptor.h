#pragma once

#include "platform/engine/FileDescriptor.h"

namespace TestSupport {

// The tests' sockets and pipe ends are owned as the engine owns its descriptors.
using FileDescriptor = Engine::FileDescriptor;

}  // namespace TestSupport
