#include "platform/engine/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <typeinfo>
#include <utility>

#include "platform/engine/MainThread.h"
#include "platform/engine/TypeName.h"

namespace Engine {
namespace {

struct PendingLine {
    std::string message;
    LogType type;
};

// The log file, open for appending. Lines name users (their addresses), so the file is the
// owner's alone, like the preferences.
class LogFile {
  public:
    LogFile() = default;
    explicit LogFile(const std::filesystem::path& path)
        : _fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {
        // A file an earlier run left readable by others is closed to them from now on.
        if (_fd >= 0)
            ::fchmod(_fd, 0600);
    }
    LogFile(LogFile&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    LogFile& operator=(LogFile&& other) noexcept {
        std::swap(_fd, other._fd);
        return *this;
    }
    ~LogFile() {
        if (_fd >= 0)
            ::close(_fd);
    }

    // One write per line, so that a line is never split between two writers. A line that
    // cannot be written is lost: the log has nowhere to report that.
    void Append(const std::string& line) const {
        if (_fd < 0)
            return;
        [[maybe_unused]] ssize_t written = ::write(_fd, line.data(), line.size());
    }

  private:
    int _fd = -1;
};

struct LogState {
    std::mutex mutex;
    LogFile file;
    std::filesystem::path path;
    bool echo = true;
    std::vector<PendingLine> pending;  // written off the main thread, not yet delivered
};

LogState& State() {
    static LogState state;
    return state;
}

const char* TypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Info";
        case LogType::Exception:
            return "Exception";
    }
    return "Info";
}

}  // namespace

Event<const std::string&, const std::string&, LogType>& Log::MessageReceived() {
    static Event<const std::string&, const std::string&, LogType> event;
    return event;
}

void Log::Exception(const std::exception& error) {
    Write(LogType::Exception, FullTypeName(typeid(error)) + ": " + error.what());
}

void Log::Write(LogType type, std::string_view message) {
    std::string line(message);
    bool onMainThread = MainThread::IsCurrent();
    {
        LogState& state = State();
        std::lock_guard lock(state.mutex);
        if (state.echo)
            std::fprintf(stderr, "[%s] %s\n", TypeName(type), line.c_str());
        state.file.Append(std::string("[") + TypeName(type) + "] " + line + "\n");
        if (!onMainThread) {
            state.pending.push_back({std::move(line), type});
            return;
        }
    }
    DeliverPending();
    MessageReceived().Raise(line, std::string(), type);
}

void Log::DeliverPending() {
    std::vector<PendingLine> lines;
    {
        LogState& state = State();
        std::lock_guard lock(state.mutex);
        lines.swap(state.pending);
    }
    for (const auto& line : lines)
        MessageReceived().Raise(line.message, std::string(), line.type);
}

void Log::SetFile(const std::filesystem::path& file) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.file = LogFile();
    state.path = file;
    if (file.empty())
        return;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    state.file = LogFile(file);
}

std::filesystem::path Log::File() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.path;
}

void Log::SetEchoToStandardError(bool echo) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

}  // namespace Engine
