#pragma once

#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace TestSupport {

// Records every log line raised while it lives.
class LogCapture {
  public:
    struct Line {
        std::string message;
        Engine::LogType type;
    };

    LogCapture();
    ~LogCapture();

    const std::vector<Line>& Lines() const { return _lines; }
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
    // Every line joined, for failure messages.
    std::string All() const;
    // Forgets the lines so far.
    void Clear() { _lines.clear(); }

  private:
    void OnMessage(const std::string& message, const std::string& stack, Engine::LogType type);
    std::vector<Line> _lines;
};

}  // namespace TestSupport
