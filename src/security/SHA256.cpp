/*
 * Turns input of any length into a digest by compressing 64-byte blocks into the eight words of H.
 * AddData counts the bits and hands the bytes to addBytes, which sends complete blocks to
 * processBlocks and keeps a remainder in pending_block for the next call. The constructor picks
 * the compression path once, and both paths leave the same values in H, so the rest of the class
 * need not know which one ran. Reading the digest pads the message through the same addBytes,
 * after which the hasher takes no more data.
 */
#include "security/SHA256.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/Errors.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define QUILLMERE_SHA_EXTENSIONS 1
#endif

namespace Corvane::Core::Security {
namespace {

constexpr size_t LENGTH_FIELD_SIZE = 8;

#ifdef QUILLMERE_SHA_EXTENSIONS

bool HasShaExtensions() {
    // The processor is probed once; later calls reuse the answer, and initialisation of a local
    // static is thread-safe.
    static const bool has = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Leaf 7, EBX bit 29: SHA. The code around the SHA instructions also needs SSE4.1.
        if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
            return false;
        }
        __builtin_cpu_init();
        return (ebx & (1u << 29)) != 0 && __builtin_cpu_supports("sse4.1") != 0;
    }();
    return has;
}

// The instructions keep the working variables as ABEF and CDGH and take the message four words
// at a time: each pass of the loop runs four rounds, and from the fifth pass on derives its four
// words of the schedule from the sixteen before them.
__attribute__((target("sha,sse4.1"))) void CompressWithShaExtensions(std::array<uint32_t, 8>& H,
                                                                     const uint8_t* blocks,
                                                                     size_t count) {
    // Shuffle mask that reverses the bytes within each 32-bit word, since the message words are
    // big-endian.
    const __m128i bigEndianWords = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };

    // From lowest lane up, the shuffles give b,a,d,c and h,g,f,e; joining their halves gives
    // f,e,b,a and h,g,d,c, the layout the round instruction expects.
    const __m128i dcba = _mm_shuffle_epi32(load(&H[0]), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(load(&H[4]), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i savedAbef = abef;
        const __m128i savedCdgh = cdgh;
        // A ring of the last sixteen schedule words; each pass from the fifth on overwrites the
        // oldest four.
        __m128i words[4];
#pragma GCC unroll 16
        for (int quad = 0; quad < 16; ++quad) {
            __m128i& current = words[quad % 4];
            if (quad < 4) {
                current = _mm_shuffle_epi8(load(blocks + 16 * quad), bigEndianWords);
            } else {
                const __m128i& previous = words[(quad + 3) % 4];
                // The words seven places back straddle two vectors: for w[16..19] they are
                // w[9..12], taken from w[8..11] and w[12..15].
                const __m128i sevenBack = _mm_alignr_epi8(previous, words[(quad + 2) % 4], 4);
                current = _mm_sha256msg1_epu32(current, words[(quad + 1) % 4]);
                // sigma1 needs the words two back, so the upper two results depend on the lower
                // two; msg2 resolves that itself, but sevenBack must be added first.
                current = _mm_sha256msg2_epu32(_mm_add_epi32(current, sevenBack), previous);
            }
            const __m128i input = _mm_add_epi32(current, load(&SHA256::K[4 * quad]));
            // Each instruction runs two rounds and returns the new ABEF, while the old ABEF
            // becomes the new CDGH. The variables therefore swap roles after the first call and
            // are back in place after the second. The 0x0E shuffle brings the upper two inputs
            // down to where the instruction reads them.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(input, 0x0E));
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }

    // Undoes the initial rearrangement, so H is back in plain A to H order for the next call or
    // the digest.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&H[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&H[4]), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

}  // namespace

SHA256::SHA256(DigestPath path) {
#ifdef QUILLMERE_SHA_EXTENSIONS
    _useShaExtensions = path == DigestPath::Fastest && HasShaExtensions();
#else
    (void)path;
    _useShaExtensions = false;
#endif
}

void SHA256::AddData(std::span<const uint8_t> data, size_t offset, size_t len) {
    if (closed) {
        throw Engine::InvalidOperationException("Adding data to a closed hasher.");
    }
    // Comparing against the space left avoids computing offset + len, which could wrap round and
    // pass. With 10 bytes and offset 8, a len of 5 exceeds the 2 left and throws.
    if (offset > data.size() || len > data.size() - offset) {
        throw Engine::ArgumentOutOfRangeException("len");
    }
    // Counted here rather than in addBytes, because the padding also passes through addBytes and
    // must not count towards the message length.
    bits_processed += static_cast<uint64_t>(len) * 8;
    addBytes(data.data() + offset, len);
}

void SHA256::addBytes(const uint8_t* bytes, size_t length) {
    if (length == 0) {
        return;
    }
    // A started block has to be completed first to keep the bytes in order. With 60 bytes pending
    // and 100 arriving, 4 complete the block, 64 are compressed in place and 32 are left pending.
    if (pending_block_off > 0) {
        const size_t taken = std::min(length, BLOCK_SIZE - pending_block_off);
        std::memcpy(pending_block.data() + pending_block_off, bytes, taken);
        pending_block_off += static_cast<uint32_t>(taken);
        bytes += taken;
        length -= taken;
        if (pending_block_off < BLOCK_SIZE) {
            return;
        }
        processBlocks(pending_block.data(), 1);
        pending_block_off = 0;
    }
    // Whole blocks are compressed where they lie; only a partial one waits in pending_block.
    const size_t wholeBlocks = length / BLOCK_SIZE;
    processBlocks(bytes, wholeBlocks);
    bytes += wholeBlocks * BLOCK_SIZE;
    length -= wholeBlocks * BLOCK_SIZE;
    if (length > 0) {
        std::memcpy(pending_block.data(), bytes, length);
        pending_block_off = static_cast<uint32_t>(length);
    }
}

void SHA256::processBlocks(const uint8_t* blocks, size_t count) {
#ifdef QUILLMERE_SHA_EXTENSIONS
    if (_useShaExtensions) {
        CompressWithShaExtensions(H, blocks, count);
        return;
    }
#endif
    for (; count > 0; --count, blocks += BLOCK_SIZE) {
        toUintArray(blocks, uint_buffer);
        processBlock();
    }
}

void SHA256::processBlock() {
    std::array<uint32_t, 64> w;
    std::copy(uint_buffer.begin(), uint_buffer.end(), w.begin());
    // Extends the sixteen message words to one per round; sums wrap modulo 2^32, as the algorithm
    // requires.
    for (size_t t = 16; t < w.size(); ++t) {
        w[t] = sigma1(w[t - 2]) + w[t - 7] + sigma0(w[t - 15]) + w[t - 16];
    }

    uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
    for (size_t t = 0; t < w.size(); ++t) {
        const uint32_t t1 = h + Sigma1(e) + Ch(e, f, g) + K[t] + w[t];
        const uint32_t t2 = Sigma0(a) + Maj(a, b, c);
        // Shifted from the back, so that each variable takes its neighbour's value before that is
        // overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    H[0] += a;
    H[1] += b;
    H[2] += c;
    H[3] += d;
    H[4] += e;
    H[5] += f;
    H[6] += g;
    H[7] += h;
}

void SHA256::close() {
    const uint64_t bits = bits_processed;
    // 0x80, zeros until 8 bytes are left to the end of a block, then the length in bits.
    std::array<uint8_t, 1 + BLOCK_SIZE - 1 + LENGTH_FIELD_SIZE> padding{};
    padding[0] = 0x80;
    // Starting from two blocks keeps the subtraction from going below zero. With 55 bytes pending,
    // zeros is 0 and the padding ends that block; with 56 it is 63, and the length lands at the
    // end of a second block.
    const size_t zeros = (2 * BLOCK_SIZE - LENGTH_FIELD_SIZE - 1 - pending_block_off) % BLOCK_SIZE;
    for (size_t i = 0; i < LENGTH_FIELD_SIZE; ++i) {
        padding[1 + zeros + i] = static_cast<uint8_t>(bits >> (8 * (LENGTH_FIELD_SIZE - 1 - i)));
    }
    addBytes(padding.data(), 1 + zeros + LENGTH_FIELD_SIZE);
    closed = true;
}

std::array<uint32_t, 8> SHA256::GetHashUInt32() {
    // Padding a second time would change H, so it is done on the first request alone.
    if (!closed) {
        close();
    }
    return H;
}

std::array<uint8_t, 32> SHA256::GetHash() {
    return toByteArray(GetHashUInt32());
}

std::array<uint8_t, 32> SHA256::HashFile(std::istream& fs) {
    SHA256 hasher;
    std::array<uint8_t, HASH_FILE_BUFFER_SIZE> buffer;
    for (;;) {
        fs.read(reinterpret_cast<char*>(buffer.data()), buffer.size());
        // Checked before the count is used, so a read error can't pass for the end of the stream.
        // Reaching the end sets other flags, not this one.
        if (fs.bad()) {
            throw Engine::IOException("SHA256: reading the stream failed.");
        }
        const auto got = static_cast<size_t>(fs.gcount());
        hasher.AddData(buffer, 0, got);
        // A short read marks the end. If the stream's length is an exact multiple of the buffer
        // size, one further read yields 0 bytes and finishes the hash.
        if (got < buffer.size()) {
            return hasher.GetHash();
        }
    }
}

void SHA256::toUintArray(const uint8_t* block, std::array<uint32_t, 16>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* word = block + 4 * i;
        // Assembled by shifts, so the result doesn't depend on the processor's byte order.
        words[i] = static_cast<uint32_t>(word[0]) << 24 | static_cast<uint32_t>(word[1]) << 16 |
                   static_cast<uint32_t>(word[2]) << 8 | word[3];
    }
}

std::array<uint8_t, 32> SHA256::toByteArray(const std::array<uint32_t, 8>& words) {
    std::array<uint8_t, 32> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte 5, for example, is word 1 shifted right by 16, its second most significant byte.
        bytes[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (3 - i % 4)));
    }
    return bytes;
}

}  // namespace Corvane::Core::Security
