#pragma once

#include <openssl/evp.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "security/DigestPath.h"
#include "support/Bytes.h"

// Inputs and reference results shared by the digest tests.
namespace DigestTestData {

using TestSupport::FromHex;
using TestSupport::Hex;
inline std::vector<uint8_t> Bytes(std::string_view text) {
    return TestSupport::BytesOf(text);
}

inline std::vector<uint8_t> RandomBytes(std::mt19937_64& random, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Lengths spread evenly on a logarithmic scale up to 4 MiB, so that short, medium and long
// inputs all get their share, with odd remainders against every block and lane size.
inline std::vector<size_t> RandomLengths(std::mt19937_64& random, size_t count) {
    std::uniform_real_distribution<double> exponent(0.0, 22.0);
    std::vector<size_t> lengths;
    for (size_t i = 0; i < count; ++i) {
        lengths.push_back(static_cast<size_t>(std::exp2(exponent(random))));
    }
    return lengths;
}

// The digest OpenSSL computes, the peer the toolkit's MD5 and SHA-256 must agree with.
inline std::vector<uint8_t> OpenSslDigest(const EVP_MD* algorithm, std::span<const uint8_t> input) {
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &size, algorithm, nullptr) != 1) {
        throw std::runtime_error("EVP_Digest failed");
    }
    digest.resize(size);
    return digest;
}

inline std::string PathName(
    const testing::TestParamInfo<Corvane::Core::Security::DigestPath>& info) {
    return info.param == Corvane::Core::Security::DigestPath::Fastest ? "Fastest" : "Portable";
}

// Zero bytes that cost no memory: untouched pages of an anonymous mapping all read the shared zero
// page, so a test can hash more than 512 MiB, past the 2^32-bit mark of a 32-bit length field.
class ZeroPages {
  public:
    explicit ZeroPages(size_t size)
        : _size(size), _data(mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
        if (_data == MAP_FAILED) {
            throw std::runtime_error("mmap failed");
        }
    }
    ~ZeroPages() { munmap(_data, _size); }
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;

    std::span<const uint8_t> Bytes() const { return {static_cast<const uint8_t*>(_data), _size}; }

  private:
    size_t _size;
    void* _data;
};

}  // namespace DigestTestData

namespace Corvane::Core::Security {

// Names the path in test failures, where GoogleTest would show its bytes.
inline void PrintTo(DigestPath path, std::ostream* out) {
    *out << (path == DigestPath::Fastest ? "DigestPath::Fastest" : "DigestPath::Portable");
}

}  // namespace Corvane::Core::Security
