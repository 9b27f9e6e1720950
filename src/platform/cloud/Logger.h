#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace CloudSdk {

// The SDK's logger for one class: lines go to the engine's log with the class name in front.
// Worker threads may log; the engine hands their lines to the main thread.
class Logger {
  public:
    static Logger GetLogger(std::string className) { return Logger(std::move(className)); }

    void Error(const std::exception& error, std::string_view message) const;
    void Error(std::string_view message) const;
    void Info(std::string_view message) const;

  private:
    explicit Logger(std::string className) : _className(std::move(className)) {}
    std::string _className;
};

}  // namespace CloudSdk
