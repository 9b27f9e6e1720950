// The toolkit's checksums and digests against their peers, each pair in the same run, on one
// 256 MiB buffer: MD5 and SHA-256 against OpenSSL, CRC-32 against zlib, CRC-64 against our own
// CRC-32 (it has no common peer). The portable paths run too, to show what the processor's
// instructions bring. A summary of throughputs and ratios follows the table.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "security/Crc32.h"
#include "security/Crc64.h"
#include "security/MD5.h"
#include "security/SHA256.h"

namespace {

using namespace Corvane::Core::Security;

// 256 × 1,048,576 = 268,435,456 bytes; PrintSummary shifts the same 20 bits back to print 256.
constexpr size_t BUFFER_SIZE = size_t{256} << 20;

// The bytes are made once, on the first call, and every benchmark then reads the same vector. The
// fixed seed gives the same contents from run to run, so figures can be compared.
const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> bytes(BUFFER_SIZE);
        std::mt19937_64 random(42);
        for (uint8_t& byte : bytes) {
            // Keeps the low 8 bits of each 64-bit draw.
            byte = static_cast<uint8_t>(random());
        }
        return bytes;
    }();
    return buffer;
}

// Hash is any callable that takes a span of bytes and returns a value. One iteration hashes the
// whole buffer, and the result goes to DoNotOptimize so that the compiler cannot drop the work.
template <typename Hash>
void Throughput(benchmark::State& state, Hash hash) {
    const std::vector<uint8_t>& buffer = Buffer();
    for (auto _ : state) {
        auto result = hash(std::span<const uint8_t>(buffer));
        benchmark::DoNotOptimize(result);
    }
    // This total gives the run its bytes_per_second counter, which SummaryReporter reads. Ten
    // iterations, for example, count as 2,684,354,560 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

// Returns only the first byte of the digest: Throughput needs some value to hold on to, not the
// digest itself.
unsigned char OpenSslDigest(const EVP_MD* algorithm, std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, algorithm, nullptr);
    return digest[0];
}

// A new hasher for each call, so no state carries over between iterations; the path picks the
// implementation to measure.
std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes, DigestPath path) {
    SHA256 hasher(path);
    hasher.AddData(bytes, 0, bytes.size());
    return hasher.GetHash();
}

// A plain function pointer, so the lambdas given to it cannot capture anything. Rates use wall
// time, and with aggregates only, the reporter gets the median and its like rather than the three
// single repetitions.
void Register(const char* name, void (*run)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, run)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.3)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

// PrintSummary looks results up by these exact names, so a name changed here must change there
// too, or its row disappears.
void RegisterAll() {
    Register("MD5/ours", [](benchmark::State& s) { Throughput(s, MD5::Calculate); });
    Register("MD5/OpenSSL", [](benchmark::State& s) {
        Throughput(s, [](auto bytes) { return OpenSslDigest(EVP_md5(), bytes); });
    });
    Register("Crc32/ours", [](benchmark::State& s) {
        Throughput(s, [](auto bytes) { return Crc32().ComputeChecksum(bytes); });
    });
    Register("Crc32/ours-portable", [](benchmark::State& s) {
        Throughput(s,
                   [](auto bytes) { return Crc32(DigestPath::Portable).ComputeChecksum(bytes); });
    });
    Register("Crc32/zlib", [](benchmark::State& s) {
        // crc32_z takes its length as a size_t, and 0 is the starting value of a CRC-32.
        Throughput(s, [](auto bytes) { return crc32_z(0, bytes.data(), bytes.size()); });
    });
    Register("Crc64/ours", [](benchmark::State& s) {
        Throughput(s, [](auto bytes) { return Crc64::ComputeChecksum(bytes, 0); });
    });
    Register("Crc64/ours-portable", [](benchmark::State& s) {
        Throughput(
            s, [](auto bytes) { return Crc64::ComputeChecksum(bytes, 0, DigestPath::Portable); });
    });
    Register("SHA256/ours", [](benchmark::State& s) {
        Throughput(s, [](auto bytes) { return Sha256(bytes, DigestPath::Fastest); });
    });
    Register("SHA256/ours-portable", [](benchmark::State& s) {
        Throughput(s, [](auto bytes) { return Sha256(bytes, DigestPath::Portable); });
    });
    Register("SHA256/OpenSSL", [](benchmark::State& s) {
        Throughput(s, [](auto bytes) { return OpenSslDigest(EVP_sha256(), bytes); });
    });
}

