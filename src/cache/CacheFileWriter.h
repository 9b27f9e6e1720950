#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/storage/TemporaryFile.h"
#include "security/AesCbcCipher.h"

namespace Corvane::Core::Cache {

// One cache file written piece by piece: the bytes go, encrypted as they come when the cache
// encrypts, to a temporary file beside the cache file, which takes the cache file's place only
// on Commit. The finished file is exactly what StoreFile writes for the same bytes. Dropped
// before Commit, it leaves neither the temporary file nor a change to the cache file.
// Made by FileSystemCacheManager::BeginStore; one thread at a time may use it, except that Encode
// and Append may run at once on two threads.
class CacheFileWriter {
  public:
    CacheFileWriter(const std::filesystem::path& target,
                    std::optional<Security::AesCbcCipher> cipher);
    CacheFileWriter(const CacheFileWriter&) = delete;
    CacheFileWriter& operator=(const CacheFileWriter&) = delete;

    // Encode and Append on the calling thread, for bytes the caller keeps.
    void Write(std::span<const uint8_t> bytes);
    // The two halves of Write, for a writer that runs them on two threads so that encryption and
    // disk writes overlap: Encode takes the pieces in order on one thread (encrypting them when
    // the cache encrypts), Append takes Encode's results in the same order on another.
    std::vector<uint8_t> Encode(std::vector<uint8_t> piece);
    void Append(std::span<const uint8_t> encoded);
    // Writes the last cipher block and flushes the file to disk: the slow end of a store, which
    // may run on a worker thread before Commit. Encrypting nothing at all is an
    // ArgumentNullException naming "plainText", as in StoreFile. Nothing may be written after.
    void Seal();
    // Seals when not done yet and renames the file into place.
    void Commit();

  private:
    // The file side: Append, Seal, Commit.
    Engine::TemporaryFile _file;
    // The encoding side: Encode, then Seal.
    std::optional<Security::AesCbcCipher> _cipher;
    uint64_t _written = 0;
    bool _sealed = false;
};

}  // namespace Corvane::Core::Cache
