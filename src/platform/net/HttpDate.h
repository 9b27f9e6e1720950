#pragma once

#include <chrono>
#include <string_view>

namespace Engine {

// The date and time of an HTTP header such as "Last-Modified", in whole seconds of universal
// time. The three forms HTTP recipients must accept are read:
//   "Sun, 06 Nov 1994 08:49:37 GMT"   (the preferred form)
//   "Sunday, 06-Nov-94 08:49:37 GMT"  (the obsolete RFC 850 form)
//   "Sun Nov  6 08:49:37 1994"        (the C library's asctime form)
class HttpDate {
  public:
    // A FormatException when the text is none of them or names no real date and time.
    static std::chrono::sys_seconds Parse(std::string_view text);
    // The RFC 850 form's two-digit year, read against the current year: the year with those
    // digits that lies less than 50 years back or at most 50 years ahead.
    static std::chrono::sys_seconds Parse(std::string_view text, std::chrono::year currentYear);
};

}  // namespace Engine
