#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/engine/Math.h"

// Groups small objects that lie near each other, on plain records, so that scene objects, a
// benchmark and a comparison with the pairwise definition all share one implementation.
//
// The rule: objects larger than a ball of radius `threshold` stay out; the rest, smallest first
// (ties in input order), are taken one seed at a time, the smallest left, and each seed gathers
// every remaining object strictly closer to its pivot than the threshold. Grouping by the seed
// alone is the rule: two members of one group may lie farther apart than the threshold.
//
// Comparing each seed with every remaining object costs n² for n small objects. A uniform grid
// of cells a little larger than the threshold finds the same neighbours in the seed's cell and
// the 26 around it: whatever lies two cells away is farther than the threshold even after the
// single-precision rounding of the distance. A threshold not above zero leaves every object
// alone; scenes the grid cannot place exactly (an infinite threshold or one below 2^-60, or
// positions more than 2^30 cells out) are grouped by the pairwise comparison instead. Volumes
// that are not numbers sort below all others; positions that are not finite are never anyone's
// neighbours.
class NeighbourGrouping {
  public:
    struct Object {
        Engine::Vector3 position;  // the pivot, not the centre of the box
        float volume;              // of the world box, in single precision
    };
    // Indices into the objects given.
    struct Groups {
        // Each group: the seed's neighbours in order, then the seed.
        std::vector<std::vector<size_t>> neighbours;
        // The objects too large to group, largest first.
        std::vector<size_t> outOfThreshold;
    };

    // 4π/3 × threshold³ in double precision, which a volume must not exceed to be grouped.
    static double SphereVolume(float threshold);

    static Groups Group(std::span<const Object> objects, float threshold);
    // The same groups by the rule as written, each seed compared with every remaining candidate:
    // what the grid stands in for where it cannot place a scene, and what it is measured against.
    static Groups GroupPairwise(std::span<const Object> objects, float threshold);

  private:
    class Grid;

    // The objects small enough to group, smallest first; the others go to outOfThreshold.
    static std::vector<size_t> Candidates(std::span<const Object> objects, float threshold,
                                          Groups& groups);

    // Splits the remaining candidates (given in their order, the seed not among them) into the
    // seed's neighbours and the others, both in their order.
    static std::vector<size_t> GetNeighborsObjects(size_t seed, std::span<const size_t> remaining,
                                                   std::span<const Object> objects, float threshold,
                                                   std::vector<size_t>& skipped);
    static void GroupEachAgainstAll(std::span<const Object> objects, std::vector<size_t> candidates,
                                    float threshold, Groups& groups);
};
