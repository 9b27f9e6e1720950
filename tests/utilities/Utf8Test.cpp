/*
 * Checks that UTF-8 validation accepts well-formed text, including an inner nul, and rejects
 * stray, cut-off, overlong and surrogate bytes.
 */
#include "utilities/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace UtilitiesTests {
namespace {

using namespace std::string_literals;

TEST(Utf8, TellsWellFormedTextFromBytesThatAreNot) {
    // The texts are std::string so that the s literal keeps its length beyond the \0.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"é ✓ 𝄞", true},
        {"\xEF\xBF\xBD", true},  // the replacement character itself is text
        {"nul \0 inside"s, true},
        {"\xFF", false},
        {"cut \xE2\x9C", false},
        {"\xC0\xAF", false},      // an overlong '/'
        {"\xED\xA0\x80", false},  // a surrogate
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(Corvane::Core::Utf8::IsValid(text), valid) << testing::PrintToString(text);
}

}  // namespace
}  // namespace UtilitiesTests
