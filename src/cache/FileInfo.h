#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Corvane::Core::Cache {

// What the cache tells about one stored file.
struct FileInfo {
    std::string FullName;  // the full path on disk
    uintmax_t Length = 0;  // in bytes
    std::chrono::system_clock::time_point LastWriteTimeUtc;
};

}  // namespace Corvane::Core::Cache
