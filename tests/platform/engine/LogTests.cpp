/*
 * Checks the two ways a log line goes out: to the message notification and to the log file. The
 * notification is raised on the main thread, so a worker's line waits for the engine's next frame,
 * while the file takes lines from either thread without a frame. The file setting is shared by the
 * whole process, so the tests that set it put it back to an empty path, which also ends writing
 * before they read the file.
 */
#include "platform/engine/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "FileFacts.h"
#include "platform/engine/Errors.h"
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
    EXPECT_EQ(lines.Lines()[3].message, "Engine::FileNotFoundException: no such scene")
        << "the exception's type as the source names it, and its text";
}

TEST(Logging, LinesFromOtherThreadsAreHandedToTheMainThreadAtTheNextFrame) {
    TestSupport::DrivenEngine engine;
    struct Seen {
        std::string message;
        std::thread::id thread;
    };
    std::vector<Seen> seen;
    // Here just its address matters: the handler is made from an owner and a function.
    const int owner = 0;
    using Received = Engine::Handler<const std::string&, const std::string&, LogType>;
    const Received handler(&owner,
                           [&seen](const std::string& message, const std::string&, LogType) {
                               seen.push_back({message, std::this_thread::get_id()});
                           });
    Log::MessageReceived() += handler;
    // Unsubscribes even when an ASSERT leaves the test early. Otherwise the handler would stay
    // subscribed with a reference to the dead `seen`. Being declared last, it is destroyed before
    // `seen` and `handler`.
    struct Unsubscribe {
        const Received& handler;
        ~Unsubscribe() { Log::MessageReceived() -= handler; }
    } unsubscribe{handler};
    // Joining makes sure the line has been logged before the checks, and that no other thread is
    // running while `seen` is read.
    std::thread([] { Log::Warning("from a worker"); }).join();
    EXPECT_TRUE(seen.empty()) << "not raised on the worker";

    engine.Frame();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "from a worker");
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}

TEST(Logging, LinesAreAppendedToTheLogFileUntilItIsCleared) {
    TestSupport::TempFolder folder;
    // The "logs" folder is not made here, so setting the file or writing to it has to create it.
    const auto file = folder / "logs" / "player.log";
    Log::SetFile(file);
    EXPECT_EQ(Log::File(), file);
    Log::Info("first");
    // No engine runs in this test, so the worker's line must reach the file without a frame to
    // hand it over.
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

// Log lines name users (their addresses): the file is the owner's alone, whatever the umask, and
// a file an earlier run left readable by others is closed to them.
TEST(Logging, TheLogFileIsReadableByItsOwnerOnly) {
    // With a umask of 0, nothing narrows the mode of a new file. Under a umask such as 077 the
    // file would come out as 0600 whatever the log asked for.
    Umask permissive(0);
    TestSupport::TempFolder folder;
    const auto left = folder / "left-open.log";
    WriteAll(left, "[Info] an earlier run\n");
    std::filesystem::permissions(
        left, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    ASSERT_EQ(Mode(left), 0644u);
    // One file that does not exist yet, in a folder that does not either, and one that is already
    // there with mode 0644.
    for (const auto& file : {folder / "new" / "player.log", left}) {
        SCOPED_TRACE(file.string());
        Log::SetFile(file);
        Log::Info("signed in as someone@quillmere.example");
        Log::SetFile({});
        EXPECT_EQ(Mode(file), 0600u);
    }
    // Closing the old file to others must keep its earlier line, not start the file afresh.
    EXPECT_EQ(ReadAll(left),
              "[Info] an earlier run\n[Info] signed in as someone@quillmere.example\n");
}

}  // namespace
}  // namespace EngineTests
