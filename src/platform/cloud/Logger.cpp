/*
 * Builds one line per call, the class name, a colon and the message, with an exception's what()
 * text last, and sends it to Engine::Log as an error or as information.
 */
#include "platform/cloud/Logger.h"

#include "platform/engine/Log.h"

namespace CloudSdk {

void Logger::Error(const std::exception& error, std::string_view message) const {
    Engine::Log::Error(_className + ": " + std::string(message) + " " + error.what());
}

void Logger::Error(std::string_view message) const {
    Engine::Log::Error(_className + ": " + std::string(message));
}

void Logger::Info(std::string_view message) const {
    Engine::Log::Info(_className + ": " + std::string(message));
}

}  // namespace CloudSdk
