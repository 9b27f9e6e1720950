/*
 * Overrides an environment variable in the constructor and puts the earlier state back in the
 * destructor.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport {

// Sets an environment variable for the guard's life.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        // Copied, since setenv may invalidate the pointer getenv returned. An empty optional means
        // the variable was unset, which differs from set to an empty text.
        if (const char* before = std::getenv(name))
            _before = before;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (_before)
            setenv(_name, _before->c_str(), 1);
        else
            unsetenv(_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the guard.
    const char* _name;
    std::optional<std::string> _before;
};

}  // namespace TestSupport
