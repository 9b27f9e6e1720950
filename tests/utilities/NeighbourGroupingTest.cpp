/*
 * Checks a fast neighbour grouping against a plain pairwise one, then checks the same rules on
 * scene objects. ReferenceGrouping sets aside objects bigger than a ball of the threshold's
 * radius, then lets the smallest object left take all others closer than the threshold, and
 * repeats. Both groupings get the same input from RandomScene, and their index lists must agree in
 * order as well as in content. The scene tests build cubes with Part and compare names, so that a
 * failure shows which object went astray.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/graphics/Renderer.h"
#include "support/DrivenEngine.h"
#include "support/UnitBox.h"
#include "utilities/NeighbourGrouping.h"
#include "utilities/SceneObjectExstensions.h"

namespace UtilitiesTests {
namespace {

using Engine::SceneObject;
using Engine::Vector3;
using Object = NeighbourGrouping::Object;

// The grouping as first written: each seed compared with every remaining candidate.
NeighbourGrouping::Groups ReferenceGrouping(const std::vector<Object>& objects, float threshold) {
    // Indices are sorted rather than objects, because the groups are reported as positions in the
    // caller's list.
    std::vector<size_t> sorted(objects.size());
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    // The sort is stable so that objects of equal volume keep their input order. Ties are common
    // in the scenes, and a different order among them would choose other seeds and so form other
    // groups.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return objects[a].volume < objects[b].volume; });
    NeighbourGrouping::Groups groups;
    // The volume of a ball whose radius is the threshold, four thirds of pi times the cube, in
    // double: threshold 1 gives about 4.18879 and threshold 0.5 about 0.5236.
    const double sphere = std::pow(static_cast<double>(threshold), 3) * 12.566370614359172 / 3;
    // Takes from the back, so the objects set aside are listed from the largest down. An object
    // exactly as large as the ball stays in. With a threshold that is not a number the comparison
    // is false and nothing is set aside; with a zero or negative one anything of positive volume
    // goes.
    while (!sorted.empty() && objects[sorted.back()].volume > sphere) {
        groups.outOfThreshold.push_back(sorted.back());
        sorted.pop_back();
    }
    while (!sorted.empty()) {
        const size_t seed = sorted.front();
        std::vector<size_t> group, skipped;
        // Starts behind the seed, which therefore lands in neither list. Each round removes at
        // least the seed, so the outer loop ends even when no distance compares as smaller.
        for (size_t i = 1; i < sorted.size(); ++i) {
            // Distances are measured from the seed alone and in float. Two positions at infinity
            // differ by a value that is not a number, so they do not become neighbours although
            // they are equal.
            const Vector3 d = objects[seed].position - objects[sorted[i]].position;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < threshold)
                group.push_back(sorted[i]);
            else
                skipped.push_back(sorted[i]);
        }
        // The seed goes in after its neighbours, so the last entry of a group is its smallest
        // object, or the earliest of several equally small ones.
        group.push_back(seed);
        groups.neighbours.push_back(std::move(group));
        // The skipped objects are still in volume order, so the next front is again the smallest
        // without another sort.
        sorted = std::move(skipped);
    }
    return groups;
}

// Objects in clusters, some stacked at one point, some on a lattice whose spacing is the
// threshold (neighbours exactly at the threshold distance), volumes from a few values so that
// ties are common, a few of them too large to group.
std::vector<Object> RandomScene(unsigned seed, size_t count, float threshold) {
    // The seed makes a scene repeatable with one toolchain. Another library or compiler may draw
    // other numbers, as the distribution's method and the order of constructor arguments are not
    // fixed, but both groupings still see the same scene.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    // The side grows with the square root of the count: 400 objects at threshold 1 spread over 40
    // units.
    const float spread = threshold * std::sqrt(static_cast<float>(count)) * 2;
    // The extra one keeps the list from being empty for fewer than 20 objects, which would make
    // the modulo below divide by zero.
    std::vector<Vector3> clusters(1 + count / 20);
    // The depth is shifted by half the spread so that coordinates on both sides of zero occur.
    for (Vector3& centre : clusters)
        centre = {unit(random) * spread, unit(random) * spread, unit(random) * spread - spread / 2};
    const float volumes[] = {0.001f, 0.01f, 0.5f, 1.0f, 4.0f, 1000.0f};
    std::vector<Object> objects;
    for (size_t i = 0; i < count; ++i) {
        Vector3 position;
        switch (random() % 4) {
            case 0:  // around a cluster's centre
                position = clusters[random() % clusters.size()] +
                           Vector3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f) *
                               (threshold * 3);
                break;
            case 1:  // stacked on a cluster's centre
                position = clusters[random() % clusters.size()];
                break;
            case 2:  // a lattice point, threshold apart
                position =
                    Vector3(static_cast<float>(random() % 8), static_cast<float>(random() % 8),
                            static_cast<float>(random() % 8)) *
                    threshold;
                break;
            default:
                position = {unit(random) * spread, unit(random) * spread, unit(random) * spread};
        }
        // Volumes scale with the threshold cubed just as the ball does, so factor 4 stays slightly
        // under 4.18879 and factor 1000 is far above it whatever the threshold.
        const float volume =
            volumes[random() % std::size(volumes)] * threshold * threshold * threshold;
        objects.push_back({position, volume});
    }
    return objects;
}

TEST(NeighbourGrouping, MatchesThePairwiseDefinitionOnRandomScenes) {
    for (float threshold : {0.25f, 0.5f, 1.0f, 3.0f}) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            const std::vector<Object> objects = RandomScene(seed, 400, threshold);
            const NeighbourGrouping::Groups expected = ReferenceGrouping(objects, threshold);
            const NeighbourGrouping::Groups grouped = NeighbourGrouping::Group(objects, threshold);
            EXPECT_EQ(grouped.neighbours, expected.neighbours)
                << "threshold " << threshold << ", seed " << seed;
            EXPECT_EQ(grouped.outOfThreshold, expected.outOfThreshold)
                << "threshold " << threshold << ", seed " << seed;
            EXPECT_EQ(NeighbourGrouping::GroupPairwise(objects, threshold).neighbours,
                      expected.neighbours);
            // Guards against a comparison that proves little: the scene must yield several groups
            // and some objects that are too large.
            ASSERT_GT(expected.neighbours.size(), 1u);
            ASSERT_FALSE(expected.outOfThreshold.empty());
        }
    }
}

// Thresholds and positions the grid does not place, and positions that are not numbers.
TEST(NeighbourGrouping, MatchesThePairwiseDefinitionOutsideTheGrid) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float threshold;
        float positionScale;
        float volumeScale;
    };
    // In the tiny case squared distances near 1e-58 are below what a float can hold and become 0,
    // so the scaled objects all count as neighbours. In the infinite case an infinite distance is
    // still not smaller than the threshold.
    for (const Case& c : {Case{"zero", 0, 1, 1}, Case{"negative", -1, 1, 1}, Case{"nan", nan, 1, 1},
                          Case{"tiny", 1e-30f, 1e-30f, 0}, Case{"infinite", inf, 1, 1},
                          Case{"far out", 1, 1e12f, 1}}) {
        // Built with threshold 1 and scaled afterwards, because RandomScene multiplies by its
        // threshold: zero would put each object at the origin, and a value that is not a number
        // would spoil each position.
        std::vector<Object> objects = RandomScene(7, 60, 1);
        for (Object& object : objects) {
            object.position = object.position * c.positionScale;
            // Scale 0 in the tiny case keeps these objects in play; with their volumes for
            // threshold 1 they would all be larger than the minute ball.
            object.volume *= c.volumeScale;
        }
        objects.push_back({{nan, 0, 0}, 0.01f});
        objects.push_back({{inf, 0, 0}, 0.01f});
        objects.push_back({{inf, 0, 0}, 0.01f});
        const NeighbourGrouping::Groups expected = ReferenceGrouping(objects, c.threshold);
        const NeighbourGrouping::Groups grouped = NeighbourGrouping::Group(objects, c.threshold);
        EXPECT_EQ(grouped.neighbours, expected.neighbours) << c.name;
        EXPECT_EQ(grouped.outOfThreshold, expected.outOfThreshold) << c.name;
    }
}

// The same rules on scene objects: cubes measured by their renderers' world boxes.
class SceneGrouping : public ::testing::Test {
  protected:
    // The volume of a part is its size cubed, since the mesh is a unit box: size 1.5 gives 3.375,
    // which still fits the ball of threshold 1, and size 2 gives 8, which does not.
    SceneObject* Part(const std::string& name, Vector3 position, float size = 1,
                      SceneObject* parent = nullptr) {
        SceneObject* object = SceneObject::Create(name, parent);
        object->GetTransform().SetPosition(position);
        object->GetTransform().SetLocalScale({size, size, size});
        object->AddComponent<Engine::MeshFilter>()->SetSharedMesh(cube);
        object->AddComponent<Engine::MeshRenderer>();
        return object;
    }

    static std::vector<std::vector<std::string>> Names(
        const SceneObjectExstensions::NeighboursResult& result) {
        // Keeps the order of groups and of members, as both are part of what the tests compare.
        std::vector<std::vector<std::string>> names;
        for (const auto& group : result.Neighbours) {
            names.emplace_back();
            for (const SceneObject* object : group)
                names.back().push_back(object->Name());
        }
        return names;
    }
    static std::vector<std::string> Names(const std::vector<SceneObject*>& objects) {
        std::vector<std::string> names;
        for (const SceneObject* object : objects)
            names.push_back(object->Name());
        return names;
    }

    TestSupport::DrivenEngine engine;
    std::shared_ptr<Engine::Mesh> cube = TestSupport::UnitBoxMesh();
};

TEST_F(SceneGrouping, SizesAndDistancesDecideTheGroups) {
    struct Case {
        std::string name;
        std::vector<std::pair<Vector3, float>> parts;  // position and size, named p0, p1, ...
        std::vector<std::vector<std::string>> groups;
        std::vector<std::string> outOfThreshold;
    };
    // All cases use threshold 1. In the second one p0 and p1 have equal volume, so p0 comes first
    // as seed and takes p1 at 0.9; p2 lies 0.9 from p1 but 1.8 from the seed and is left to form
    // its own group.
    const std::vector<Case> cases{
        // A ball of radius 1 holds about 4.18879: a 2 x 2 x 2 cube (8) is too large.
        {"TooLargeForTheThreshold", {{{0, 0, 0}, 2}, {{5, 0, 0}, 1}}, {{"p1"}}, {"p0"}},
        {"SeedsTakeNeighboursCloserThanTheThreshold",
         {{{0, 0, 0}, 1}, {{0.9f, 0, 0}, 1}, {{1.8f, 0, 0}, 1}},
         {{"p1", "p0"}, {"p2"}},
         {}},
        {"ExactlyAtTheThresholdIsNoNeighbour",
         {{{0, 0, 0}, 1}, {{1, 0, 0}, 1}},
         {{"p0"}, {"p1"}},
         {}},
        {"SmallestFirstAndTooLargeFromTheLargestDown",
         {{{0, 0, 0}, 1.5f}, {{0.5f, 0, 0}, 0.5f}, {{9, 0, 0}, 3}, {{9, 9, 0}, 2}},
         {{"p0", "p1"}},
         {"p2", "p3"}},
        // Only the seed's distance counts: the two neighbours are 1.6 apart.
        {"MembersNeedNotBeNearEachOther",
         {{{0, 0, 0}, 0.5f}, {{-0.8f, 0, 0}, 1}, {{0.8f, 0, 0}, 1}},
         {{"p1", "p2", "p0"}},
         {}},
    };
    for (const Case& c : cases) {
        // Roots of earlier cases stay in the scene. Each case has its own root and groups just
        // that root's children, so they do not mix.
        SceneObject* root = SceneObject::Create(c.name);
        for (size_t i = 0; i < c.parts.size(); ++i)
            Part("p" + std::to_string(i), c.parts[i].first, c.parts[i].second, root);
        const auto result = SceneObjectExstensions::GroupNeighborsChildObjects(root, 1);
        EXPECT_EQ(Names(result), c.groups) << c.name;
        EXPECT_EQ(Names(result.OutOfThreshold), c.outOfThreshold) << c.name;
    }
}

TEST_F(SceneGrouping, PivotsNotBoxCentresAreCompared) {
    SceneObject* seed = Part("seed", {0, 0, 0}, 0.5f);
    // Its box lies 5 away from its pivot, which is near the seed.
    SceneObject* offset = Part("offset", {0.5f, 0, 0});
    auto moved = std::make_shared<Engine::Mesh>("moved");
    // Two opposite corners are enough to give a unit box centred 5 away from the pivot, and the
    // flat triangle just provides a sub-mesh. The pivots are 0.5 apart, the box centres 5.5, so
    // comparing centres would make two groups.
    moved->SetVertices({{4.5f, -0.5f, -0.5f}, {5.5f, 0.5f, 0.5f}});
    moved->SetSubMeshes({{0, 1, 0}});
    moved->RecalculateBounds();
    offset->GetComponent<Engine::MeshFilter>()->SetSharedMesh(moved);
    // The smaller object is passed last and is still the seed, with volume 0.125 against 1, which
    // is why it ends the group.
    const auto result = SceneObjectExstensions::GroupNeighborsObjects({offset, seed}, 1);
    EXPECT_EQ(Names(result), (std::vector<std::vector<std::string>>{{"offset", "seed"}}));
}

TEST_F(SceneGrouping, OnlyActiveObjectsWithAMeshTakePart) {
    SceneObject* inactive = Part("inactive", {0.1f, 0, 0});
    inactive->SetActive(false);
    SceneObject* underInactive = SceneObject::Create("off");
    underInactive->SetActive(false);
    // Active itself but below an inactive parent, so a check of the object's own flag would let it
    // in.
    SceneObject* hidden = Part("hidden", {0.2f, 0, 0}, 1, underInactive);
    SceneObject* plain = SceneObject::Create("plain");
    // With volume 27 it would be reported as too large if inactive objects were measured, hence
    // the check that this list is empty.
    SceneObject* large = Part("large", {0, 0, 0}, 3);
    large->SetActive(false);
    SceneObject* part = Part("part", {0, 0, 0});
    const auto result =
        SceneObjectExstensions::GroupNeighborsObjects({inactive, hidden, plain, large, part}, 1);
    EXPECT_EQ(Names(result), (std::vector<std::vector<std::string>>{{"part"}}));
    EXPECT_TRUE(result.OutOfThreshold.empty());
}

TEST_F(SceneGrouping, AMeshWithoutARendererFailsTheGrouping) {
    SceneObject* bare = SceneObject::Create("bare");
    // An object without a mesh is passed over, as the previous test shows, but one with a mesh and
    // no renderer has no world box to measure and stops the whole call.
    bare->AddComponent<Engine::MeshFilter>()->SetSharedMesh(cube);
    EXPECT_THROW(SceneObjectExstensions::GroupNeighborsObjects({Part("part", {}), bare}, 1),
                 Engine::InvalidOperationException);
}

}  // namespace
}  // namespace UtilitiesTests
