#pragma once

#include <chrono>
#include <string_view>

namespace CloudSdk {

// The date and time of an XML answer, such as an object's LastModified, in ISO 8601's extended
// form: "2024-05-17T09:30:00.123Z", with or without the fraction of a second, in UTC ("Z") or
// with an offset ("+02:00"). Read to the nanosecond, and always as a point of universal time.
class IsoDateTime {
  public:
    // A FormatException when the text is not of that form or names no real date and time. A
    // time beyond the system clock's range (1677 to 2262) is its nearest end.
    static std::chrono::system_clock::time_point Parse(std::string_view text);
};

}  // namespace CloudSdk
