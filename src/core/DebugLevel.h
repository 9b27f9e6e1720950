#pragma once

#include <cstdint>

namespace Corvane::Core {

enum class DebugLevel : int32_t {
    Null = 0,  // not set: the class-wide default applies
    None = 1,
    Error = 2,
    Warning = 3,
    Debug = 4,
};

// How much a class logs. An instance follows the class-wide default until its own level is set;
// the default follows the build kind once the start-up hook has run.
class DebugLevelManager {
  public:
    Corvane::Core::DebugLevel DebugLevel() const { return GetCurrentDebugLevel(); }
    void SetDebugLevel(Corvane::Core::DebugLevel level) { _debugLevel = level; }

    bool IsError() const { return static_cast<int32_t>(GetCurrentDebugLevel()) > 1; }
    bool IsWarning() const { return static_cast<int32_t>(GetCurrentDebugLevel()) > 2; }
    bool IsDebug() const { return static_cast<int32_t>(GetCurrentDebugLevel()) > 3; }

    // The start-up hook: Debug in a development build or the editor, Error otherwise.
    static void InitializeDefaultDebugLevel();
    static Corvane::Core::DebugLevel DefaultDebugLevel() { return _defaultDebugLevel; }

  private:
    Corvane::Core::DebugLevel GetCurrentDebugLevel() const {
        return _debugLevel != Corvane::Core::DebugLevel::Null ? _debugLevel : _defaultDebugLevel;
    }

    static inline Corvane::Core::DebugLevel _defaultDebugLevel = Corvane::Core::DebugLevel::None;
    Corvane::Core::DebugLevel _debugLevel = Corvane::Core::DebugLevel::Null;
};

}  // namespace Corvane::Core
