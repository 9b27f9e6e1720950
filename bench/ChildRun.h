#pragma once

// Runs a program for a bench and measures it: wall time and the child's peak resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace BenchSupport {

// A program's arguments and environment in the form exec takes them: `extraEnv`
// ("NAME=value") comes before the bench's own environment, so it wins. The pointers point into
// the object's own strings.
class ExecArguments {
  public:
    ExecArguments(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnv)
        : _arguments(arguments), _environment(extraEnv) {
        for (char** entry = environ; *entry; ++entry)
            _environment.emplace_back(*entry);
        for (auto& argument : _arguments)
            _argv.push_back(argument.data());
        _argv.push_back(nullptr);
        for (auto& entry : _environment)
            _envp.push_back(entry.data());
        _envp.push_back(nullptr);
    }
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;

    char* const* Argv() const { return _argv.data(); }
    char* const* Envp() const { return _envp.data(); }

  private:
    std::vector<std::string> _arguments;
    std::vector<std::string> _environment;
    std::vector<char*> _argv;
    std::vector<char*> _envp;
};

struct ChildRun {
    int status = -1;  // the exit status; -1 when it could not start or did not exit
    double seconds = 0;
    long peakKilobytes = 0;
};

// The program's output goes nowhere; `extraEnv` ("NAME=value") comes before the bench's own
// environment, so it wins.
inline ChildRun RunQuietly(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnv = {}) {
    const ExecArguments exec(arguments, extraEnv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int started =
        posix_spawnp(&pid, exec.Argv()[0], &actions, nullptr, exec.Argv(), exec.Envp());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline bool OnPath(const std::string& program) {
    return RunQuietly({"sh", "-c", "command -v " + program}).status == 0;
}

}  // namespace BenchSupport
