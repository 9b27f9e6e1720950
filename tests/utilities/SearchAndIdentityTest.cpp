/*
 * Checks keyword search, the combining of predicates, and the lookup of entities by number. Entity
 * serves both the search and the number tests: it matches keywords by substring and counts how
 * often it is asked. StringSearchManager is given only the entities, while DefaultSearchManager
 * also takes the function that tests an element against a keyword. Search results are evaluated
 * when walked, so a test may build one, change the list behind it, and then read it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "support/LogCapture.h"
#include "utilities/DefaultSearchManager.h"
#include "utilities/IIdEntity.h"
#include "utilities/INamedEntity.h"
#include "utilities/IdEntityManager.h"
#include "utilities/PredicateBuilder.h"
#include "utilities/StringSearchManager.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::Enumerable;
using Corvane::Core::Id::IdEntityManager;
using Corvane::Core::Search::DefaultSearchManager;
using Corvane::Core::Search::Predicate;
using Corvane::Core::Search::PredicateBuilder;
using Corvane::Core::Search::StringSearchManager;

// A named, numbered entity that matches the keywords its name contains.
class Entity final : public Corvane::Core::Search::ISearchedEntity,
                     public Corvane::Core::Id::IIdEntity,
                     public Corvane::Core::Id::INamedEntity {
  public:
    Entity(std::string name, std::optional<int64_t> id = std::nullopt)
        : _name(std::move(name)), _id(id) {}
    // An empty keyword is found at position 0 of any name, so it matches every entity.
    bool Search(const std::string& keyword) const override {
        ++searches;
        return _name.find(keyword) != std::string::npos;
    }
    std::optional<int64_t> Id() const override { return _id; }
    std::string Name() const override { return _name; }

    // Mutable because Search is const; it lets a test see whether a search has run yet.
    mutable int searches = 0;

  private:
    std::string _name;
    std::optional<int64_t> _id;
};

using Entities = std::vector<std::shared_ptr<Entity>>;

// Walking the sequence is what runs a pending search, so calling this twice on one result searches
// twice.
std::vector<std::string> Names(const Enumerable<std::shared_ptr<Entity>>& found) {
    std::vector<std::string> names;
    for (const auto& entity : found)
        names.push_back(entity->Name());
    return names;
}

// Returned by shared pointer so that a test can keep hold of the very list the manager reads and
// change it later.
std::shared_ptr<Entities> Greek() {
    return std::make_shared<Entities>(Entities{std::make_shared<Entity>("alpha"),
                                               std::make_shared<Entity>("beta"),
                                               std::make_shared<Entity>("gamma")});
}

// Fails the build, not a test, if Enumerable stops working as a standard input range.
static_assert(std::ranges::input_range<Enumerable<int>>);

struct SearchCase {
    std::string name;
    std::vector<std::string> keywords;
    std::vector<std::string> found;
};

class KeywordSearch : public ::testing::TestWithParam<SearchCase> {};

// The order of the entities decides, not that of the keywords: "ga", "al" still gives alpha before
// gamma. An entity matching several keywords, as alpha does with "a", "ph" and "alpha", appears
// once.
TEST_P(KeywordSearch, KeepsTheEntitiesMatchingAnyKeywordInTheirOrderOnce) {
    StringSearchManager<std::shared_ptr<Entity>> manager{Enumerable(Greek())};
    EXPECT_EQ(Names(manager.Search(GetParam().keywords)), GetParam().found);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordSearch,
    ::testing::Values(
        SearchCase{"TwoKeywords", {"al", "ga"}, {"alpha", "gamma"}},
        SearchCase{"KeywordsInAnotherOrder", {"ga", "al"}, {"alpha", "gamma"}},
        SearchCase{"SeveralMatchesOfOneEntity", {"a", "ph", "alpha"}, {"alpha", "beta", "gamma"}},
        SearchCase{"NoKeywords", {}, {}}, SearchCase{"NoMatch", {"zeta"}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(SearchManager, AnEmptyKeywordIsLoggedAndStillUsed) {
    TestSupport::LogCapture log;
    StringSearchManager<std::shared_ptr<Entity>> manager{Enumerable(Greek())};
    // Every name contains the empty keyword.
    EXPECT_EQ(Names(manager.Search({""})), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(log.Count("Search a null keyword"), 1u) << log.All();
}

TEST(SearchManager, TheResultIsReadWhenWalkedAndFollowsTheSequence) {
    const auto entities = Greek();
    StringSearchManager<std::shared_ptr<Entity>> manager{Enumerable(entities)};
    const auto found = manager.Search({"ga"});
    EXPECT_EQ((*entities)[0]->searches, 0) << "nothing is tested before the result is read";

    EXPECT_EQ(Names(found), (std::vector<std::string>{"gamma"}));
    // The list becomes alpha, beta, omega once gamma at index 2 is erased. The same result object,
    // walked again, now yields omega, which also contains "ga"; a cached result would still say
    // gamma.
    entities->push_back(std::make_shared<Entity>("omega"));
    entities->erase(entities->begin() + 2);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"omega"}));
}

TEST(SearchManager, APlainCollectionIsSearchedTheSameWay) {
    DefaultSearchManager<std::string> manager{
        Enumerable(std::vector<std::string>{"red", "green", "blue"}),
        [](const std::string& colour, const std::string& keyword) {
            return colour.starts_with(keyword);
        }};
    // Green comes before blue although "b" is the first keyword, because the collection's order is
    // kept.
    EXPECT_EQ(manager.Search({"b", "g"}).ToList(), (std::vector<std::string>{"green", "blue"}));
    // Searching does not narrow the manager's own sequence: all three colours are still there.
    EXPECT_EQ(manager.EnititesWhereSearch().ToList().size(), 3u);
}

TEST(SearchManager, MissingArgumentsAreNamed) {
    const DefaultSearchManager<int>::SearchExpression test = [](int, const std::string&) {
        return true;
    };
    try {
        // A default-constructed Enumerable counts as missing. Both arguments are missing here, and
        // the sequence is the one reported.
        DefaultSearchManager<int> manager(Enumerable<int>(), nullptr);
        FAIL() << "no error";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "enititesWhereSearch");
    }
    try {
        // Empty() is a real sequence with no elements, so it is accepted and the missing function
        // is named instead.
        DefaultSearchManager<int> manager(Enumerable<int>::Empty(), nullptr);
        FAIL() << "no error";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "searchExpression");
    }
    EXPECT_THROW(DefaultSearchManager<int>(Enumerable(std::shared_ptr<std::vector<int>>()), test),
                 Engine::ArgumentNullException);
}

TEST(PredicateBuilder, CombinesAndStopsAsSoonAsTheAnswerIsKnown) {
    int secondCalls = 0;
    const Predicate<int> even = [](int n) { return n % 2 == 0; };
    // The counter is captured by reference, so copies of this predicate held by the combined ones
    // still count here, and resetting it below works for them too.
    const Predicate<int> counted = [&](int n) {
        ++secondCalls;
        return n > 10;
    };
    EXPECT_TRUE(PredicateBuilder::True<int>()(0));
    EXPECT_FALSE(PredicateBuilder::False<int>()(0));

    const Predicate<int> either = PredicateBuilder::Or(even, counted);
    EXPECT_TRUE(either(4));
    EXPECT_EQ(secondCalls, 0) << "or: the second test is skipped after a yes";
    // 11 and 3 are odd, so each needs the second test, which makes two calls; 4 was settled by the
    // first.
    EXPECT_TRUE(either(11));
    EXPECT_FALSE(either(3));
    EXPECT_EQ(secondCalls, 2);

    secondCalls = 0;
    const Predicate<int> both = PredicateBuilder::And(even, counted);
    EXPECT_FALSE(both(3));
    EXPECT_EQ(secondCalls, 0) << "and: the second test is skipped after a no";
    // 12 and 4 pass the first test and reach the second, again two calls; 3 was rejected before
    // it.
    EXPECT_TRUE(both(12));
    EXPECT_FALSE(both(4));
    EXPECT_EQ(secondCalls, 2);

    // A missing operand is refused when the predicates are combined, not later when the result is
    // called.
    EXPECT_THROW(PredicateBuilder::Or(even, Predicate<int>()), Engine::ArgumentNullException);
}

TEST(IdEntityManager, MapsTheNumberedEntities) {
    const Entities entities{std::make_shared<Entity>("one", 1), std::make_shared<Entity>("none"),
                            std::make_shared<Entity>("three", 3)};
    const IdEntityManager<std::shared_ptr<Entity>> manager(entities);
    // The entity without a number is left out without an error, so three entities give two
    // entries.
    EXPECT_EQ(manager.Count(), 2u);
    EXPECT_EQ(manager.Get(3)->Name(), "three");

    std::shared_ptr<Entity> found;
    EXPECT_TRUE(manager.TryGetValue(1, found));
    EXPECT_EQ(found->Name(), "one");
    // For an unknown number TryGetValue returns false, whereas Get throws.
    EXPECT_FALSE(manager.TryGetValue(2, found));
    EXPECT_THROW(manager.Get(2), Engine::KeyNotFoundException);
}

// A repeated number is an error rather than one entity replacing the other, and the message
// carries the number so the clash can be traced.
TEST(IdEntityManager, TwoEntitiesWithOneNumberFailConstruction) {
    const Entities entities{std::make_shared<Entity>("first", 7),
                            std::make_shared<Entity>("second", 7)};
    try {
        IdEntityManager<std::shared_ptr<Entity>> manager(entities);
        FAIL() << "no error";
    } catch (const Engine::ArgumentException& error) {
        EXPECT_NE(std::string(error.what()).find("Key: 7"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace UtilitiesTests
