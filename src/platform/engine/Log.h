#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"

namespace Engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// The engine's log. Lines go to standard error and to the log file at once, from any thread;
// the MessageReceived notification is raised on the main thread only (lines written by worker
// threads are handed over at the start of the next frame), so its handlers may touch the scene.
class Log {
  public:
    static void Info(std::string_view message) { Write(LogType::Log, message); }
    static void Warning(std::string_view message) { Write(LogType::Warning, message); }
    static void Error(std::string_view message) { Write(LogType::Error, message); }
    // An exception caught at an entry point: its type as the source names it
    // ("Engine::FormatException") and its text.
    static void Exception(const std::exception& error);
    static void Write(LogType type, std::string_view message);

    // Lines go to this file from now on (appended; readable by the owner only, since lines name
    // users); empty stops file logging.
    static void SetFile(const std::filesystem::path& file);
    static std::filesystem::path File();
    // Standard error output can be silenced, for example by benchmarks.
    static void SetEchoToStandardError(bool echo);

    // (message, stack trace, type), like every line of the log.
    static Event<const std::string&, const std::string&, LogType>& MessageReceived();

    // Raises MessageReceived for lines written on other threads since the last call. The frame
    // loop calls it; a program without a frame loop may call it itself.
    static void DeliverPending();
};

}  // namespace Engine
