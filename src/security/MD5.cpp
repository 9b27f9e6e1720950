#include "security/MD5.h"

#include <cstring>
#include <utility>

namespace Corvane::Core::Security {
namespace {

constexpr size_t BLOCK_SIZE = 64;
constexpr size_t LENGTH_FIELD_SIZE = 8;

using State = std::array<uint32_t, 4>;

uint32_t LoadLittleEndian32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap32(value);
    }
    return value;
}

// Step I of the 64. The four state words take turns as A, B, C and D; naming them by index keeps
// the turn-taking free of moves once the steps are unrolled.
template <size_t I>
inline void Step(State& v, const std::array<uint32_t, 16>& x) {
    constexpr size_t a = (64 - I) % 4, b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
    constexpr size_t round = I / 16;
    constexpr size_t word = round == 0   ? I
                            : round == 1 ? (5 * I + 1) % 16
                            : round == 2 ? (3 * I + 5) % 16
                                         : (7 * I) % 16;
    // Each round function is written so that as much of it as possible waits only for C and D,
    // leaving the fewest operations after B, the word the previous step has just produced.
    uint32_t sum = v[a] + x[word] + MD5::K[I];
    if constexpr (round == 0) {
        sum += v[d] ^ (v[b] & (v[c] ^ v[d]));
    } else if constexpr (round == 1) {
        // (B & D) | (C & ~D): the two terms share no bit, so they can be added one at a time.
        sum += v[c] & ~v[d];
        sum += v[b] & v[d];
    } else if constexpr (round == 2) {
        sum += v[b] ^ (v[c] ^ v[d]);
    } else {
        sum += v[c] ^ (v[b] | ~v[d]);
    }
    v[a] = v[b] + MD5::leftRotate(sum, MD5::s[I]);
}

template <size_t... I>
inline void Steps(State& v, const std::array<uint32_t, 16>& x, std::index_sequence<I...>) {
    (Step<I>(v, x), ...);
}

void ProcessBlocks(State& state, const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += BLOCK_SIZE) {
        std::array<uint32_t, 16> x;
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = LoadLittleEndian32(blocks + 4 * i);
        }
        State v = state;
        Steps(v, x, std::make_index_sequence<64>{});
        for (size_t i = 0; i < state.size(); ++i) {
            state[i] += v[i];
        }
    }
}

}  // namespace

std::array<uint8_t, 16> MD5::Calculate(std::span<const uint8_t> input) {
    State state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const size_t wholeBlocks = input.size() / BLOCK_SIZE;
    ProcessBlocks(state, input.data(), wholeBlocks);

    // The rest of the input, 0x80, zeros up to 56 modulo 64 and the length in bits: one block,
    // or two when the rest leaves no room for the 0x80 and the length.
    std::array<uint8_t, 2 * BLOCK_SIZE> tail{};
    const size_t rest = input.size() % BLOCK_SIZE;
    if (rest > 0) {
        std::memcpy(tail.data(), input.data() + wholeBlocks * BLOCK_SIZE, rest);
    }
    tail[rest] = 0x80;
    const size_t tailSize = rest < BLOCK_SIZE - LENGTH_FIELD_SIZE ? BLOCK_SIZE : 2 * BLOCK_SIZE;
    const uint64_t bits = static_cast<uint64_t>(input.size()) * 8;
    for (size_t i = 0; i < LENGTH_FIELD_SIZE; ++i) {
        tail[tailSize - LENGTH_FIELD_SIZE + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    ProcessBlocks(state, tail.data(), tailSize / BLOCK_SIZE);

    std::array<uint8_t, 16> digest;
    for (size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

}  // namespace Corvane::Core::Security
