#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The library's cipher context, named without its headers.
struct evp_cipher_ctx_st;

namespace Corvane::Core::Security {

// AES-CBC with PKCS#7 padding, fed in pieces of any size: the output of all Update calls and
// Final together is exactly what one call over the whole input gives. The key's length picks
// AES-128, -192 or -256; a bad key or IV size is a CryptographicException.
class AesCbcCipher {
  public:
    enum class Direction { Encrypt, Decrypt };
    static constexpr size_t kBlock = 16;

    AesCbcCipher(Direction direction, std::span<const uint8_t> key, std::span<const uint8_t> iv);

    // Room that `output` must have for an Update of `inputLength` bytes.
    static size_t MaxUpdateOutput(size_t inputLength) { return inputLength + kBlock; }
    // Returns how many bytes were written to `output`. `output` may be `input` itself while every
    // earlier piece was a whole number of blocks (the cipher then holds no partial block, and
    // writes no more than it reads).
    size_t Update(std::span<const uint8_t> input, uint8_t* output);
    // Writes the last block (at most kBlock bytes) and returns its length. A decryption whose
    // padding does not check out is a CryptographicException.
    size_t Final(uint8_t* output);

  private:
    struct ContextDeleter {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> _context;
    bool _encrypt;
};

}  // namespace Corvane::Core::Security
