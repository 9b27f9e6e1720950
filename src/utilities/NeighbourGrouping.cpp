#include "utilities/NeighbourGrouping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace {

// Smallest first; a volume that is not a number counts as smaller than any other, so the order
// stays a strict weak one whatever the boxes hold.
bool SmallerVolume(float a, float b) {
    if (std::isnan(a))
        return !std::isnan(b);
    return !std::isnan(b) && a < b;
}

bool IsFinite(Engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The candidates, bucketed by cell. Each cell lists its candidates by their rank in the
// candidates' order and drops those already grouped as it is next read.
class NeighbourGrouping::Grid {
  public:
    // Null when some position cannot be placed exactly (see the header).
    static std::optional<Grid> Build(std::span<const Object> objects,
                                     std::span<const size_t> candidates, float threshold) {
        // The smallest threshold whose square is still a normal float, so that the rounding
        // argument for the distance holds; no upper bound is needed (a square that overflows
        // reads as infinitely far).
        constexpr float kSmallestThreshold = 0x1p-60f;
        if (!(threshold >= kSmallestThreshold) || !std::isfinite(threshold))
            return std::nullopt;
        Grid grid;
        // A hair over the threshold: two cells apart then means farther than the threshold,
        // whichever way the division below rounds a position lying on a cell's edge.
        grid._cellSize = static_cast<double>(threshold) * (1.0 + 0x1p-20);
        grid._threshold = threshold;
        grid._positions.reserve(candidates.size());
        std::vector<uint32_t> cellOf(candidates.size(), kUnplaced);
        std::vector<uint32_t> counts;
        grid._cellIds.reserve(candidates.size());
        for (size_t rank = 0; rank < candidates.size(); ++rank) {
            const Engine::Vector3 position = objects[candidates[rank]].position;
            grid._positions.push_back(position);
            // A position that is not finite is never closer than the threshold to anything: it
            // forms a group of its own and stays out of the cells.
            if (!IsFinite(position))
                continue;
            const std::optional<Cell> cell = grid.CellOf(position);
            if (!cell)
                return std::nullopt;
            auto [found, added] =
                grid._cellIds.try_emplace(*cell, static_cast<uint32_t>(counts.size()));
            if (added)
                counts.push_back(0);
            cellOf[rank] = found->second;
            ++counts[found->second];
        }
        grid._start.resize(counts.size() + 1, 0);
        std::partial_sum(counts.begin(), counts.end(), grid._start.begin() + 1);
        grid._live.assign(counts.begin(), counts.end());
        grid._members.resize(grid._start.back());
        std::vector<uint32_t> filled(counts.size(), 0);
        for (size_t rank = 0; rank < candidates.size(); ++rank) {
            if (cellOf[rank] == kUnplaced)
                continue;
            const uint32_t cell = cellOf[rank];
            grid._members[grid._start[cell] + filled[cell]++] = static_cast<uint32_t>(rank);
        }
        grid._grouped.assign(candidates.size(), false);
        return grid;
    }

    // Takes the seed of the given rank (not yet grouped) and its neighbours: their ranks, in
    // order.
    std::vector<uint32_t> TakeNeighbours(uint32_t seed) {
        _grouped[seed] = true;
        std::vector<uint32_t> neighbours;
        const Engine::Vector3 at = _positions[seed];
        if (!IsFinite(at))
            return neighbours;
        const Cell centre = *CellOf(at);
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dz = -1; dz <= 1; ++dz) {
                    const auto found =
                        _cellIds.find(Cell{centre.x + dx, centre.y + dy, centre.z + dz});
                    if (found != _cellIds.end())
                        Scan(found->second, at, neighbours);
                }
            }
        }
        std::sort(neighbours.begin(), neighbours.end());
        for (uint32_t rank : neighbours)
            _grouped[rank] = true;
        return neighbours;
    }

    bool Grouped(size_t rank) const { return _grouped[rank]; }

  private:
    struct Cell {
        int32_t x, y, z;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct CellHash {
        size_t operator()(const Cell& cell) const {
            uint64_t h = static_cast<uint32_t>(cell.x);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(cell.y);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(cell.z);
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    static constexpr uint32_t kUnplaced = UINT32_MAX;
    // Cells this far out would make the rounding of a position's cell matter.
    static constexpr double kFarthestCell = 0x1p30;

    std::optional<Cell> CellOf(Engine::Vector3 position) const {
        std::array<int32_t, 3> cell{};
        const std::array<float, 3> axes{position.x, position.y, position.z};
        for (size_t axis = 0; axis < 3; ++axis) {
            const double index = std::floor(static_cast<double>(axes[axis]) / _cellSize);
            if (std::fabs(index) > kFarthestCell)
                return std::nullopt;
            cell[axis] = static_cast<int32_t>(index);
        }
        return Cell{cell[0], cell[1], cell[2]};
    }

    // Collects the cell's candidates closer to `at` than the threshold, dropping from the cell
    // those grouped before.
    void Scan(uint32_t cell, Engine::Vector3 at, std::vector<uint32_t>& neighbours) {
        uint32_t* members = _members.data() + _start[cell];
        uint32_t kept = 0;
        for (uint32_t i = 0; i < _live[cell]; ++i) {
            const uint32_t rank = members[i];
            if (_grouped[rank])
                continue;
            members[kept++] = rank;
            if (Engine::Vector3::Distance(at, _positions[rank]) < _threshold)
                neighbours.push_back(rank);
        }
        _live[cell] = kept;
    }

    double _cellSize = 0;
    float _threshold = 0;
    std::vector<Engine::Vector3> _positions;  // by rank
    std::unordered_map<Cell, uint32_t, CellHash> _cellIds;
    std::vector<uint32_t> _start;    // each cell's first member; one past the last at the end
    std::vector<uint32_t> _live;     // how many of its members may still be ungrouped
    std::vector<uint32_t> _members;  // ranks, in order within each cell
    std::vector<bool> _grouped;      // by rank
};

double NeighbourGrouping::SphereVolume(float threshold) {
    const double radius = threshold;
    return radius * radius * radius * 12.566370614359172 / 3;
}

std::vector<size_t> NeighbourGrouping::Candidates(std::span<const Object> objects, float threshold,
                                                  Groups& groups) {
    std::vector<size_t> sorted(objects.size());
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
        return SmallerVolume(objects[a].volume, objects[b].volume);
    });
    const double sphereVolume = SphereVolume(threshold);
    while (!sorted.empty() && static_cast<double>(objects[sorted.back()].volume) > sphereVolume) {
        groups.outOfThreshold.push_back(sorted.back());
        sorted.pop_back();
    }
    return sorted;
}

