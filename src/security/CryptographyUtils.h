#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/AESKeys.h"

namespace Corvane::Core::Security {

// AES-CBC with PKCS#7 padding over whole buffers, fresh keys, and digests as bytes or as
// upper-case hexadecimal text. Every call is independent and may run on any thread.
class CryptographyUtils {
  public:
    // The cipher text is exactly the CBC output: no IV, length or tag is added. Given a span,
    // the result is one new buffer; given a buffer to keep (std::move), the cipher writes over
    // it where it has room, so a large model is not held twice.
    static std::vector<uint8_t> AESEncrypt(std::span<const uint8_t> data,
                                           std::span<const uint8_t> Key,
                                           std::span<const uint8_t> IV);
    static std::vector<uint8_t> AESEncrypt(std::vector<uint8_t>&& data,
                                           std::span<const uint8_t> Key,
                                           std::span<const uint8_t> IV);
    // A wrong key or damaged cipher text ends in the cipher's padding error.
    static std::vector<uint8_t> AESDecrypt(std::span<const uint8_t> cipherData,
                                           std::span<const uint8_t> Key,
                                           std::span<const uint8_t> IV);
    static std::vector<uint8_t> AESDecrypt(std::vector<uint8_t>&& cipherData,
                                           std::span<const uint8_t> Key,
                                           std::span<const uint8_t> IV);
    // A 256-bit key and a 16-byte IV from the secure random source.
    static std::shared_ptr<AESKeys> AESGenerateKeys();

    static std::vector<uint8_t> HashMD5(std::span<const uint8_t> input);
    static std::vector<uint8_t> HashSHA1(std::span<const uint8_t> input);
    static std::vector<uint8_t> HashSHA256(std::span<const uint8_t> input);
    // The checksum's bytes, least significant first.
    static std::vector<uint8_t> HashCRC32(std::span<const uint8_t> input);
    static std::vector<uint8_t> HashCRC64(std::span<const uint8_t> input);

    // The same digests of a text's UTF-8 bytes, as upper-case hexadecimal.
    static std::string HashMD5(std::string_view input);
    static std::string HashSHA1(std::string_view input);
    static std::string HashSHA256(std::string_view input);
    static std::string HashCRC32(std::string_view input);
    static std::string HashCRC64(std::string_view input);

  private:
    enum class Direction { Encrypt, Decrypt };
    // `inputStorage` is the buffer `input` lies in when the caller handed it over, else empty.
    static std::vector<uint8_t> PerformCryptography(Direction direction,
                                                    std::span<const uint8_t> input,
                                                    std::vector<uint8_t> inputStorage,
                                                    std::span<const uint8_t> key,
                                                    std::span<const uint8_t> iv);
    static std::string GetHashString(std::span<const uint8_t> hash);
};

}  // namespace Corvane::Core::Security
