#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/WaitUntil.h"

namespace TestSupport {

// How many threads of this process carry the given name (as the network code names its own).
inline int ThreadsNamed(const std::string& wanted) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == wanted)
            ++count;
    }
    return count;
}

// The same count once it has had up to two seconds to reach `expected`: a thread names itself
// just after it starts, and a joined thread leaves /proc a moment after the join returns.
inline int ThreadsNamedSettlingAt(const std::string& wanted, int expected) {
    // A count that never settles is reported by the caller's check of it, with the count seen.
    static_cast<void>(
        WaitUntil("threads named " + wanted + " to number " + std::to_string(expected),
                  [&] { return ThreadsNamed(wanted) == expected; },
                  {.pause = std::chrono::milliseconds(10), .limit = std::chrono::seconds(2)}));
    return ThreadsNamed(wanted);
}

}  // namespace TestSupport
