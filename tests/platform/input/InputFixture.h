#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "platform/engine/Application.h"
#include "platform/engine/Screen.h"
#include "support/DrivenEngine.h"
#include "support/Errors.h"

namespace InputTests {

// A desktop player without a gyroscope, whatever an earlier case of the binary left in the
// platform facts; the facts are put back afterwards.
class PlatformFacts {
  public:
    PlatformFacts()
        : _platform(Engine::Application::Platform()),
          _gyroscope(Engine::SystemInfo::SupportsGyroscope()) {
        Engine::Application::SetPlatform(Engine::RuntimePlatform::LinuxPlayer);
        Engine::SystemInfo::SetSupportsGyroscope(false);
    }
    ~PlatformFacts() {
        Engine::Application::SetPlatform(_platform);
        Engine::SystemInfo::SetSupportsGyroscope(_gyroscope);
    }
    PlatformFacts(const PlatformFacts&) = delete;
    PlatformFacts& operator=(const PlatformFacts&) = delete;

  private:
    Engine::RuntimePlatform _platform;
    bool _gyroscope;
};

// A run of the engine on a desktop player, driven frame by frame.
class DesktopRun {
  protected:
    PlatformFacts facts;  // before the engine, so that its run starts on a desktop
    TestSupport::DrivenEngine engine;
};

class DesktopInputTest : public testing::Test, protected DesktopRun {};

template <class Param>
class DesktopInputParamTest : public testing::TestWithParam<Param>, protected DesktopRun {};

// The error of type E that `call` throws; nothing when it throws none or another type.
template <class E, class Call>
std::optional<E> ErrorFrom(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (...) {
        return TestSupport::ErrorAs<E>(std::current_exception());
    }
    return std::nullopt;
}

}  // namespace InputTests
