#include "cache/CacheFileWriter.h"

#include <sys/stat.h>

#include "platform/engine/Errors.h"

namespace Corvane::Core::Cache {
namespace {

// What StoreFile gives its files.
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

}  // namespace

CacheFileWriter::CacheFileWriter(const std::filesystem::path& target,
                                 std::optional<Security::AesCbcCipher> cipher)
    : _file(target), _cipher(std::move(cipher)) {}

void CacheFileWriter::Write(std::span<const uint8_t> bytes) {
    Append(Encode(std::vector<uint8_t>(bytes.begin(), bytes.end())));
}

std::vector<uint8_t> CacheFileWriter::Encode(std::vector<uint8_t> piece) {
    if (_sealed)
        throw Engine::InvalidOperationException("The cache file is already sealed.");
    const bool wholeBlocksSoFar = _written % Security::AesCbcCipher::kBlock == 0;
    _written += piece.size();
    if (!_cipher)
        return piece;
    if (wholeBlocksSoFar) {
        // Encrypted where it lies: the cipher holds no partial block, so it writes no more than
        // it reads, and a large download's pieces cost no new memory.
        piece.resize(_cipher->Update(piece, piece.data()));
        return piece;
    }
    std::vector<uint8_t> encrypted(Security::AesCbcCipher::MaxUpdateOutput(piece.size()));
    encrypted.resize(_cipher->Update(piece, encrypted.data()));
    return encrypted;
}

void CacheFileWriter::Append(std::span<const uint8_t> encoded) {
    _file.Write(encoded);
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
