#include "cache/CacheFileWriter.h"

#include <sys/stat.h>

#include "engine/Errors.h"

namespace Corvane::Core::Cache {
namespace {

// What StoreFile gives its files.
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

}  // namespace

CacheFileWriter::CacheFileWriter(const std::filesystem::path& target,
                                 std::optional<Security::AesCbcCipher> cipher)
    : _file(target), _cipher(std::move(cipher)) {}

void CacheFileWriter::Write(std::span<const uint8_t> bytes) {
    if (_sealed)
        throw Engine::InvalidOperationException("The cache file is already sealed.");
    _written += bytes.size();
    if (!_cipher) {
        _file.Write(bytes);
        return;
    }
    _encrypted.resize(Security::AesCbcCipher::MaxUpdateOutput(bytes.size()));
    const size_t length = _cipher->Update(bytes, _encrypted.data());
    _file.Write(std::span<const uint8_t>(_encrypted.data(), length));
}

void CacheFileWriter::Seal() {
    if (_sealed)
        return;
    if (_cipher) {
        if (_written == 0)
            throw Engine::ArgumentNullException("plainText");
        uint8_t last[Security::AesCbcCipher::kBlock];
        _file.Write(std::span<const uint8_t>(last, _cipher->Final(last)));
    }
    _file.Seal(kFileMode);
    _sealed = true;
}

void CacheFileWriter::Commit() {
    Seal();
    _file.Commit(kFileMode);
}

}  // namespace Corvane::Core::Cache
