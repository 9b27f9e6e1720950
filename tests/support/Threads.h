#pragma once

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace TestSupport
