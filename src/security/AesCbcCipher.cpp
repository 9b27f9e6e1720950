/*
 * Drives one OpenSSL cipher context through one message: the constructor sets it up, Update takes
 * the input in pieces, and Final closes the message.
 */
#include "security/AesCbcCipher.h"

#include <openssl/evp.h>

#include <climits>

#include "platform/engine/Errors.h"

namespace Corvane::Core::Security {
namespace {

const EVP_CIPHER* CbcCipherFor(size_t keyLength) {
    switch (keyLength) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            throw Engine::CryptographicException(
                "Specified key is not a valid size for this algorithm.");
    }
}

}  // namespace

void AesCbcCipher::ContextDeleter::operator()(evp_cipher_ctx_st* context) const {
    EVP_CIPHER_CTX_free(context);
}

AesCbcCipher::AesCbcCipher(Direction direction, std::span<const uint8_t> key,
                           std::span<const uint8_t> iv)
    : _encrypt(direction == Direction::Encrypt) {
    const EVP_CIPHER* cipher = CbcCipherFor(key.size());
    // OpenSSL receives the IV as a bare pointer with no length, so a short one has to be stopped
    // here or it would be read past its end.
    if (iv.size() != kBlock)
        throw Engine::CryptographicException(
            "Specified initialization vector (IV) does not match the block size for this "
            "algorithm.");
    _context.reset(EVP_CIPHER_CTX_new());
    if (!_context || EVP_CipherInit_ex(_context.get(), cipher, nullptr, key.data(), iv.data(),
                                       _encrypt ? 1 : 0) != 1)
        throw Engine::CryptographicException("The cipher could not be set up.");
}

size_t AesCbcCipher::Update(std::span<const uint8_t> input, uint8_t* output) {
    // OpenSSL counts in int, and the output of one call can exceed its input by up to a block, so
    // that block is kept free below INT_MAX.
    if (input.size() > static_cast<size_t>(INT_MAX) - kBlock)
        throw Engine::CryptographicException("The buffer is too large for one cipher call.");
    int written = 0;
    if (EVP_CipherUpdate(_context.get(), output, &written, input.data(),
                         static_cast<int>(input.size())) != 1)
        throw Engine::CryptographicException("The cipher failed.");
    return static_cast<size_t>(written);
}

size_t AesCbcCipher::Final(uint8_t* output) {
    int written = 0;
    // Encryption writes the padded last block here: 20 bytes give 16 from Update and 16 from
    // Final. Decryption checks the padding only now, so output from earlier Update calls is not
    // yet confirmed when this throws.
    if (EVP_CipherFinal_ex(_context.get(), output, &written) != 1) {
        throw Engine::CryptographicException(
            _encrypt ? "The cipher failed." : "Padding is invalid and cannot be removed.");
    }
    return static_cast<size_t>(written);
}

}  // namespace Corvane::Core::Security
