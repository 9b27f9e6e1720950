#pragma once

// Runs a program for a bench and notes when each line of its output arrives: standard output
// and standard error on pipes of their own, every line timestamped as it is read, in seconds
// from just before the program was forked. A bench times what a program does from the lines it
// writes at those moments, and can answer a line while the program runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ChildRun.h"

namespace BenchSupport {

struct TimedLine {
    double seconds = 0;  // from the fork
    bool fromStandardOutput = false;
    std::string text;
};

// The child runs in a process group of its own, with standard input from /dev/null. It dies with
// the thread that made it (the kernel kills it should the bench die first), and destroying the
// object kills its group and reaps it, however the bench ends.
class TimedChild {
  public:
    // `extraEnv` ("NAME=value") comes before the bench's own environment, so it wins.
    TimedChild(const std::vector<std::string>& arguments,
               const std::vector<std::string>& extraEnv = {}) {
        const ExecArguments exec(arguments, extraEnv);

        int output[2];
        int error[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        if (::pipe2(error, O_CLOEXEC) != 0) {
            ::close(output[0]);
            ::close(output[1]);
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        const pid_t parent = ::getpid();
        _start = std::chrono::steady_clock::now();
        _pid = ::fork();
        if (_pid == 0) {
            // Only async-signal-safe calls from here to exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::setpgid(0, 0);
            const int nothing = ::open("/dev/null", O_RDONLY);
            ::dup2(nothing, STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(error[1], STDERR_FILENO);
            ::execve(exec.Argv()[0], exec.Argv(), exec.Envp());
            ::_exit(127);
        }
        ::close(output[1]);
        ::close(error[1]);
        if (_pid < 0) {
            ::close(output[0]);
            ::close(error[0]);
            throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        }
        ::setpgid(_pid, _pid);  // also here, so that the group exists before any kill
        _streams[0] = {output[0], true, {}};
        _streams[1] = {error[0], false, {}};
    }

    ~TimedChild() {
        if (!_reaped) {
            ::kill(-_pid, SIGKILL);
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        for (Stream& stream : _streams) {
            if (stream.fd >= 0)
                ::close(stream.fd);
        }
    }
    TimedChild(const TimedChild&) = delete;
    TimedChild& operator=(const TimedChild&) = delete;

    pid_t Pid() const { return _pid; }
    const std::vector<TimedLine>& Lines() const { return _lines; }

    // The next line from here on (lines met by an earlier call are passed) that contains
    // `fragment`, reading until it comes. Throws when the output ends first or the time is up.
    const TimedLine& Await(std::string_view fragment, double limitSeconds) {
        const auto deadline = Now() + limitSeconds;
        while (true) {
            for (; _awaited < _lines.size(); ++_awaited) {
                if (_lines[_awaited].text.find(fragment) != std::string::npos)
                    return _lines[_awaited++];
            }
            if (!ReadSome(deadline))
                throw std::runtime_error("the program's output ended before \"" +
                                         std::string(fragment) + "\"");
            if (Now() > deadline)
                throw std::runtime_error("no \"" + std::string(fragment) + "\" within " +
                                         std::to_string(limitSeconds) + " s");
        }
    }

    // Reads to the end of both outputs and reaps the program: its exit status, or -1 when a
    // signal ended it. Throws when the time is up (the program is killed with the object).
    int Finish(double limitSeconds) {
        const auto deadline = Now() + limitSeconds;
        while (ReadSome(deadline)) {
            if (Now() > deadline)
                throw std::runtime_error("the program did not end within " +
                                         std::to_string(limitSeconds) + " s");
        }
        int status = 0;
        while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        _reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    struct Stream {
        int fd = -1;
        bool standardOutput = false;
        std::string partial;
    };

    double Now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }

    // Waits for output until the deadline and takes what came, line by line; false once both
    // outputs have ended.
    bool ReadSome(double deadline) {
        pollfd waiting[2];
        nfds_t count = 0;
        Stream* polled[2];
        for (Stream& stream : _streams) {
            if (stream.fd >= 0) {
                waiting[count] = {stream.fd, POLLIN, 0};
                polled[count++] = &stream;
            }
        }
        if (count == 0)
            return false;
        const int milliseconds = static_cast<int>(std::max(0.0, (deadline - Now()) * 1000.0)) + 1;
        const int ready = ::poll(waiting, count, milliseconds);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        const double arrived = Now();
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (!(waiting[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Stream& stream = *polled[i];
            char chunk[8192];
            const ssize_t got = ::read(stream.fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (!stream.partial.empty())
                    _lines.push_back({arrived, stream.standardOutput, std::move(stream.partial)});
                stream.partial.clear();
                ::close(stream.fd);
                stream.fd = -1;
                continue;
            }
            stream.partial.append(chunk, static_cast<size_t>(got));
            for (size_t end; (end = stream.partial.find('\n')) != std::string::npos;) {
                _lines.push_back({arrived, stream.standardOutput, stream.partial.substr(0, end)});
                stream.partial.erase(0, end + 1);
            }
        }
        return true;
    }

    std::chrono::steady_clock::time_point _start;
    pid_t _pid = -1;
    bool _reaped = false;
    Stream _streams[2];
    std::vector<TimedLine> _lines;
    size_t _awaited = 0;  // the lines Await has passed
};

}  // namespace BenchSupport