// The console table as usual, plus the median throughput of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that a saved log stays readable.
    SummaryReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    // Prints the usual table rows first, then stores the median rates for PrintSummary.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.aggregate_name == "median" && rate != run.counters.end()) {
                // function_name is the registered name without the suffixes for minimum time,
                // repeats and real time, so the key is just "MD5/ours".
                _bytesPerSecond[run.run_name.function_name] = rate->second.value;
            }
        }
    }

    // Call it after the benchmarks have run, since ReportRuns fills the map it reads.
    void PrintSummary() const {
        std::printf("\nSummary: %zu MiB buffer, median of 3, GB/s = 10^9 bytes per second\n",
                    BUFFER_SIZE >> 20);
        std::printf("CPU: PCLMULQDQ %s, SHA extensions %s\n", Has(1, 0, ECX, 1) ? "yes" : "no",
                    Has(7, 0, EBX, 29) ? "yes" : "no");
        PrintRatio("MD5", "MD5/ours", "MD5/OpenSSL", 0.9);
        PrintRatio("Crc32", "Crc32/ours", "Crc32/zlib", 1.0);
        // An aim of 0 means the ratio is printed for information, without a target.
        PrintRatio("Crc32 portable", "Crc32/ours-portable", "Crc32/zlib", 0.0);
        PrintRatio("Crc64", "Crc64/ours", "Crc32/ours", 1.0);
        PrintRatio("Crc64", "Crc64/ours", "Crc32/zlib", 1.0);
        PrintRatio("Crc64 portable", "Crc64/ours-portable", "Crc32/ours-portable", 0.0);
        PrintRatio("SHA256", "SHA256/ours", "SHA256/OpenSSL", 0.8);
        PrintRatio("SHA256 portable", "SHA256/ours-portable", "SHA256/OpenSSL", 0.0);
    }

  private:
    enum Register { EBX, ECX };

    // Reads one CPUID feature bit; on other processors the answer is no and the parameters go
    // unused.
    static bool Has([[maybe_unused]] unsigned leaf, [[maybe_unused]] unsigned subleaf,
                    [[maybe_unused]] Register reg, [[maybe_unused]] int bit) {
#if defined(__x86_64__)
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Zero means the processor does not support this leaf, so the feature is absent.
        if (__get_cpuid_count(leaf, subleaf, &eax, &ebx, &ecx, &edx) == 0) {
            return false;
        }
        return (((reg == EBX ? ebx : ecx) >> bit) & 1) != 0;
#else
        return false;
#endif
    }

    // A ratio above 1 means ours is faster: 1.8e9 against 2.0e9 bytes per second prints 1.80, 2.00
    // and 0.90. The aim is only printed and does not change the exit status.
    void PrintRatio(const char* label, const std::string& ours, const std::string& peer,
                    double aim) const {
        const auto oursRate = _bytesPerSecond.find(ours);
        const auto peerRate = _bytesPerSecond.find(peer);
        // A benchmark left out by a command-line filter has no rate, so its row is skipped.
        if (oursRate == _bytesPerSecond.end() || peerRate == _bytesPerSecond.end()) {
            return;
        }
        std::printf("%-16s ours %6.2f GB/s  %-22s %6.2f GB/s  ratio %5.2f", label,
                    oursRate->second / 1e9, peer.c_str(), peerRate->second / 1e9,
                    oursRate->second / peerRate->second);
        if (aim > 0) {
            std::printf("  (aim >= %.2f)", aim);
        }
        std::printf("\n");
    }

    std::map<std::string, double> _bytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    // Initialize removes the flags it knows from argv, so whatever remains is reported as
    // unrecognized and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Buffer();  // filled before the first measurement
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
