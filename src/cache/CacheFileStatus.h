#pragma once

#include <cstdint>

namespace Corvane::Core::Cache {

// How a URL's cached file stands against the server's copy. The value 2 is not used.
enum class CacheFileStatus : int32_t {
    Unknown = 0,           // the check request failed
    NotCached = 1,         // no cached file for the URL
    CachedNotUpdated = 3,  // the server's copy is not older than the file: download again
    CachedUpdated = 4,     // the file was written after the server's last change: use it
};

}  // namespace Corvane::Core::Cache
