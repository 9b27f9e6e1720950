/*
 * Pauses, resumes and quits a driven engine and checks which quality level the restorer puts in
 * force. The fixture sets level 2 before the restorer's first frame, which takes that level as the
 * default; levels set later play the part of adaptation. A pause swaps the adapted level for the
 * default, the return swaps it back, and quitting leaves the default.
 */
#include "quality/QualityRestorer.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/RenderSettings.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Corvane::Core::QualityRestorer;
using Engine::QualitySettings;

// A handler on the process-wide quality event for the length of one test: one left behind would
// run, with the test's locals gone, in every later test of the binary.
class QualityChangeWatch {
  public:
    using Handler = Engine::Handler<int, bool>;
    // The handler is moved into the member first and added from there, so the destructor takes off
    // the same one that was put on.
    explicit QualityChangeWatch(Handler handler) : _handler(std::move(handler)) {
        QualitySettings::Changed() += _handler;
    }
    ~QualityChangeWatch() { QualitySettings::Changed() -= _handler; }
    // A copy would take the handler off when it is destroyed, while the first watch still counts
    // on it.
    QualityChangeWatch(const QualityChangeWatch&) = delete;
    QualityChangeWatch& operator=(const QualityChangeWatch&) = delete;

  private:
    Handler _handler;
};

class QualityRestorerTest : public testing::Test {
  protected:
    QualityRestorerTest() {
        Engine::Application::SetDevelopmentBuild(true);
        // Must come before the restorer's first frame. A level set after that frame counts as
        // adapted and not as the default.
        QualitySettings::SetQualityLevel(2);
        restorer = QualityRestorer::Instance();
        engine.Frame();  // the first frame takes the level in force as the default
    }

    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    QualityRestorer* restorer = nullptr;
};

TEST_F(QualityRestorerTest, TheBackgroundGetsTheDefaultLevelAndTheReturnTheAdaptedOne) {
    EXPECT_EQ(restorer->_defualtQualitySettings, 2);
    QualitySettings::SetQualityLevel(5);  // adaptation raised it
    engine.Runtime().SetPaused(true);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_TRUE(log.Contains("OnApplicationPause - pause - restore quality to Medium"));
    engine.Runtime().SetPaused(false);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);
    EXPECT_TRUE(log.Contains("OnApplicationPause - restore - restore quality to Ultra"));
}

TEST_F(QualityRestorerTest, WithoutAChangeAPauseAndReturnKeepTheLevel) {
    // The default and the level in force are both 2 here, so the exchange has to end where it
    // began.
    engine.Runtime().SetPaused(true);
    engine.Runtime().SetPaused(false);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
}

TEST_F(QualityRestorerTest, AReturnBeforeAnyPauseChangesNothing) {
    QualitySettings::SetQualityLevel(4);
    bool changed = false;
    // The event also reveals a level that is changed and changed back, which comparing the level
    // at the end would miss.
    const QualityChangeWatch watch({&changed, [&](int, bool) { changed = true; }});
    engine.Runtime().SetPaused(false);
    EXPECT_FALSE(changed);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
}

TEST_F(QualityRestorerTest, QuittingPutsTheDefaultBackWithoutTheExpensiveChanges) {
    QualitySettings::SetQualityLevel(6);
    // Starts as true, so only a level change reported without the expensive part can make it
    // false.
    bool expensive = true;
    const QualityChangeWatch watch({&expensive, [&](int, bool applied) { expensive = applied; }});
    engine.Runtime().Quit();
    engine.Frame();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_FALSE(expensive);
    EXPECT_TRUE(log.Contains("OnApplicationQuit restore quality to Medium"));
    EXPECT_EQ(QualityRestorer::Instance(), nullptr) << "no instance after it was destroyed";
}

TEST_F(QualityRestorerTest, TheLookUpCreatesOneKeptInstance) {
    EXPECT_EQ(QualityRestorer::Instance(), restorer);
    EXPECT_EQ(restorer->Owner()->Name(), "(singleton) Corvane::Core::QualityRestorer");
}

}  // namespace
