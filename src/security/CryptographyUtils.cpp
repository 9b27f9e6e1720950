/*
 * Offers AES-CBC over whole buffers, random key generation, and digests and checksums as bytes or
 * hex text. The AES overloads check their arguments and meet in PerformCryptography, which sizes
 * the output, decides whether the input buffer can be reused, and runs one AesCbcCipher over it.
 * The text overloads of the hashes view the string as bytes, call the byte overload and format its
 * result.
 */
#include "security/CryptographyUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/engine/Errors.h"
#include "platform/engine/Hex.h"
#include "security/AesCbcCipher.h"
#include "security/Crc32.h"
#include "security/Crc64.h"
#include "security/MD5.h"

namespace Corvane::Core::Security {
namespace {

constexpr size_t kBlock = AesCbcCipher::kBlock;

// Only emptiness is tested, in the order data, key, IV; wrong sizes are left to AesCbcCipher.
// Empty data is refused in both directions, so an empty message cannot be encrypted through this
// class.
void CheckArguments(std::span<const uint8_t> data, const char* dataName,
                    std::span<const uint8_t> key, std::span<const uint8_t> iv) {
    if (data.empty())
        throw Engine::ArgumentNullException(dataName);
    if (key.empty())
        throw Engine::ArgumentNullException("Key");
    if (iv.empty())
        throw Engine::ArgumentNullException("IV");
}

}  // namespace

std::vector<uint8_t> CryptographyUtils::AESEncrypt(std::span<const uint8_t> data,
                                                   std::span<const uint8_t> Key,
                                                   std::span<const uint8_t> IV) {
    CheckArguments(data, "plainText", Key, IV);
    // The empty storage argument tells PerformCryptography that the input belongs to the caller
    // and must not be written over.
    return PerformCryptography(Direction::Encrypt, data, {}, Key, IV);
}

std::vector<uint8_t> CryptographyUtils::AESEncrypt(std::vector<uint8_t>&& data,
                                                   std::span<const uint8_t> Key,
                                                   std::span<const uint8_t> IV) {
    CheckArguments(data, "plainText", Key, IV);
    // The span is taken before the move. Moving a vector hands over its heap buffer without
    // relocating the bytes, so the span still points at them inside PerformCryptography.
    std::span<const uint8_t> input(data);
    return PerformCryptography(Direction::Encrypt, input, std::move(data), Key, IV);
}

std::vector<uint8_t> CryptographyUtils::AESDecrypt(std::span<const uint8_t> cipherData,
                                                   std::span<const uint8_t> Key,
                                                   std::span<const uint8_t> IV) {
    CheckArguments(cipherData, "cipherText", Key, IV);
    return PerformCryptography(Direction::Decrypt, cipherData, {}, Key, IV);
}

std::vector<uint8_t> CryptographyUtils::AESDecrypt(std::vector<uint8_t>&& cipherData,
                                                   std::span<const uint8_t> Key,
                                                   std::span<const uint8_t> IV) {
    CheckArguments(cipherData, "cipherText", Key, IV);
    std::span<const uint8_t> input(cipherData);
    return PerformCryptography(Direction::Decrypt, input, std::move(cipherData), Key, IV);
}

std::vector<uint8_t> CryptographyUtils::PerformCryptography(Direction direction,
                                                            std::span<const uint8_t> input,
                                                            std::vector<uint8_t> inputStorage,
                                                            std::span<const uint8_t> key,
                                                            std::span<const uint8_t> iv) {
    const bool encrypt = direction == Direction::Encrypt;
    AesCbcCipher cipher(
        encrypt ? AesCbcCipher::Direction::Encrypt : AesCbcCipher::Direction::Decrypt, key, iv);
    // CBC ciphertext is whole blocks: 33 bytes leave 1 over and are refused before any output is
    // allocated. The cipher is built first, so a bad key or IV size is reported ahead of this.
    if (!encrypt && input.size() % kBlock != 0)
        throw Engine::CryptographicException("The input data is not a complete block.");

    // A buffer handed over is written over in place (the library allows exactly that) when it
    // has room for the padding block, so it is never held twice; otherwise the output is one
    // new buffer next to the input, which stays alive until the cipher is done with it.
    const size_t outputLength = encrypt ? (input.size() / kBlock + 1) * kBlock : input.size();
    std::vector<uint8_t> output;
    if (!inputStorage.empty() && inputStorage.capacity() >= outputLength) {
        // Growing within the capacity does not reallocate, so the input bytes stay where they are
        // and only the added tail is filled with zeros.
        inputStorage.resize(outputLength);
        output = std::move(inputStorage);
        // The length is still that of the original input, so the zeros added for padding room are
        // not encrypted as data.
        input = std::span<const uint8_t>(output.data(), input.size());
    } else {
        output.resize(outputLength);
    }

    // The whole input goes through a fresh cipher in one call, so Update writes no more than it
    // reads. That is what allows working in place, and why outputLength suffices without the extra
    // block of MaxUpdateOutput.
    const size_t written = cipher.Update(input, output.data());
    const size_t finished = cipher.Final(output.data() + written);
    // Decryption ends shorter than the buffer: 32 bytes in may give 16 from Update and 4 from
    // Final, so the result is cut to 20.
    output.resize(written + finished);
    return output;
}

std::shared_ptr<AESKeys> CryptographyUtils::AESGenerateKeys() {
    std::vector<uint8_t> key(32);
    std::vector<uint8_t> iv(kBlock);
    // Both fills must succeed; otherwise a buffer still holding its initial zeros could be
    // returned as a key or IV. The 32-byte key makes the cipher pick AES-256.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1 ||
        RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        throw Engine::CryptographicException("The secure random source failed.");
    return std::make_shared<AESKeys>(std::move(key), std::move(iv));
}

namespace {

std::vector<uint8_t> PlatformDigest(const EVP_MD* algorithm, std::span<const uint8_t> input) {
    std::vector<uint8_t> digest(static_cast<size_t>(EVP_MD_get_size(algorithm)));
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, algorithm, nullptr) != 1)
        throw Engine::CryptographicException("The digest could not be computed.");
    digest.resize(length);
    return digest;
}

