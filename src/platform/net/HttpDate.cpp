/*
 * Parses an HTTP date by reading the day name first, since its spelling and the character after it
 * decide which of three layouts follows. A small cursor class consumes the text step by step, and
 * the layout readers put what they find into a plain struct of numbers. Only when a layout matched
 * and the text is used up are those numbers checked against the calendar and turned into a time.
 * Failure at any of these stages ends in the same exception.
 */
#include "platform/net/HttpDate.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kShortDays = {"Mon", "Tue", "Wed", "Thu",
                                                        "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads a text from the front; every step answers false once something does not match.
class Reader {
  public:
    explicit Reader(std::string_view text) : _rest(text) {}

    bool AtEnd() const { return _rest.empty(); }
    // Consumes the text only on a match, so after a false answer another spelling can be tried at
    // the same place.
    bool Literal(std::string_view expected) {
        if (!_rest.starts_with(expected))
            return false;
        _rest.remove_prefix(expected.size());
        return true;
    }
    // Exactly `count` digits.
    std::optional<int> Digits(size_t count) {
        if (_rest.size() < count)
            return std::nullopt;
        // Signs and spaces are refused like any other non-digit, and nothing is consumed unless
        // all the digits are there: "6 " read as two digits leaves the text as it was.
        int value = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(_rest[i])))
                return std::nullopt;
            value = value * 10 + (_rest[i] - '0');
        }
        _rest.remove_prefix(count);
        return value;
    }
    template <size_t N>
    std::optional<size_t> OneOf(const std::array<std::string_view, N>& names) {
        // The first name that fits wins, so a list must not hold a name that is the start of a
        // later one.
        for (size_t i = 0; i < N; ++i) {
            if (Literal(names[i]))
                return i;
        }
        return std::nullopt;
    }
    // The '\0' for an exhausted text matches none of the characters the callers look for.
    char Peek() const { return _rest.empty() ? '\0' : _rest.front(); }

  private:
    std::string_view _rest;
};

struct Fields {
    int year = 0;
    int month = 0;  // 0 to 11
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "HH:MM:SS"
bool ReadTime(Reader& reader, Fields& fields) {
    auto hour = reader.Digits(2);
    if (!hour || !reader.Literal(":"))
        return false;
    auto minute = reader.Digits(2);
    if (!minute || !reader.Literal(":"))
        return false;
    auto second = reader.Digits(2);
    if (!second)
        return false;
    // The fields are written only once the whole time has matched; their ranges are checked later,
    // in ToTime.
    fields.hour = *hour;
    fields.minute = *minute;
    fields.second = *second;
    return true;
}

bool ReadMonth(Reader& reader, Fields& fields) {
    auto month = reader.OneOf(kMonths);
    if (!month)
        return false;
    fields.month = static_cast<int>(*month);
    return true;
}

// After the day name: ", 06 Nov 1994 08:49:37 GMT"
bool ReadPreferred(Reader& reader, Fields& fields) {
    if (!reader.Literal(", "))
        return false;
    auto day = reader.Digits(2);
    // ReadMonth may already have written the month when a later step fails. That does no harm,
    // because Parse ignores the fields unless the reader answers true.
    if (!day || !reader.Literal(" ") || !ReadMonth(reader, fields) || !reader.Literal(" "))
        return false;
    auto year = reader.Digits(4);
    if (!year || !reader.Literal(" ") || !ReadTime(reader, fields) || !reader.Literal(" GMT"))
        return false;
    fields.day = *day;
    fields.year = *year;
    return true;
}

// After the day name: ", 06-Nov-94 08:49:37 GMT"
bool ReadRfc850(Reader& reader, Fields& fields, year currentYear) {
    if (!reader.Literal(", "))
        return false;
    auto day = reader.Digits(2);
    if (!day || !reader.Literal("-") || !ReadMonth(reader, fields) || !reader.Literal("-"))
        return false;
    auto twoDigits = reader.Digits(2);
    if (!twoDigits || !reader.Literal(" ") || !ReadTime(reader, fields) || !reader.Literal(" GMT"))
        return false;
    const int current = static_cast<int>(currentYear);
    // The century that puts the year within 50 years of the current one, never more ahead.
    int fullYear = current - current % 100 + *twoDigits;
    // With 2024 as the current year, "94" starts as 2094, which is past 2074, and becomes 1994,
    // while "74" stays 2074. With 2080, "10" starts as 2010, which is not after 2030, and becomes
    // 2110.
    if (fullYear > current + 50) {
        fullYear -= 100;
    } else if (fullYear <= current - 50) {
        fullYear += 100;
    }
    fields.day = *day;
    fields.year = fullYear;
    return true;
}

// After the day name: " Nov  6 08:49:37 1994" (a one-digit day is led by a space)
bool ReadAsctime(Reader& reader, Fields& fields) {
    if (!reader.Literal(" ") || !ReadMonth(reader, fields) || !reader.Literal(" "))
        return false;
    // The separating space is already consumed, so another one here is the padding of a one-digit
    // day: "Nov  6" reads one digit, "Nov 16" reads two.
    auto day = reader.Peek() == ' ' && reader.Literal(" ") ? reader.Digits(1) : reader.Digits(2);
    if (!day || !reader.Literal(" ") || !ReadTime(reader, fields) || !reader.Literal(" "))
        return false;
    auto year = reader.Digits(4);
    if (!year)
        return false;
    fields.day = *day;
    fields.year = *year;
    return true;
}

std::optional<sys_seconds> ToTime(const Fields& fields) {
    // The calendar counts months from 1, the fields from 0. ok() then refuses days the month does
    // not have, such as 30 February.
    const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month + 1)},
                              day{static_cast<unsigned>(fields.day)}};
    // HTTP allows a leap second (60); the system clock does not count them, so it reads as the
    // next minute's first second.
    if (!date.ok() || fields.hour > 23 || fields.minute > 59 || fields.second > 60)
        return std::nullopt;
    // The sum carries over by itself: 23:59:60 becomes 00:00:00 of the next day.
    return sys_days{date} + hours{fields.hour} + minutes{fields.minute} + seconds{fields.second};
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

sys_seconds HttpDate::Parse(std::string_view text) {
    // The current year is taken in universal time, as the parsed dates are, and not in the local
    // time zone.
    return Parse(text, year_month_day{floor<days>(system_clock::now())}.year());
}

sys_seconds HttpDate::Parse(std::string_view text, year currentYear) {
    const std::string_view value = Trim(text);
    Reader reader(value);
    Fields fields;
    bool read = false;
    // The long day names start with the short ones, so they are tried first.
    if (reader.OneOf(kLongDays)) {
        read = ReadRfc850(reader, fields, currentYear);
    } else if (reader.OneOf(kShortDays)) {
        // Both remaining layouts start with a short day name; only the preferred one has a comma
        // after it.
        read = reader.Peek() == ',' ? ReadPreferred(reader, fields) : ReadAsctime(reader, fields);
    }
    std::optional<sys_seconds> time;
    // Text left over after a complete date makes the whole value invalid.
    if (read && reader.AtEnd())
        time = ToTime(fields);
    if (!time) {
        throw Engine::FormatException("The text '" + std::string(value) +
                                      "' is not an HTTP date and time.");
    }
    return *time;
}

}  // namespace Engine
