// Reading a scene bundle's table of contents: the time per chunk stays flat from a thousand to a
// million chunks (the table is parsed in time linear in its size). Each bundle holds only its
// chunk list, so the figure is the table's own cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/bundle/SceneBundleFormat.h"
#include "platform/bundle/SceneBundleReader.h"

namespace {

void PutUint(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::shared_ptr<const std::vector<uint8_t>> BundleOfChunks(size_t chunks) {
    std::string table = "{\"chunks\":[";
    for (size_t i = 0; i < chunks; ++i) {
        table += (i ? ",{\"offset\":" : "{\"offset\":") + std::to_string(i * 16) +
                 ",\"size\":16,\"codec\":\"none\",\"rawSize\":16}";
    }
    table +=
        "],\"images\":[],\"textures\":[],\"meshes\":[],\"materials\":[],\"objects\":[],\"scenes\":["
        "]}";
    const size_t dataOffset = (Engine::kSceneBundleHeaderSize + table.size() + 15) / 16 * 16;
    const size_t dataSize = chunks * 16;
    auto bytes = std::make_shared<std::vector<uint8_t>>(dataOffset + dataSize, 0);
    std::memcpy(bytes->data(), Engine::kSceneBundleMagic, 8);
    PutUint(*bytes, 8, Engine::kSceneBundleVersion, 4);
    PutUint(*bytes, 16, table.size(), 8);
    PutUint(*bytes, 24, dataOffset, 8);
    PutUint(*bytes, 32, dataSize, 8);
    std::memcpy(bytes->data() + Engine::kSceneBundleHeaderSize, table.data(), table.size());
    Engine::BundleChecksum sum;
    sum.Add(std::span(*bytes).subspan(Engine::kSceneBundleHeaderSize));
    PutUint(*bytes, 40, sum.Value(), 8);
    return bytes;
}

void ReadTheTable(benchmark::State& state) {
    const auto chunks = static_cast<size_t>(state.range(0));
    const auto bytes = BundleOfChunks(chunks);
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::SceneBundleReader::Read(bytes));
    state.counters["per chunk"] = benchmark::Counter(
        static_cast<double>(chunks) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["table MB"] = static_cast<double>(bytes->size()) / 1e6;
}
BENCHMARK(ReadTheTable)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(160000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
