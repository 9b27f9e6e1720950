/*
 * Computes the bundle checksum over bytes that arrive in pieces, carrying an unfinished word
 * between calls so that the split does not affect the result.
 */
#include "platform/bundle/SceneBundleFormat.h"

#include <bit>
#include <cstring>

namespace Engine {
namespace {

static_assert(std::endian::native == std::endian::little,
              "Scene bundles are read in place, which needs a little-endian machine.");

constexpr uint64_t kPrime = 0x100000001b3ull;

uint64_t Mix(uint64_t value, uint64_t word) {
    return (value ^ word) * kPrime;
}

}  // namespace

void BundleChecksum::Add(std::span<const uint8_t> bytes) {
    size_t i = 0;
    // Completes a word left open by the last call: after 3 bytes, a piece of 13 gives 5 here and 8
    // to the next loop.
    for (; i < bytes.size() && _length % 8 != 0; ++i, ++_length) {
        _partial |= static_cast<uint64_t>(bytes[i]) << (8 * (_length % 8));
        if (_length % 8 == 7) {
            _value = Mix(_value, _partial);
            _partial = 0;
        }
    }
    for (; i + 8 <= bytes.size(); i += 8, _length += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        _value = Mix(_value, word);
    }
    for (; i < bytes.size(); ++i, ++_length)
        _partial |= static_cast<uint64_t>(bytes[i]) << (8 * (_length % 8));
}

uint64_t BundleChecksum::Value() const {
    // Works on copies, so Value() can be read between pieces.
    const uint64_t words = _length % 8 != 0 ? Mix(_value, _partial) : _value;
    return Mix(words, _length);
}

}  // namespace Engine
