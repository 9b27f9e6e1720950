/*
 * Turns an ISO 8601 text into a point on the system clock. Parse walks the text once from left to
 * right with a shared position, at, which ReadNumber and Expect advance: first date and time, then
 * an optional fraction, then a required zone. Ranges are checked only after the whole text has
 * been read, and each failure throws the same FormatException quoting the text.
 */
#include "platform/cloud/IsoDateTime.h"

#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/SystemClockRange.h"

namespace CloudSdk {
namespace {

// Reads the next `count` digits; false when there are fewer.
bool ReadNumber(std::string_view text, size_t& at, size_t count, int& number) {
    // The subtraction cannot wrap, because at only ever moves past characters that exist. After a
    // failure at may stand midway through the number, so the caller has to give up.
    if (text.size() - at < count)
        return false;
    number = 0;
    for (size_t end = at + count; at < end; ++at) {
        if (text[at] < '0' || text[at] > '9')
            return false;
        number = number * 10 + (text[at] - '0');
    }
    return true;
}

// Moves on only when the character matches, so Parse can try 'Z' first and then look for a sign at
// the same place.
bool Expect(std::string_view text, size_t& at, std::string_view accepted) {
    if (at >= text.size() || accepted.find(text[at]) == std::string_view::npos)
        return false;
    ++at;
    return true;
}

}  // namespace

std::chrono::system_clock::time_point IsoDateTime::Parse(std::string_view text) {
    using namespace std::chrono;
    const auto invalid = [text] {
        return Engine::FormatException("\"" + std::string(text) +
                                       "\" is not an ISO 8601 date and time.");
    };
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadNumber(text, at, 4, year) || !Expect(text, at, "-") ||
        !ReadNumber(text, at, 2, month) || !Expect(text, at, "-") ||
        !ReadNumber(text, at, 2, day) || !Expect(text, at, "Tt") ||
        !ReadNumber(text, at, 2, hour) || !Expect(text, at, ":") ||
        !ReadNumber(text, at, 2, minute) || !Expect(text, at, ":") ||
        !ReadNumber(text, at, 2, second))
        throw invalid();

    nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        const size_t first = at;
        // The first digit is worth 100,000,000 ns and each later one a tenth of that: ".25" gives
        // 200,000,000 + 50,000,000 ns. After nine digits scale is 0, so further ones add nothing.
        long long scale = 100'000'000;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            // Digits past the nanosecond are read and dropped.
            fraction += nanoseconds((text[at] - '0') * scale);
            scale /= 10;
        }
        if (at == first)
            throw invalid();
    }

    minutes offset{0};
    if (Expect(text, at, "Zz")) {
        // Universal time.
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!ReadNumber(text, at, 2, offsetHours) || !Expect(text, at, ":") ||
            !ReadNumber(text, at, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            throw invalid();
        // The sign covers hours and minutes alike: "-05:30" is -330 minutes.
        offset = sign * (hours(offsetHours) + minutes(offsetMinutes));
    } else {
        // A time without a zone is local somewhere unknown: not a point in time.
        throw invalid();
    }
    if (at != text.size())
        throw invalid();

    // The types are written with std::chrono:: because the local variables year, month and day
    // hide their names.
    const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                              std::chrono::day(day)};
    // ok() knows the length of each month and leap years, so 2023-02-29 is refused. A leap second,
    // written as 60, is refused as well.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        throw invalid();
    // Whole seconds reach far beyond the clock's nanoseconds: the sum cannot overflow, and a
    // server's year 9999 is held at the clock's end.
    const sys_seconds whole = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
    // The offset is subtracted to reach universal time: 12:00+02:00 is 10:00. The fraction is
    // passed separately, since whole counts only full seconds.
    return Engine::SystemClockRange::Clamp(whole - offset, fraction);
}

}  // namespace CloudSdk