// A view and not a copy, so the text must outlive it. The bytes are taken as they stand, without
// checking that they are valid UTF-8.
std::span<const uint8_t> Utf8Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<uint8_t> CryptographyUtils::HashMD5(std::span<const uint8_t> input) {
    auto digest = MD5::Calculate(input);
    return {digest.begin(), digest.end()};
}

std::vector<uint8_t> CryptographyUtils::HashCRC32(std::span<const uint8_t> input) {
    auto checksum = Crc32().ComputeChecksumBytes(input);
    return {checksum.begin(), checksum.end()};
}

std::vector<uint8_t> CryptographyUtils::HashCRC64(std::span<const uint8_t> input) {
    auto checksum = Crc64::ComputeChecksumBytes(input);
    return {checksum.begin(), checksum.end()};
}

std::vector<uint8_t> CryptographyUtils::HashSHA1(std::span<const uint8_t> input) {
    return PlatformDigest(EVP_sha1(), input);
}

std::vector<uint8_t> CryptographyUtils::HashSHA256(std::span<const uint8_t> input) {
    return PlatformDigest(EVP_sha256(), input);
}

std::string CryptographyUtils::HashMD5(std::string_view input) {
    return GetHashString(HashMD5(Utf8Bytes(input)));
}
std::string CryptographyUtils::HashSHA1(std::string_view input) {
    return GetHashString(HashSHA1(Utf8Bytes(input)));
}
std::string CryptographyUtils::HashSHA256(std::string_view input) {
    return GetHashString(HashSHA256(Utf8Bytes(input)));
}
// The checksum bytes run least significant first, so the text is reversed against the usual
// notation: "123456789" has the CRC-32 0xCBF43926, and its bytes are formatted in the order 26,
// 39, F4, CB. HashCRC64 does the same with its 8 bytes.
std::string CryptographyUtils::HashCRC32(std::string_view input) {
    return GetHashString(HashCRC32(Utf8Bytes(input)));
}
std::string CryptographyUtils::HashCRC64(std::string_view input) {
    return GetHashString(HashCRC64(Utf8Bytes(input)));
}

std::string CryptographyUtils::GetHashString(std::span<const uint8_t> hash) {
    return Engine::HexText(hash, Engine::HexCase::Upper);
}

}  // namespace Corvane::Core::Security
