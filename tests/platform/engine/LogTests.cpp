#include "engine/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "FileFacts.h"
#include "engine/Errors.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace EngineTests {
namespace {

using Engine::Log;
using Engine::LogType;

TEST(Logging, EveryLineReachesTheNotificationWithItsType) {
    TestSupport::LogCapture lines;
    Log::Info("an info line");
    Log::Warning("a warning line");
    Log::Error("an error line");
    Log::Exception(Engine::FileNotFoundException("no such scene"));
    ASSERT_EQ(lines.Lines().size(), 4u);
    EXPECT_EQ(lines.Lines()[0].type, LogType::Log);
    EXPECT_EQ(lines.Lines()[1].type, LogType::Warning);
    EXPECT_EQ(lines.Lines()[2].type, LogType::Error);
    EXPECT_EQ(lines.Lines()[3].type, LogType::Exception);
    EXPECT_NE(lines.Lines()[3].message.find("FileNotFoundException"), std::string::npos)
        << "the exception's type: " << lines.Lines()[3].message;
    EXPECT_NE(lines.Lines()[3].message.find("no such scene"), std::string::npos);
}

TEST(Logging, LinesFromOtherThreadsAreHandedToTheMainThreadAtTheNextFrame) {
    TestSupport::DrivenEngine engine;
    struct Seen {
        std::string message;
        std::thread::id thread;
    };
    std::vector<Seen> seen;
    const int owner = 0;
    using Received = Engine::Handler<const std::string&, const std::string&, LogType>;
    const Received handler(&owner,
                           [&seen](const std::string& message, const std::string&, LogType) {
                               seen.push_back({message, std::this_thread::get_id()});
                           });
    Log::MessageReceived() += handler;
    struct Unsubscribe {
        const Received& handler;
        ~Unsubscribe() { Log::MessageReceived() -= handler; }
    } unsubscribe{handler};
    std::thread([] { Log::Warning("from a worker"); }).join();
    EXPECT_TRUE(seen.empty()) << "not raised on the worker";

    engine.Frame();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "from a worker");
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}

TEST(Logging, LinesAreAppendedToTheLogFileUntilItIsCleared) {
    TestSupport::TempFolder folder;
    const auto file = folder / "logs" / "player.log";
    Log::SetFile(file);
    EXPECT_EQ(Log::File(), file);
    Log::Info("first");
    std::thread([] { Log::Error("second, from a worker"); }).join();
    Log::SetFile({});
    Log::Info("not in the file");

    EXPECT_EQ(ReadAll(file), "[Info] first\n[Error] second, from a worker\n");
    Log::SetFile(file);
    Log::Info("third");
    Log::SetFile({});
    EXPECT_EQ(ReadAll(file), "[Info] first\n[Error] second, from a worker\n[Info] third\n")
        << "appended, not replaced";
}

}  // namespace
}  // namespace EngineTests
