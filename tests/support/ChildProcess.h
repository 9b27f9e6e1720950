#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileDescriptor.h"

namespace TestSupport {

// What a child gets besides its arguments.
struct ChildOptions {
    // Variables added to the test's environment for the child ("NAME=value" each; one of a name
    // the test has replaces it). A secret reaches a child this way: a command line is readable
    // by every user of the machine.
    std::vector<std::string> environment;
    // When set, standard error goes to this file (created, or emptied, readable by its owner
    // only) instead of the test's, for the test to read.
    std::filesystem::path errorFile;
};

// A program run by a test, without a shell: arguments[0] is the program (searched on PATH), the
// rest reach it unchanged. It runs in a process group of its own with standard input from
// /dev/null and standard output on a pipe the test reads; standard error is the test's unless the
// options name a file. Destroying
// the object kills the whole group and reaps the child, so nothing it started outlives the test,
// whether the test passes, fails or throws.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return _pid; }

    // The next line of standard output, without its "\n". Throws when the output ends first or
    // nothing comes within the time limit.
    std::string ReadLine(std::chrono::seconds limit);
    // Everything up to the end of standard output, then the exit status (as from waitpid), in one
    // time limit; throws when it runs out.
    std::string ReadToEnd(std::chrono::seconds limit, int& status);

    // Sends the signal to the child alone.
    void Signal(int signal) const;
    // Kills the process group and reaps the child; does nothing once done.
    void Kill();

  private:
    // Reads what is there into _buffered; false at the end of output.
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    pid_t _pid = -1;
    bool _reaped = false;
    FileDescriptor _output;
    std::string _buffered;
};

// Runs the program to its end and returns its standard output; throws, with the command in the
// message, when it fails or takes longer than the limit.
std::string RunProgram(const std::vector<std::string>& arguments,
                       std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace TestSupport
