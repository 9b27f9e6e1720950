#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>

#include "security/DigestPath.h"

namespace Corvane::Core::Security {

// SHA-256 as published in FIPS 180-4, fed incrementally. One instance must not be fed from two
// threads at once; separate instances are independent.
class SHA256 {
  public:
    // Fastest compresses with the processor's SHA extensions when it has them.
    explicit SHA256(DigestPath path = DigestPath::Fastest);

    // Adds `len` bytes of `data` from `offset`. Fails with InvalidOperationException once the
    // hash has been finished, and with ArgumentOutOfRangeException when the range leaves `data`.
    void AddData(std::span<const uint8_t> data, size_t offset, size_t len);

    // Both finish the hash on their first call; later calls return the same digest.
    std::array<uint8_t, 32> GetHash();  // each word most significant byte first
    std::array<uint32_t, 8> GetHashUInt32();

    // The digest of everything read from the stream, read 8196 bytes at a time.
    static std::array<uint8_t, 32> HashFile(std::istream& fs);

    // The round constants.
    static constexpr std::array<uint32_t, 64> K = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2,
    };

  private:
    static constexpr size_t BLOCK_SIZE = 64;
    static constexpr size_t HASH_FILE_BUFFER_SIZE = 8196;

    static constexpr uint32_t ROTR(uint32_t x, int n) { return std::rotr(x, n); }
    static constexpr uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return (x & y) ^ (~x & z); }
    static constexpr uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) {
        return (x & y) ^ (x & z) ^ (y & z);
    }
    static constexpr uint32_t Sigma0(uint32_t x) { return ROTR(x, 2) ^ ROTR(x, 13) ^ ROTR(x, 22); }
    static constexpr uint32_t Sigma1(uint32_t x) { return ROTR(x, 6) ^ ROTR(x, 11) ^ ROTR(x, 25); }
    static constexpr uint32_t sigma0(uint32_t x) { return ROTR(x, 7) ^ ROTR(x, 18) ^ (x >> 3); }
    static constexpr uint32_t sigma1(uint32_t x) { return ROTR(x, 17) ^ ROTR(x, 19) ^ (x >> 10); }

    // Buffers into pending_block and compresses every completed block; AddData and the padding
    // both go through here.
    void addBytes(const uint8_t* bytes, size_t length);
    void processBlocks(const uint8_t* blocks, size_t count);
    // The portable compression of uint_buffer into H.
    void processBlock();
    void close();

    static void toUintArray(const uint8_t* block, std::array<uint32_t, 16>& words);
    static std::array<uint8_t, 32> toByteArray(const std::array<uint32_t, 8>& words);

    std::array<uint32_t, 8> H = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<uint8_t, BLOCK_SIZE> pending_block{};
    uint32_t pending_block_off = 0;
    std::array<uint32_t, 16> uint_buffer{};
    uint64_t bits_processed = 0;
    bool closed = false;
    // Unread where the build has no SHA extension code.
    [[maybe_unused]] bool _useShaExtensions;
};

}  // namespace Corvane::Core::Security
