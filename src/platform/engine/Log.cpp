#include "engine/Log.h"

#include <cstdio>
#include <fstream>
#include <thread>
#include <typeinfo>

#include "engine/MainThread.h"

namespace Engine {
namespace {

struct PendingLine {
    std::string message;
    LogType type;
};

struct LogState {
    std::mutex mutex;
    std::ofstream file;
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
    Write(LogType::Exception, std::string(typeid(error).name()) + ": " + error.what());
}

void Log::Write(LogType type, std::string_view message) {
    std::string line(message);
    bool onMainThread = MainThread::IsCurrent();
    {
        LogState& state = State();
        std::lock_guard lock(state.mutex);
        if (state.echo)
            std::fprintf(stderr, "[%s] %s\n", TypeName(type), line.c_str());
        if (state.file.is_open()) {
            state.file << '[' << TypeName(type) << "] " << line << '\n';
            state.file.flush();
        }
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
    state.file.close();
    state.path = file;
    if (file.empty())
        return;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    state.file.open(file, std::ios::app);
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
