/*
 * Checks time-stamped file names and the decoding of bytes to text. Stamps show local time, so the
 * tests of them put a TimeZone on the stack before calling AppendTimeStamp, and its destructor
 * gives the old zone back. The overload that reads the clock has no fixed answer; its stamp is
 * held between those of two moments taken around the call.
 */
#include "utilities/StringUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace UtilitiesTests {
namespace {

using namespace std::chrono;
using Corvane::Core::StringUtils;

// Sets the time zone for the test's life. A POSIX rule needs no zone database.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        // Copied into a string, since the setenv below may overwrite the storage getenv points to.
        if (const char* previous = std::getenv("TZ"))
            _previous = previous;
        setenv("TZ", zone, 1);
        // The C library keeps the zone it has read; tzset makes it read TZ again.
        tzset();
    }
    ~TimeZone() {
        if (_previous) {
            setenv("TZ", _previous->c_str(), 1);
        } else {
            // An unset TZ differs from an empty one, so absence is restored as absence.
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> _previous;
};

TEST(StringUtils, TimeStampGoesBeforeTheExtensionInLocalTime) {
    // 7 March 2019, 09:05:03.042 UTC.
    const system_clock::time_point moment =
        sys_days{year{2019} / March / 7} + hours{9} + minutes{5} + seconds{3} + milliseconds{42};
    struct Case {
        const char* zone;
        std::string fileName, expected;
    };
    // POSIX offsets count westwards: XST-5:30 is ahead of UTC, so 09:05 becomes 14:35, and XST10
    // is behind, giving 23:05 on the 6th. Folders are dropped and the stamp goes before the last
    // dot of the name; the dot in dir.d belongs to a folder and does not count.
    for (const Case& c : std::vector<Case>{
             {"UTC0", "shots/view.png", "view20190307090503042.png"},
             {"XST-5:30", "shots/view.png", "view20190307143503042.png"},
             {"XST10", "view.png", "view20190306230503042.png"},  // the day before
             {"UTC0", "/a/b.c/archive.tar.gz", "archive.tar20190307090503042.gz"},
             {"UTC0", "notes", "notes20190307090503042"},
             {"UTC0", "dir.d/notes", "notes20190307090503042"},
             {"UTC0", ".hidden", "20190307090503042.hidden"},
             {"UTC0", "trailing.", "trailing20190307090503042"},
         }) {
        TimeZone zone(c.zone);
        EXPECT_EQ(StringUtils::AppendTimeStamp(c.fileName, moment), c.expected)
            << c.fileName << " in " << c.zone;
    }
}

TEST(StringUtils, TimeStampIsTakenNow) {
    // This zone has no daylight-saving rule, so local time does not jump back between the stamps.
    TimeZone zone("XST-5:30");
    const auto before = floor<milliseconds>(system_clock::now());
    const std::string stamped = StringUtils::AppendTimeStamp("shots/view.png");
    const auto after = system_clock::now();

    std::smatch match;
    // Seventeen digits: four for the year, two each for month, day, hour, minute and second, three
    // for milliseconds.
    ASSERT_TRUE(std::regex_match(stamped, match, std::regex(R"(view(\d{17})\.png)"))) << stamped;
    // Digit strings of one length order like the times they show.
    EXPECT_GE(match[1].str(), StringUtils::AppendTimeStamp("", before));
    EXPECT_LE(match[1].str(), StringUtils::AppendTimeStamp("", after));
}

TEST(StringUtils, BytesDecodeAsUtf8WithReplacementForMalformedSequences) {
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // A valid beginning that is cut short gives one mark: E2 82 becomes a single U+FFFD. Bytes
    // that cannot form such a beginning give one mark apiece: ED may not be followed by A0, so ED
    // A0 80 gives three.
    for (const Case& c : std::vector<Case>{
             {"well formed", {0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x91, 0x8D}, "Aé👍"},
             {"cut short", {0x41, 0xE2, 0x82}, "A\uFFFD"},
             {"cut short before ASCII", {0xF0, 0x9F, 0x91, 0x41}, "\uFFFDA"},
             {"overlong", {0xC0, 0xAF}, "\uFFFD\uFFFD"},
             {"surrogate", {0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},
             {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, "\uFFFD\uFFFD\uFFFD\uFFFD"},
             {"stray continuation", {0x80, 0x41}, "\uFFFDA"},
         }) {
        EXPECT_EQ(StringUtils::GetString(c.bytes), c.text) << c.what;
    }
}

// Only a leading byte-order mark is the file's; anywhere else it is a character of the text.
TEST(StringUtils, FileTextLosesTheLeadingByteOrderMarkOnly) {
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // The mark is the whole of EF BB BF. EF BB alone is not removed and decodes as a sequence cut
    // short.
    for (const Case& c : std::vector<Case>{
             {"marked", {0xEF, 0xBB, 0xBF, '{', '}'}, "{}"},
             {"the mark alone", {0xEF, 0xBB, 0xBF}, ""},
             {"unmarked", {'{', '}'}, "{}"},
             {"a mark inside", {'a', 0xEF, 0xBB, 0xBF}, "a\uFEFF"},
             {"only the first of two", {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}, "\uFEFF"},
             {"part of a mark", {0xEF, 0xBB}, "\uFFFD"},
         }) {
        EXPECT_EQ(StringUtils::GetFileText(c.bytes), c.text) << c.what;
    }
}

}  // namespace
}  // namespace UtilitiesTests
