#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
    int count = ThreadsNamed(wanted);
    for (int wait = 0; wait < 200 && count != expected; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ThreadsNamed(wanted);
    }
    return count;
}

}  // namespace TestSupport
