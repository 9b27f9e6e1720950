/*
 * Checks that MainThreadDispatcher runs actions on the main thread: at once when Enqueue is called
 * there, and in the next frame's pass when it is called from another thread. The fixture creates
 * the instance through the load-time hook and runs one frame, which must happen before any test
 * asks which thread is the main one. Worker threads are joined before the next frame, so what is
 * queued at that point is known exactly.
 */
#include "core/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/DebugLevel.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Corvane::Core::DebugLevel;
using Corvane::Core::DebugLevelManager;
using Corvane::Core::MainThreadDispatcher;

class MainThreadDispatcherTest : public testing::Test {
  protected:
    void SetUp() override {
        // A development build makes the default level Debug, so error lines reach the log capture
        // unless a test lowers the dispatcher's own level.
        Engine::Application::SetDevelopmentBuild(true);
        DebugLevelManager::InitializeDefaultDebugLevel();
        MainThreadDispatcher::CreateOnLoad();
        dispatcher = MainThreadDispatcher::Instance();
        ASSERT_NE(dispatcher, nullptr);
        engine.Frame();  // its first frame records the main thread
    }
    // Hands the action over from a thread of its own, which has ended when this returns.
    void EnqueueFromWorker(std::function<void()> action) {
        std::thread worker([&] { dispatcher->Enqueue(std::move(action)); });
        worker.join();
    }

    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    // Borrowed from Instance(); the fixture never deletes it.
    MainThreadDispatcher* dispatcher = nullptr;
};

TEST_F(MainThreadDispatcherTest, TheLoadTimeHookCreatesOneKeptInstance) {
    EXPECT_EQ(dispatcher->Owner()->Name(), "(singleton) Corvane::Core::MainThreadDispatcher");
    // The fixture has already run the hook once, so this second call has to keep the existing
    // instance instead of adding another.
    MainThreadDispatcher::CreateOnLoad();
    EXPECT_EQ(MainThreadDispatcher::Instance(), dispatcher);
    EXPECT_EQ(Engine::SceneManager::FindObjectsOfType<MainThreadDispatcher>().size(), 1u);
}

TEST_F(MainThreadDispatcherTest, OnTheMainThreadTheActionRunsBeforeEnqueueReturns) {
    EXPECT_TRUE(dispatcher->IsMainThread());
    bool ran = false;
    dispatcher->Enqueue([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadDispatcherTest, FromAWorkerActionsRunInOrderInTheNextFramesPassOnTheMainThread) {
    std::vector<std::string> ran;
    bool workerIsMain = true;
    // std::to_string turns the bool into 1 or 0, so "first on 1" means the action ran on the main
    // thread.
    EnqueueFromWorker(
        [&] { ran.push_back("first on " + std::to_string(dispatcher->IsMainThread())); });
    EnqueueFromWorker(
        [&] { ran.push_back("second on " + std::to_string(dispatcher->IsMainThread())); });
    std::thread([&] { workerIsMain = dispatcher->IsMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(ran.empty());

    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first on 1", "second on 1"}));
    // A further frame must add nothing: the size stays 2 only if the first pass emptied the queue.
    engine.Frame();
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(MainThreadDispatcherTest, AnActionThatEnqueuesDuringThePassRunsTheNewOneAtOnce) {
    std::vector<int> ran;
    // The outer action runs on the main thread during the pass, so its own Enqueue call runs the
    // inner action before returning. That is why 2 is recorded ahead of 1.
    EnqueueFromWorker([&] {
        dispatcher->Enqueue([&] { ran.push_back(2); });
        ran.push_back(1);
    });
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

struct NullActionCase {
    const char* name;
    DebugLevel level;
    bool logged;
};

class NullActionTest : public MainThreadDispatcherTest,
                       public testing::WithParamInterface<NullActionCase> {};

// A null action is offered once from the main thread and once from a worker, so a level that logs
// errors gives two lines and None gives zero.
TEST_P(NullActionTest, IsRefusedAndLoggedAtErrorLevelOrAbove) {
    dispatcher->DebugLevel().SetDebugLevel(GetParam().level);
    dispatcher->Enqueue(nullptr);
    EnqueueFromWorker(nullptr);
    engine.Frame();  // a queued null action would throw in the pass

    EXPECT_EQ(log.Count("Try to destroy null object"), GetParam().logged ? 2u : 0u) << log.All();
    for (const auto& line : log.Lines()) {
        if (line.message == "Try to destroy null object") {
            EXPECT_EQ(line.type, Engine::LogType::Error);
        }
    }
    // Calling an empty std::function throws std::bad_function_call, so that text in the log would
    // mean a null action had been queued and run.
    EXPECT_FALSE(log.Contains("bad_function_call")) << log.All();
}

INSTANTIATE_TEST_SUITE_P(Levels, NullActionTest,
                         testing::Values(NullActionCase{"None", DebugLevel::None, false},
                                         NullActionCase{"Error", DebugLevel::Error, true},
                                         NullActionCase{"Debug", DebugLevel::Debug, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
