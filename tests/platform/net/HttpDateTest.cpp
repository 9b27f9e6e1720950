/*
 * Checks how HTTP date text becomes a count of seconds: the accepted spellings, the century given
 * to a two-digit year, and the refusal of other text. The tests walk tables and trace each row's
 * text, so a failure names its input. The year test hands the current year to the parser, which
 * keeps its expected years independent of the clock.
 */
#include "platform/net/HttpDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/engine/Errors.h"

namespace CacheTests {
namespace {

using namespace std::chrono;
using Engine::HttpDate;

const sys_seconds kNovember6th1994 = sys_days{1994y / November / 6} + 8h + 49min + 37s;

TEST(HttpDate, ReadsTheThreeFormsOfHttp) {
    struct Case {
        const char* text;
        sys_seconds expected;
    };
    // The asctime form pads a one-digit day to two places, so the 6th and the 16th take the same
    // width. Second 60 is accepted and rolls over: 23:59:60 on 31 December 2016 equals midnight on
    // 1 January 2017.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNovember6th1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNovember6th1994},
        {"Sun Nov  6 08:49:37 1994", kNovember6th1994},
        {"Sun Nov 16 08:49:37 1994", kNovember6th1994 + days{10}},
        {"  Sun, 06 Nov 1994 08:49:37 GMT\t", kNovember6th1994},  // as a header value may come
        {"Thu, 29 Feb 2024 23:59:59 GMT", sys_days{2024y / February / 29} + 23h + 59min + 59s},
        {"Thu, 01 Jan 1970 00:00:00 GMT", sys_seconds{}},
        {"Sat, 31 Dec 2016 23:59:60 GMT", sys_days{2017y / January / 1} + 0s},  // a leap second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HttpDate::Parse(c.text), c.expected);
    }
}

TEST(HttpDate, ReadsATwoDigitYearWithinFiftyYearsOfTheCurrentOne) {
    struct Case {
        const char* text;
        int currentYear;
        int expectedYear;
    };
    // From 2025, 75 gives 2075, but 76 would lie 51 years ahead and so gives 1976. The weekday is
    // not compared with the date: 6 November 2024 was a Wednesday.
    const Case cases[] = {
        {"Sunday, 06-Nov-94 08:49:37 GMT", 2025, 1994},
        {"Monday, 06-Nov-24 08:49:37 GMT", 2025, 2024},
        {"Monday, 06-Nov-75 08:49:37 GMT", 2025, 2075},  // exactly 50 years ahead
        {"Monday, 06-Nov-76 08:49:37 GMT", 2025, 1976},
        {"Monday, 06-Nov-01 08:49:37 GMT", 2099, 2101},
        {"Monday, 06-Nov-49 08:49:37 GMT", 1999, 2049},
        {"Monday, 06-Nov-50 08:49:37 GMT", 2000, 2050},  // 50 ahead rather than 50 back
        {"Monday, 06-Nov-51 08:49:37 GMT", 2000, 1951},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const sys_seconds parsed = HttpDate::Parse(c.text, year{c.currentYear});
        EXPECT_EQ(year_month_day{floor<days>(parsed)}.year(), year{c.expectedYear});
    }
}

TEST(HttpDate, RefusesAnythingElse) {
    // The weekday must still be a known name, and second 61 is refused although 60 is read.
    const char* const texts[] = {
        "",
        "yesterday",
        "Sun, 06 Nov 1994 08:49:37",      // no zone
        "Sun, 06 Nov 1994 08:49:37 UTC",  // only GMT is HTTP's
        "Sun, 6 Nov 1994 08:49:37 GMT",   // one-digit day
        "Sun, 06 November 1994 08:49:37 GMT",
        "Sun, 06 Nov 94 08:49:37 GMT",
        "Sun, 31 Feb 1994 08:49:37 GMT",  // no such day
        "Sun, 06 Nov 1994 24:00:00 GMT",
        "Sun, 06 Nov 1994 08:60:00 GMT",
        "Sun, 06 Nov 1994 08:49:61 GMT",
        "Sun, 06 Nov 1994 08:49:37 GMT and more",
        "Xyz, 06 Nov 1994 08:49:37 GMT",
        "Sun,06 Nov 1994 08:49:37 GMT",
        "Sun Nov 6 08:49:37 1994",  // asctime leads a one-digit day with a space
        "1994-11-06T08:49:37Z",
        "784111777",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(HttpDate::Parse(text), Engine::FormatException);
    }
}

}  // namespace
}  // namespace CacheTests
