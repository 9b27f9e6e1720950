#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/TemporaryFile.h"
#include "security/AesCbcCipher.h"

namespace Corvane::Core::Cache {

// One cache file written piece by piece: the bytes go, encrypted as they come when the cache
// encrypts, to a temporary file beside the cache file, which takes the cache file's place only
// on Commit. The finished file is exactly what StoreFile writes for the same bytes. Dropped
// before Commit, it leaves neither the temporary file nor a change to the cache file.
// Made by FileSystemCacheManager::BeginStore; one thread at a time may use it.
class CacheFileWriter {
  public:
    CacheFileWriter(const std::filesystem::path& target,
                    std::optional<Security::AesCbcCipher> cipher);
    CacheFileWriter(const CacheFileWriter&) = delete;
    CacheFileWriter& operator=(const CacheFileWriter&) = delete;

    void Write(std::span<const uint8_t> bytes);
    // Writes the last cipher block and flushes the file to disk: the slow end of a store, which
    // may run on a worker thread before Commit. Encrypting nothing at all is an
    // ArgumentNullException naming "plainText", as in StoreFile. Nothing may be written after.
    void Seal();
    // Seals when not done yet and renames the file into place.
    void Commit();

  private:
    Engine::TemporaryFile _file;
    std::optional<Security::AesCbcCipher> _cipher;
    std::vector<uint8_t> _encrypted;  // reused from one Write to the next
    uint64_t _written = 0;
    bool _sealed = false;
};

}  // namespace Corvane::Core::Cache
