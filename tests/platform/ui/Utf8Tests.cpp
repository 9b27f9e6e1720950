/*
 * Checks the UTF-8 helpers against hand-written lists of the byte offsets where characters start.
 * One list per text serves as the answer for walking forward, walking backward, counting, finding
 * the i-th character and snapping an offset to its character, so the helpers must agree with each
 * other on malformed input too.
 */
#include "platform/ui/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every place a character starts, walking forward and back: the two walks agree.
std::vector<size_t> Forward(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at = Engine::Utf8::Next(text, at))
        starts.push_back(at);
    return starts;
}
std::vector<size_t> Backward(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t at = text.size(); at > 0;) {
        // Previous must return a smaller offset each time or this loop never ends. Inserting at
        // the front keeps the list ascending, comparable with Forward's.
        at = Engine::Utf8::Previous(text, at);
        starts.insert(starts.begin(), at);
    }
    return starts;
}

struct WalkCase {
    const char* name;
    std::string text;
    std::vector<size_t> starts;
};

class Utf8Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Utf8Walk, StepsByWholeCharactersAndCountsAMalformedByteAsOne) {
    const WalkCase& c = GetParam();
    EXPECT_EQ(Forward(c.text), c.starts);
    EXPECT_EQ(Backward(c.text), c.starts);
    EXPECT_EQ(Engine::Utf8::Count(c.text), c.starts.size());
    for (size_t i = 0; i < c.starts.size(); ++i)
        EXPECT_EQ(Engine::Utf8::OffsetOf(c.text, i), c.starts[i]);
    // Inside a character is its start.
    for (size_t offset = 0; offset < c.text.size(); ++offset) {
        size_t start = 0;
        // The starts ascend, so the last one not past the offset wins: with starts 0, 2, 5, offset
        // 4 gives 2.
        for (size_t s : c.starts)
            start = s <= offset ? s : start;
        EXPECT_EQ(Engine::Utf8::Boundary(c.text, offset), start) << offset;
    }
}

// The accented text has characters of 2, 3 and 4 bytes, hence starts 0, 2 and 5.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8Walk,
    ::testing::Values(WalkCase{"Ascii", "abc", {0, 1, 2}},
                      WalkCase{"Accents", "è€\xF0\x9F\x98\x80", {0, 2, 5}},
                      // A continuation byte on its own, and a three-byte lead cut short.
                      WalkCase{"StrayContinuation",
                               "a\x80"
                               "b",
                               {0, 1, 2}},
                      WalkCase{"TruncatedSequence",
                               "\xE2\x82"
                               "x",
                               {0, 1, 2}},
                      WalkCase{"OverlongEncoding", "\xC0\xAF", {0, 1}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
