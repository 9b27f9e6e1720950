#include "platform/bundle/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonNestingTest, CountsContainersNotTheBracketsInsideStrings) {
    const struct {
        std::string text;
        size_t depth;
    } cases[] = {
        {"42", 0},
        {"[]", 1},
        {R"({"a": [1, {"b": [[]]}]})", 5},
        {R"(["]]]]", "[[[["])", 1},
        {R"(["a \" [ quoted", {"k\\": [2]}])", 3},  // an escaped quote does not end the string
        {R"([{}, {}, {}])", 2},
        {std::string(300, '[') + std::string(300, ']'), 300},
        {"]]][", 1},  // closers before any opener do not go below zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(Engine::JsonNestingDepth(c.text), c.depth) << c.text;
}

}  // namespace
