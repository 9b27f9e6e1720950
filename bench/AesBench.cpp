// AES-256-CBC over a 256 MiB buffer: the toolkit's CryptographyUtils against the library's own
// EVP loop, in one run. The toolkit encrypts and decrypts a buffer handed over to it in place,
// so the comparable peer loop writes over its own input as well; the copying form (the caller
// keeps its buffer) is measured beside it. The peak memory of one call is printed first.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/engine/Errors.h"
#include "security/CryptographyUtils.h"

namespace {

using Corvane::Core::Security::CryptographyUtils;
constexpr size_t kSize = 256u << 20;

const std::vector<uint8_t>& Key() {
    static const std::vector<uint8_t> key(32, 0x5A);
    return key;
}
const std::vector<uint8_t>& Iv() {
    static const std::vector<uint8_t> iv(16, 0xA5);
    return iv;
}

const std::vector<uint8_t>& Plain() {
    static const std::vector<uint8_t> plain = [] {
        std::vector<uint8_t> bytes(kSize);
        std::mt19937_64 random(1);
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            uint64_t value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        return bytes;
    }();
    return plain;
}

const std::vector<uint8_t>& Cipher() {
    static const std::vector<uint8_t> cipher = CryptographyUtils::AESEncrypt(Plain(), Key(), Iv());
    return cipher;
}

// A buffer of the source's bytes with room for the padding block, filled outside the timing.
void Refill(std::vector<uint8_t>& buffer, const std::vector<uint8_t>& source) {
    buffer.reserve(source.size() + 16);
    buffer.assign(source.begin(), source.end());
}

void PeerCipher(bool encrypt, std::vector<uint8_t>& buffer) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, Key().data(), Iv().data(), encrypt);
    int length = static_cast<int>(buffer.size());
    buffer.resize(buffer.size() + 16);
    int written = 0, finished = 0;
    EVP_CipherUpdate(context, buffer.data(), &written, buffer.data(), length);
    EVP_CipherFinal_ex(context, buffer.data() + written, &finished);
    buffer.resize(static_cast<size_t>(written + finished));
    EVP_CIPHER_CTX_free(context);
}

void Throughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

// Runs `cipher` over a fresh copy of `source` each iteration; the copy is made untimed.
template <class Operation>
void InPlace(benchmark::State& state, const std::vector<uint8_t>& source, Operation cipher) {
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        state.PauseTiming();
        Refill(buffer, source);
        state.ResumeTiming();
        cipher(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    Throughput(state);
}

void BM_OursEncryptInPlace(benchmark::State& state) {
    InPlace(state, Plain(), [](std::vector<uint8_t>& buffer) {
        buffer = CryptographyUtils::AESEncrypt(std::move(buffer), Key(), Iv());
    });
}

void BM_PeerEncrypt(benchmark::State& state) {
    InPlace(state, Plain(), [](std::vector<uint8_t>& buffer) { PeerCipher(true, buffer); });
}

void BM_OursDecryptInPlace(benchmark::State& state) {
    InPlace(state, Cipher(), [](std::vector<uint8_t>& buffer) {
        buffer = CryptographyUtils::AESDecrypt(std::move(buffer), Key(), Iv());
    });
}

void BM_PeerDecrypt(benchmark::State& state) {
    InPlace(state, Cipher(), [](std::vector<uint8_t>& buffer) { PeerCipher(false, buffer); });
}

void BM_OursDecryptCopying(benchmark::State& state) {
    for (auto _ : state) {
        auto plain = CryptographyUtils::AESDecrypt(Cipher(), Key(), Iv());
        benchmark::DoNotOptimize(plain.data());
    }
    Throughput(state);
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak resident memory of one call on an n-byte buffer, as a multiple of n (the input itself
// counts: a call that needs no second buffer reads about 1.0 n). Measured before the benchmarks
// touch anything else, smallest first, since the process's high-water mark only rises.
void PrintPeakMemory() {
    constexpr size_t n = 64u << 20;
    const double mib = static_cast<double>(n) / 1024.0;
    const long base = PeakKilobytes();
    auto report = [&](const char* what) {
        std::printf("peak memory, %s: %.2f n\n", what,
                    static_cast<double>(PeakKilobytes() - base) / mib);
    };
    std::vector<uint8_t> roomy;
    roomy.reserve(n + 16);
    roomy.assign(n, 7);
    auto cipher = CryptographyUtils::AESEncrypt(std::move(roomy), Key(), Iv());
    report("encrypting a handed-over buffer with room for the padding");
    auto plain = CryptographyUtils::AESDecrypt(std::move(cipher), Key(), Iv());
    report("decrypting a handed-over buffer");
    plain = std::vector<uint8_t>();  // frees it (assigning {} would keep the storage)
    std::vector<uint8_t> exact(n, 7);
    auto again = CryptographyUtils::AESEncrypt(std::move(exact), Key(), Iv());
    report("encrypting a handed-over buffer of exactly n bytes");
    auto copy = CryptographyUtils::AESDecrypt(std::span<const uint8_t>(again), Key(), Iv());
    report("decrypting a buffer the caller keeps");
    benchmark::DoNotOptimize(copy.data());
}

}  // namespace

BENCHMARK(BM_OursEncryptInPlace)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerEncrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OursDecryptInPlace)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PeerDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OursDecryptCopying)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // A fixed threshold keeps large buffers in their own mappings, returned when freed, so the
    // resident high-water mark shows what a call really holds (the allocator's adaptive
    // threshold would keep freed buffers resident and blur the figure).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    PrintPeakMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
