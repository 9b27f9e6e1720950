// The cost of grouping the small parts of a large model by nearness.
//
// 100,000 parts (pivot and box volume) with a threshold of 1: a third spread evenly through a
// cube of side 46 (about five others within the threshold of each), a third in tight clusters
// of about 25, a third in long rows 0.5 apart, every tenth part too large to group. The grid
// grouping of the library is timed on the whole (the median of five runs) and the pairwise rule,
// each seed compared with every remaining candidate, on 5,000, 10,000 and 20,000 of them; its
// time for the whole is extrapolated from the largest of those by the square of the count. On
// the smaller counts both must give the same groups, or the bench says so and fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <vector>

#include "utilities/NeighbourGrouping.h"

namespace {

using Engine::Vector3;
using Object = NeighbourGrouping::Object;

constexpr float kThreshold = 1.0f;
constexpr size_t kParts = 100'000;

std::vector<Object> ModelParts(size_t count) {
    std::mt19937 random(19);
    std::uniform_real_distribution<float> unit(0, 1);
    const float side = 46;
    std::vector<Object> parts;
    parts.reserve(count);
    Vector3 cluster, row;
    for (size_t i = 0; i < count; ++i) {
        Vector3 at;
        switch (i % 3) {
            case 0:
                at = {unit(random) * side, unit(random) * side, unit(random) * side};
                break;
            case 1:
                if (i % 75 == 1)
                    cluster = {unit(random) * side, unit(random) * side, unit(random) * side};
                at = cluster + Vector3(unit(random), unit(random), unit(random)) * 0.8f;
                break;
            default:
                if (i % 300 == 2)
                    row = {unit(random) * side, unit(random) * side, unit(random) * side};
                at = row + Vector3(0.5f * static_cast<float>(i % 300 / 3), 0, 0);
        }
        const float volume = i % 10 == 0 ? 20.0f : 0.001f + unit(random) * 0.1f;
        parts.push_back({at, volume});
    }
    return parts;
}

template <class Run>
double Seconds(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::vector<Object> parts = ModelParts(kParts);

    std::vector<double> runs;
    NeighbourGrouping::Groups groups;
    for (int run = 0; run < 5; ++run)
        runs.push_back(Seconds([&] { groups = NeighbourGrouping::Group(parts, kThreshold); }));
    std::sort(runs.begin(), runs.end());
    std::printf("grid grouping of %zu parts: %.3f s (median of 5; %zu groups, %zu too large)\n",
                parts.size(), runs[2], groups.neighbours.size(), groups.outOfThreshold.size());

    double pairwiseSeconds = 0;
    size_t pairwiseCount = 0;
    for (size_t count : {5'000u, 10'000u, 20'000u}) {
        const std::span<const Object> some(parts.data(), count);
        NeighbourGrouping::Groups pairwise, grid;
        pairwiseSeconds =
            Seconds([&] { pairwise = NeighbourGrouping::GroupPairwise(some, kThreshold); });
        const double gridSeconds =
            Seconds([&] { grid = NeighbourGrouping::Group(some, kThreshold); });
        pairwiseCount = count;
        std::printf("%6zu parts: pairwise %.3f s, grid %.4f s (%.0f times faster)\n", count,
                    pairwiseSeconds, gridSeconds, pairwiseSeconds / gridSeconds);
        if (pairwise.neighbours != grid.neighbours ||
            pairwise.outOfThreshold != grid.outOfThreshold) {
            std::printf("the grid's groups differ from the pairwise rule's at %zu parts\n", count);
            return 1;
        }
    }
    const double scale = static_cast<double>(kParts) / static_cast<double>(pairwiseCount);
    const double extrapolated = pairwiseSeconds * scale * scale;
    std::printf("pairwise grouping of %zu parts, extrapolated: %.1f s (%.0f times the grid's)\n",
                kParts, extrapolated, extrapolated / runs[2]);
    return 0;
}
