/*
 * Closes the descriptor held, if not negative, before storing another.
 */
#include "platform/engine/FileDescriptor.h"

#include <unistd.h>

namespace Engine {

void FileDescriptor::Reset(int fd) {
    if (_fd >= 0)
        ::close(_fd);
    _fd = fd;
}

}  // namespace Engine
