// Feeds arbitrary text to the date readers of outside input: HTTP dates (headers such as
// "Last-Modified" and "Date") and ISO 8601 times (the object listing's LastModified). A
// FormatException is the expected answer to text that is no date; a date of any year must come
// back without a signed overflow, also when it lies beyond the system clock's nanoseconds.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/cloud/IsoDateTime.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SystemClockRange.h"
#include "platform/net/HttpDate.h"

namespace {

using namespace std::chrono;

void ReadHttpDate(std::string_view text, year currentYear) {
    try {
        const sys_seconds date = Engine::HttpDate::Parse(text, currentYear);
        const system_clock::time_point held = Engine::SystemClockRange::Clamp(date);
        // Held inside the clock's range, the order of dates stays.
        if (Engine::SystemClockRange::Contains(date) ? held != date
                                                     : held != system_clock::time_point::min() &&
                                                           held != system_clock::time_point::max())
            std::abort();
    } catch (const Engine::FormatException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The two-digit years of the obsolete form, read against a current year near either end.
    ReadHttpDate(text, year{2026});
    ReadHttpDate(text, year{9990});
    try {
        CloudSdk::IsoDateTime::Parse(text);
    } catch (const Engine::FormatException&) {
    }
    return 0;
}
