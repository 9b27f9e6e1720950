/*
 * Runs a program for a test and reads its standard output through a pipe within a time limit. The
 * constructor starts the child; ReadMore moves bytes from the pipe into _buffered, from which
 * ReadLine cuts single lines and ReadToEnd takes all the rest. _reaped records that the child has
 * been waited for: from then on its pid may belong to another process, so nothing may be sent to
 * it. RunProgram goes through the whole course for a program that is expected to succeed.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "support/WaitUntil.h"

extern char** environ;

namespace TestSupport {
namespace {

// The default is evaluated at each call, so it picks up the errno of the call that just failed.
// posix_spawnp returns its error instead, which is passed in.
std::runtime_error SystemError(const std::string& what, int error = errno) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

// Joins with spaces and quotes nothing, so the result suits messages but not a shell.
std::string CommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? "" : " ") + argument;
    return line;
}

// Not copyable, because the actions must be destroyed exactly once.
class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &_actions; }

  private:
    posix_spawn_file_actions_t _actions;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { posix_spawnattr_init(&_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* Get() { return &_attributes; }

  private:
    posix_spawnattr_t _attributes;
};

// The test's environment with the options' variables put in.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added) {
    auto nameOf = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view inherited(*variable);
        // An inherited variable is dropped when an added one has the same name: adding X=2 removes
        // X=1. With both present, it would be up to the program which one it sees.
        if (std::none_of(added.begin(), added.end(), [&](const std::string& replacing) {
                return nameOf(replacing) == nameOf(inherited);
            }))
            variables.emplace_back(inherited);
    }
    variables.insert(variables.end(), added.begin(), added.end());
    return variables;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// closing null marks the end of the array for the spawn call.
std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& options) {
    if (arguments.empty())
        throw std::invalid_argument("ChildProcess: no program given");
    int ends[2];
    // Close-on-exec, so that no other child holds this pipe open and hides its end.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw SystemError("pipe");
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy on standard output does not inherit close-on-exec, so it survives the start of the
    // program while the original write end closes.
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
    const std::string errorFile = options.errorFile.string();
    // Without an error file the child shares the test's standard error.
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // A group of its own (its id is the child's pid), so that Kill reaches whatever it starts;
    // no blocked or ignored signals inherited from the test.
    SpawnAttributes attributes;
    posix_spawnattr_setflags(
        attributes.Get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(attributes.Get(), 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(attributes.Get(), &signals);
    // The set had to be empty when it became the mask. Only now does it gain the signals to be
    // reset to their default; filled earlier, it would start the child with them blocked.
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    posix_spawnattr_setsigdefault(attributes.Get(), &signals);

    std::vector<char*> argv = NullTerminated(arguments);
    // Kept in a local, because envp points into these strings until the child is started.
    const std::vector<std::string> environment = ChildEnvironment(options.environment);
    std::vector<char*> envp = NullTerminated(environment);
    int error =
        posix_spawnp(&_pid, argv[0], actions.Get(), attributes.Get(), argv.data(), envp.data());
    if (error != 0)
        throw SystemError("cannot run " + arguments[0], error);
    // The write end stays a local: held open by the test, it would keep ReadToEnd from ever seeing
    // the end of the output.
    _output = std::move(readEnd);
}

ChildProcess::~ChildProcess() {
    Kill();
}

// Appends one chunk to _buffered and returns true, or returns false at the end of the output;
// throws when the deadline passes first.
bool ChildProcess::ReadMore(std::chrono::steady_clock::time_point deadline) {
    char chunk[4096];
    while (true) {
        // Worked out anew in each round, so interruptions by signals do not stretch the limit. A
        // negative rest is raised to 0 below, since poll takes a negative time as waiting without
        // end.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{_output.Get(), POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw SystemError("poll");
        if (ready == 0)
            throw std::runtime_error("no output from the child process in time");
        ssize_t count = ::read(_output.Get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw SystemError("read");
        _buffered.append(chunk, static_cast<size_t>(count));
        return count > 0;
    }
}

// Bytes after the line break stay in _buffered for the next call: from "a\nb" it returns a and
// keeps b. The line break itself is dropped.
std::string ChildProcess::ReadLine(std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    size_t end;
    while ((end = _buffered.find('\n')) == std::string::npos) {
        if (!ReadMore(deadline))
            throw std::runtime_error("the child process ended its output before a full line");
    }
    std::string line = _buffered.substr(0, end);
    _buffered.erase(0, end + 1);
    return line;
}

std::string ChildProcess::ReadToEnd(std::chrono::seconds limit, int& status) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (ReadMore(deadline)) {
    }
    // The end of output usually means the end of the program; wait for it within the limit.
    const testing::AssertionResult ended =
        WaitUntil("the child process to end",
                  [&] {
                      pid_t done = ::waitpid(_pid, &status, WNOHANG);
                      if (done < 0 && errno != EINTR)
                          throw SystemError("waitpid");
                      // With WNOHANG, waitpid returns 0 while the child still runs, so the wait
                      // goes on.
                      return done == _pid;
                  },
                  {.pause = std::chrono::milliseconds(10),
                   .limit = std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())});
    if (!ended)
        throw std::runtime_error(ended.message());
    _reaped = true;
    // Includes whatever earlier ReadLine calls left over, and leaves the buffer empty.
    return std::exchange(_buffered, {});
}

void ChildProcess::Signal(int signal) const {
    if (!_reaped && ::kill(_pid, signal) != 0)
        throw SystemError("kill");
}

// Does nothing once the child is reaped, so the destructor may call it at any time. The check of
// _pid also matters because a group id of 0 would mean the test's own group.
void ChildProcess::Kill() {
    if (_reaped || _pid <= 0)
        return;
    ::killpg(_pid, SIGKILL);
    int status;
    // Waits for the killed child so that it does not remain as a zombie, trying again when a
    // signal interrupts.
    while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    _reaped = true;
}

std::string RunProgram(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    ChildProcess child(arguments);
    int status = 0;
    std::string output = child.ReadToEnd(limit, status);
    // The exit code has a meaning only after a normal exit, so that is tested first. An exit with
    // 3 is reported as "exit status 3", a killed program by its signal number.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
        throw std::runtime_error("`" + CommandLine(arguments) + "` failed (" + how + ")");
    }
    return output;
}

}  // namespace TestSupport
