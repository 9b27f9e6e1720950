#pragma once

#include <chrono>

namespace Engine {

// The system clock counts nanoseconds in 64 bits, which reaches from 1677 to 2262 only. A date
// read from outside (a server's year 9999) may lie beyond, where converting it would overflow.
class SystemClockRange {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr std::chrono::sys_seconds kFirst =
        std::chrono::ceil<std::chrono::seconds>(TimePoint::min());
    static constexpr std::chrono::sys_seconds kLast =
        std::chrono::floor<std::chrono::seconds>(TimePoint::max());

    static constexpr bool Contains(std::chrono::sys_seconds time) {
        return time >= kFirst && time <= kLast;
    }

    // The time, or the clock's nearest end when it lies beyond: a date after every other one
    // stays after every other one. `fraction` is a part of a second, from 0 to under 1 s.
    static constexpr TimePoint Clamp(std::chrono::sys_seconds time,
                                     std::chrono::nanoseconds fraction = {}) {
        if (time < kFirst)
            return TimePoint::min();
        if (time > kLast)
            return TimePoint::max();
        const TimePoint whole = std::chrono::time_point_cast<TimePoint::duration>(time);
        if (whole.time_since_epoch() > TimePoint::max().time_since_epoch() - fraction)
            return TimePoint::max();
        return whole + std::chrono::duration_cast<TimePoint::duration>(fraction);
    }
};

}  // namespace Engine
