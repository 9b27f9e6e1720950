/*
 * Pins down text helpers: Base64 over UTF-8, substring search by comparison mode, UTF-8 bytes and
 * lower-casing. The Base64 tests go from known pairs to round trips and then to refusals. One
 * search table serves both kinds of mode, because IgnoresCase works out the expected answer for
 * the mode in hand. The tests share no mutable state, so their order does not matter.
 */
#include "utilities/StringExtensions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"

namespace UtilitiesTests {
namespace {

using namespace std::string_literals;
using Corvane::Core::StringComparison;
using Corvane::Core::StringExtensions;

// The search test walks this list, so a mode missing here goes untested.
constexpr StringComparison kAllModes[] = {
    StringComparison::CurrentCulture,   StringComparison::CurrentCultureIgnoreCase,
    StringComparison::InvariantCulture, StringComparison::InvariantCultureIgnoreCase,
    StringComparison::Ordinal,          StringComparison::OrdinalIgnoreCase,
};

bool IgnoresCase(StringComparison mode) {
    return mode == StringComparison::CurrentCultureIgnoreCase ||
           mode == StringComparison::InvariantCultureIgnoreCase ||
           mode == StringComparison::OrdinalIgnoreCase;
}

TEST(StringExtensions, Base64OfUtf8Text) {
    struct Case {
        std::string text, base64;
    };
    // Rows are checked in both directions. A last group of one byte is padded with two signs, one
    // of two bytes with one: f gives Zg==, fo gives Zm8=.
    for (const Case& c : std::vector<Case>{
             {"", ""},
             {"f", "Zg=="},
             {"fo", "Zm8="},
             {"foo", "Zm9v"},
             {"foobar", "Zm9vYmFy"},
             {"user@example.com", "dXNlckBleGFtcGxlLmNvbQ=="},
             {"é", "w6k="},
             {"日本", "5pel5pys"},
         }) {
        EXPECT_EQ(StringExtensions::Base64Encode(c.text), c.base64) << c.text;
        EXPECT_EQ(StringExtensions::Base64Decode(c.base64), c.text) << c.base64;
    }
}

TEST(StringExtensions, Base64RoundTripsAnyText) {
    // The s literal carries its length, so the text after its \0 is part of the input; a plain
    // literal would end there.
    for (const std::string& text : {
             std::string("Quillmere"),
             std::string("Ελληνικά και Кириллица"),
             std::string("中文, 日本語, 한국어"),
             std::string("עברית العربية"),
             std::string("emoji 👍🏽 and a sign ™"),
             "line\nbreak\tand \0 a nul"s,
             std::string(1000, 'x') + "ü",
         }) {
        const std::string encoded = StringExtensions::Base64Encode(text);
        // Some encoders break lines after 76 characters. The last text would show it: 1000 bytes
        // plus two for ü make 1002, which encode to 1336 characters.
        EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(StringExtensions::Base64Decode(encoded), text) << text;
    }
}

TEST(StringExtensions, Base64DecodeRefusesWhatIsNotBase64) {
    // In turn: a length that is no multiple of four, a lone character holding only six bits, a
    // sign outside the alphabet, and padding with data after it.
    for (const char* text : {"Zg=", "Z===", "Zm9v!A==", "Zm=v"}) {
        EXPECT_THROW(StringExtensions::Base64Decode(text), Engine::FormatException) << text;
    }
}

TEST(StringExtensions, ContainsByComparisonMode) {
    for (StringComparison mode : kAllModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        // An absent source contains nothing, not even the empty text, which an empty source does
        // contain.
        EXPECT_FALSE(StringExtensions::Contains(std::nullopt, "", mode));
        EXPECT_FALSE(StringExtensions::Contains(std::nullopt, "a", mode));
        EXPECT_TRUE(StringExtensions::Contains("", "", mode));
        EXPECT_TRUE(StringExtensions::Contains("model.unity3d", ".unity3d", mode));
        EXPECT_FALSE(StringExtensions::Contains("model.unity", ".unity3d", mode));

        struct Case {
            std::string source, toCheck;
        };
        // Found only when case is ignored, in any script.
        for (const Case& c : std::vector<Case>{{"protected/VR/droid", "vr/DROID"},
                                               {"Ελληνικά", "ΛΛΗΝ"},
                                               {"Кириллица", "кирилл"},
                                               {"CAFÉ", "café"}}) {
            EXPECT_EQ(StringExtensions::Contains(c.source, c.toCheck, mode), IgnoresCase(mode))
                << c.source << " / " << c.toCheck;
        }
    }
}

TEST(StringExtensions, BytesAreUtf8WithoutAByteOrderMark) {
    // The characters take one, two and three bytes, with no EF BB BF in front.
    EXPECT_EQ(StringExtensions::GetBytes("Aé€"),
              (std::vector<uint8_t>{0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_TRUE(StringExtensions::GetBytes("").empty());
}

TEST(StringExtensions, LowerCaseFollowsTheCultureIndependentRulesForAllOfUnicode) {
    const std::pair<const char*, const char*> cases[] = {
        {"Villa", "villa"},
        {"ÄRMEL Ölberg", "ärmel ölberg"},
        {"ΣΟΦΙΑ", "σοφια"},  // one character at a time: no final-sigma rule
        {"already lower 123 ./", "already lower 123 ./"},
        {"", ""},
    };
    for (const auto& [text, lower] : cases)
        EXPECT_EQ(StringExtensions::ToLowerInvariant(text), lower) << text;
}

}  // namespace
}  // namespace UtilitiesTests
