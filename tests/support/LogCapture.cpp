/*
 * Subscribes a handler to the engine's log event for the object's life and stores each message
 * with its type; the searches scan that store.
 */
#include "support/LogCapture.h"

#include <algorithm>

namespace TestSupport {

LogCapture::LogCapture() {
    Engine::Log::MessageReceived() += Engine::Bind(this, &LogCapture::OnMessage);
}

LogCapture::~LogCapture() {
    // The handler must go before the object does, or the next log message would call into freed
    // memory.
    Engine::Log::MessageReceived() -= Engine::Bind(this, &LogCapture::OnMessage);
}

void LogCapture::OnMessage(const std::string& message, const std::string&, Engine::LogType type) {
    _lines.push_back({message, type});
}

bool LogCapture::Contains(const std::string& text) const {
    return Count(text) > 0;
}

// Counts lines, not occurrences: a message holding the text twice adds one.
size_t LogCapture::Count(const std::string& text) const {
    return std::count_if(_lines.begin(), _lines.end(), [&](const Line& line) {
        return line.message.find(text) != std::string::npos;
    });
}

std::string LogCapture::All() const {
    std::string all;
    for (const auto& line : _lines)
        all += line.message + "\n";
    return all;
}

}  // namespace TestSupport
