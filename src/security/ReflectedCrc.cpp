#include "security/ReflectedCrc.h"

#include <bit>
#include <cstring>

#include "security/Crc32.h"
#include "security/Crc64.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLMERE_CRC_FOLDING 1
#endif

namespace Corvane::Core::Security {
namespace {

uint64_t LoadLittleEndian64(const uint8_t* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap64(value);
    }
    return value;
}

// The contribution of eight bytes to a register that goes on over `followingBytes` more.
template <typename Word, Word ReflectedPolynomial>
inline Word LookUpEight(uint64_t eightBytes, size_t followingBytes) {
    const auto& slices = ReflectedCrc<Word, ReflectedPolynomial>::Slices;
    Word sum = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) {
        sum ^= slices[followingBytes + 7 - i][(eightBytes >> (8 * i)) & 0xff];
    }
    return sum;
}

// Slicing by sixteen: the register is XOR-ed into the next bytes, and each of sixteen bytes then
// contributes its row's entry independently of the others, so the look-ups can run in parallel.
template <typename Word, Word ReflectedPolynomial>
Word UpdatePortable(Word crc, const uint8_t* bytes, size_t length) {
    for (; length >= 16; bytes += 16, length -= 16) {
        crc = LookUpEight<Word, ReflectedPolynomial>(LoadLittleEndian64(bytes) ^ crc, 8) ^
              LookUpEight<Word, ReflectedPolynomial>(LoadLittleEndian64(bytes + 8), 0);
    }
    const auto& table = ReflectedCrc<Word, ReflectedPolynomial>::Slices[0];
    for (; length > 0; ++bytes, --length) {
        crc = table[(crc ^ *bytes) & 0xff] ^ (crc >> 8);
    }
    return crc;
}

#ifdef QUILLMERE_CRC_FOLDING

// Folding keeps four 16-byte lanes; below this the set-up costs more than it saves.
constexpr size_t FOLDING_MINIMUM_LENGTH = 128;

// x^n mod P, reflected (x^m in bit 63 - m). In the reflected bit order a carry-less product of two
// 64-bit halves comes out one degree short, so callers ask for one power less than they fold by.
template <typename Word, Word ReflectedPolynomial>
constexpr uint64_t ReflectedPowerOfX(unsigned n) {
    constexpr unsigned width = sizeof(Word) * 8;
    Word power = Word(1) << (width - 1);
    for (unsigned i = 0; i < n; ++i) {
        power = (power & 1) != 0 ? (power >> 1) ^ ReflectedPolynomial : power >> 1;
    }
    return static_cast<uint64_t>(power) << (64 - width);
}

// The multipliers that move a 16-byte lane `Bits` further down the stream: the lane's first eight
// bytes are the high-degree half and travel 64 bits further than its last eight.
template <typename Word, Word ReflectedPolynomial, unsigned Bits>
__attribute__((target("pclmul"))) __m128i FoldMultipliers() {
    constexpr uint64_t firstHalf = ReflectedPowerOfX<Word, ReflectedPolynomial>(Bits + 63);
    constexpr uint64_t secondHalf = ReflectedPowerOfX<Word, ReflectedPolynomial>(Bits - 1);
    return _mm_set_epi64x(static_cast<int64_t>(secondHalf), static_cast<int64_t>(firstHalf));
}

// The lane, moved forward by the multipliers' distance and reduced to 128 bits, added into `next`:
// the CRC of the stream is unchanged, the stream one lane shorter.
__attribute__((target("pclmul"))) inline __m128i FoldInto(__m128i lane, __m128i multipliers,
                                                          __m128i next) {
    const __m128i firstHalf = _mm_clmulepi64_si128(lane, multipliers, 0x00);
    const __m128i secondHalf = _mm_clmulepi64_si128(lane, multipliers, 0x11);
    return _mm_xor_si128(_mm_xor_si128(firstHalf, secondHalf), next);
}

__attribute__((target("pclmul"))) inline __m128i Load(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Folds the input down to one 16-byte lane whose CRC from zero, followed by the bytes left over,
// is the CRC of the whole; the portable path finishes those few bytes.
template <typename Word, Word ReflectedPolynomial>
__attribute__((target("pclmul"))) Word UpdateFolding(Word crc, const uint8_t* bytes,
                                                     size_t length) {
    const __m128i by512 = FoldMultipliers<Word, ReflectedPolynomial, 512>();
    const __m128i by384 = FoldMultipliers<Word, ReflectedPolynomial, 384>();
    const __m128i by256 = FoldMultipliers<Word, ReflectedPolynomial, 256>();
    const __m128i by128 = FoldMultipliers<Word, ReflectedPolynomial, 128>();

    // A reflected register continuing over the next bytes is the same as those bytes XOR-ed
    // with it, continued from zero.
    __m128i lane0 = _mm_xor_si128(Load(bytes), _mm_set_epi64x(0, static_cast<int64_t>(crc)));
    __m128i lane1 = Load(bytes + 16);
    __m128i lane2 = Load(bytes + 32);
    __m128i lane3 = Load(bytes + 48);
    for (bytes += 64, length -= 64; length >= 64; bytes += 64, length -= 64) {
        lane0 = FoldInto(lane0, by512, Load(bytes));
        lane1 = FoldInto(lane1, by512, Load(bytes + 16));
        lane2 = FoldInto(lane2, by512, Load(bytes + 32));
        lane3 = FoldInto(lane3, by512, Load(bytes + 48));
    }
    __m128i lane = FoldInto(lane0, by384, FoldInto(lane1, by256, FoldInto(lane2, by128, lane3)));
    for (; length >= 16; bytes += 16, length -= 16) {
        lane = FoldInto(lane, by128, Load(bytes));
    }

    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), lane);
    crc = UpdatePortable<Word, ReflectedPolynomial>(0, folded, sizeof(folded));
    return UpdatePortable<Word, ReflectedPolynomial>(crc, bytes, length);
}

bool HasCarrylessMultiply() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return has;
}

#endif

}  // namespace

template <typename Word, Word ReflectedPolynomial>
Word ReflectedCrc<Word, ReflectedPolynomial>::Update(Word crc, std::span<const uint8_t> bytes,
                                                     [[maybe_unused]] DigestPath path) {
#ifdef QUILLMERE_CRC_FOLDING
    if (path == DigestPath::Fastest && bytes.size() >= FOLDING_MINIMUM_LENGTH &&
        HasCarrylessMultiply()) {
        return UpdateFolding<Word, ReflectedPolynomial>(crc, bytes.data(), bytes.size());
    }
#endif
    return UpdatePortable<Word, ReflectedPolynomial>(crc, bytes.data(), bytes.size());
}

template class ReflectedCrc<uint32_t, Crc32::POLYNOMIAL>;
template class ReflectedCrc<uint64_t, Crc64::POLYNOMIAL>;

}  // namespace Corvane::Core::Security
