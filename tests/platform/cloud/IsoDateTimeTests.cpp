/*
 * Checks how ISO 8601 text becomes a system_clock time point. Accepted texts are compared with
 * times built from calendar dates and durations, malformed ones must throw FormatException, and
 * well-formed times the clock cannot hold must settle on its nearest end. The three tests are
 * tables run through IsoDateTime::Parse and share no state but the constant day.
 */
#include "platform/cloud/IsoDateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"

namespace {

using namespace std::chrono;
using CloudSdk::IsoDateTime;

constexpr sys_days kDay = 2024y / May / 17;

TEST(IsoDateTimeTest, ReadsUtcAndOffsetTimesToTheNanosecond) {
    struct Case {
        std::string text;
        system_clock::time_point expected;
    };
    // An offset is subtracted to reach UTC: 11:30 at +02:00 and 04:00 at -05:30 are both 09:30. In
    // the same way 23:30 at -01:00 on 31 May is 00:30 on 1 June.
    const std::vector<Case> cases = {
        {"2024-05-17T09:30:00Z", kDay + 9h + 30min},
        {"2024-05-17T09:30:00.123Z", kDay + 9h + 30min + 123ms},
        {"2024-05-17T09:30:00.5Z", kDay + 9h + 30min + 500ms},
        {"2024-05-17T09:30:00.123456789Z", kDay + 9h + 30min + 123456789ns},
        // Digits past the nanosecond are dropped, not rounded.
        {"2024-05-17T09:30:00.1234567899Z", kDay + 9h + 30min + 123456789ns},
        {"2024-05-17t09:30:00z", kDay + 9h + 30min},
        {"2024-05-17T11:30:00+02:00", kDay + 9h + 30min},
        {"2024-05-17T04:00:00-05:30", kDay + 9h + 30min},
        // An offset that moves the time across midnight and a month's end.
        {"2024-05-31T23:30:00-01:00", sys_days(2024y / June / 1) + 30min},
        {"2024-02-29T00:00:00Z", sys_days(2024y / February / 29)},
        {"1969-12-31T23:59:59Z", sys_days(1970y / January / 1) - 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsoDateTime::Parse(c.text), c.expected);
    }
}

TEST(IsoDateTimeTest, RefusesTextThatIsNoPointInTime) {
    const std::vector<std::string> refused = {
        "",
        "yesterday",
        "2024-05-17",
        "2024-05-17T09:30:00",  // no zone: local to nobody knows where
        "2024-05-17 09:30:00Z",
        "2024-5-17T09:30:00Z",
        "2024-05-17T09:30Z",
        "2024-05-17T09:30:00.Z",
        "2024-05-17T09:30:00+0200",
        "2024-05-17T09:30:00+24:00",
        "2024-05-17T09:30:00Z ",
        "2024-05-17T09:30:00ZZ",
        "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z",
        "2024-05-32T00:00:00Z",
        "2024-05-17T24:00:00Z",
        "2024-05-17T09:60:00Z",
        "2024-05-17T09:30:60Z",
        "+024-05-17T09:30:00Z",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(IsoDateTime::Parse(text), Engine::FormatException);
    }
}

TEST(IsoDateTimeTest, HoldsTimesBeyondTheClocksRangeAtItsEnds) {
    using Clock = system_clock::time_point;
    struct Case {
        std::string text;
        Clock expected;
    };
    // A signed 64-bit count of nanoseconds from 1970 ends about 0.85 seconds after
    // 2262-04-11T23:47:16. So 16.5 still fits and is kept exactly, while 16.9 passes the end and
    // is held at max(); adding that fraction unchecked would overflow.
    const std::vector<Case> cases = {
        {"9999-12-31T23:59:59.999Z", Clock::max()},
        {"2262-04-12T00:00:00Z", Clock::max()},
        {"0000-01-01T00:00:00+23:59", Clock::min()},
        {"1677-09-21T00:00:00Z", Clock::min()},
        // The clock's last whole second, whose fraction would carry it past the end.
        {"2262-04-11T23:47:16.9Z", Clock::max()},
        {"2262-04-11T23:47:16.5Z", sys_days(2262y / April / 11) + 23h + 47min + 16s + 500ms},
        {"1677-09-21T00:12:44Z", sys_days(1677y / September / 21) + 12min + 44s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsoDateTime::Parse(c.text), c.expected);
    }
}

}  // namespace
