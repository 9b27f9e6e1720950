/*
 * Checks that a list of objects is reduced to those with no direct parent in the same list, using
 * a table of cases on the fixture's tree. With a1a and a but not a1, for example, both remain.
 */
#include "utilities/SceneUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneTree.h"

namespace UtilitiesTests {
namespace {

using ::testing::UnorderedElementsAreArray;

using FindParents = SceneTree;

TEST_F(FindParents, ReducesASetToItsTopmostMembers) {
    struct Case {
        std::string what;
        std::vector<Engine::SceneObject*> objects;
        std::vector<Engine::SceneObject*> expected;
    };
    const std::vector<Case> cases = {
        {"a branch and an unrelated object", {a, a1, a1a, b}, {a, b}},
        {"without the branch's top", {a1, a1a}, {a1}},
        {"climbing several levels, listed bottom first", {a1a, a1, a}, {a}},
        // The climb stops at a parent outside the set, even when an ancestor further up is in it.
        {"a gap in the chain", {a1a, a}, {a1a, a}},
        {"siblings", {a1, a2}, {a1, a2}},
        {"duplicates", {b1, b1, b}, {b}},
        {"the whole tree", {b1, a2, r, a1a, b, a, a1}, {r}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order of the result is left open, but the number of elements must match, so an
        // object returned twice would fail.
        EXPECT_THAT(Corvane::Core::SceneUtils::FindParents(c.objects),
                    UnorderedElementsAreArray(c.expected));
    }
}

}  // namespace
}  // namespace UtilitiesTests