NeighbourGrouping::Groups NeighbourGrouping::Group(std::span<const Object> objects,
                                                   float threshold) {
    Groups groups;
    std::vector<size_t> candidates = Candidates(objects, threshold, groups);
    // Nothing lies closer than a threshold that is not above zero: each candidate stands alone.
    if (!(threshold > 0)) {
        for (size_t candidate : candidates)
            groups.neighbours.push_back({candidate});
        return groups;
    }
    std::optional<Grid> grid = Grid::Build(objects, candidates, threshold);
    if (!grid) {
        GroupEachAgainstAll(objects, std::move(candidates), threshold, groups);
        return groups;
    }
    for (size_t rank = 0; rank < candidates.size(); ++rank) {
        if (grid->Grouped(rank))
            continue;
        std::vector<size_t>& group = groups.neighbours.emplace_back();
        for (uint32_t neighbour : grid->TakeNeighbours(static_cast<uint32_t>(rank)))
            group.push_back(candidates[neighbour]);
        group.push_back(candidates[rank]);
    }
    return groups;
}

NeighbourGrouping::Groups NeighbourGrouping::GroupPairwise(std::span<const Object> objects,
                                                           float threshold) {
    Groups groups;
    GroupEachAgainstAll(objects, Candidates(objects, threshold, groups), threshold, groups);
    return groups;
}

std::vector<size_t> NeighbourGrouping::GetNeighborsObjects(size_t seed,
                                                           std::span<const size_t> remaining,
                                                           std::span<const Object> objects,
                                                           float threshold,
                                                           std::vector<size_t>& skipped) {
    std::vector<size_t> neighbours;
    skipped.clear();
    for (size_t other : remaining) {
        if (Engine::Vector3::Distance(objects[seed].position, objects[other].position) < threshold)
            neighbours.push_back(other);
        else
            skipped.push_back(other);
    }
    return neighbours;
}

void NeighbourGrouping::GroupEachAgainstAll(std::span<const Object> objects,
                                            std::vector<size_t> candidates, float threshold,
                                            Groups& groups) {
    std::vector<size_t> skipped;
    while (!candidates.empty()) {
        const size_t seed = candidates.front();
        std::vector<size_t> group = GetNeighborsObjects(seed, std::span(candidates).subspan(1),
                                                        objects, threshold, skipped);
        group.push_back(seed);
        groups.neighbours.push_back(std::move(group));
        candidates.swap(skipped);
    }
}
