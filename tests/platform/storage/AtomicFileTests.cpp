/*
 * Checks that a file written through AtomicFile::Write holds either all of the new content or all
 * of the old. Each test works in its own temporary folder and looks at the bytes, the permission
 * bits or the names left there, where a forgotten temporary file would show as an extra entry.
 * Failures are real ones from the file system, and each is expected as an IOException.
 */
#include "platform/storage/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileFacts.h"
#include "platform/engine/Errors.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace EngineTests {
namespace {

using Engine::AtomicFile;
namespace fs = std::filesystem;

void Write(const fs::path& target, const std::string& text,
           fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write) {
    AtomicFile::Write(target, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      permissions);
}

class AtomicFiles : public ::testing::Test {
  protected:
    TestSupport::TempFolder folder;
};

TEST_F(AtomicFiles, WritesTheBytesIntoNewFoldersReadableByTheOwnerOnly) {
    Umask permissive(0);
    const fs::path target = folder / "a" / "b" / "file.bin";
    // The length is given because the text holds a zero byte: 6 + 1 + 7 + 1 = 15.
    const std::string bytes("binary\0content\n", 15);
    Write(target, bytes);
    EXPECT_EQ(ReadAll(target), bytes);
    EXPECT_EQ(Mode(target), 0600u);
    EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"file.bin"});
}

TEST_F(AtomicFiles, ReplacesTheWholeContentWithTheRequestedPermissions) {
    // A umask of 077 would cut 0644 down to 0600, so the mode read back shows whether the request
    // won.
    Umask strict(077);
    const fs::path target = folder / "file.txt";
    Write(target, "a long first version of the content");
    Write(target, "short",
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
              fs::perms::others_read);
    EXPECT_EQ(ReadAll(target), "short");
    EXPECT_EQ(Mode(target), 0644u) << "the permissions asked for, not the umask's";
    Write(target, "");
    EXPECT_EQ(ReadAll(target), "");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"file.txt"});
}

TEST_F(AtomicFiles, AWriteCutShortLeavesThePreviousFileAndNoTemporaryFile) {
    const fs::path target = folder / "file.txt";
    Write(target, "the previous content");
    {
        // The 10000 bytes cannot fit into 100, so the write fails partway; the limit ends with the
        // block, before the results are read.
        TestSupport::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Applied());
        try {
            Write(target, std::string(10000, 'n'));
            FAIL() << "the write went through";
        } catch (const Engine::IOException& error) {
            EXPECT_NE(std::string(error.what()).find("File too large"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(ReadAll(target), "the previous content");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"file.txt"});
}

TEST_F(AtomicFiles, AFailedRenameLeavesNoTemporaryFile) {
    const fs::path target = folder / "taken";
    // A file cannot be renamed onto a directory, so the write fails at its last step, with its
    // content already on disk.
    fs::create_directories(target / "inside");
    EXPECT_THROW(Write(target, "content"), Engine::IOException);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"taken"});
}

TEST_F(AtomicFiles, AFolderThatCannotBeMadeIsAnIOException) {
    WriteAll(folder / "plain", "a file, not a folder");
    EXPECT_THROW(Write(folder / "plain" / "file.txt", "content"), Engine::IOException);
    EXPECT_EQ(ReadAll(folder / "plain"), "a file, not a folder");
}

}  // namespace
}  // namespace EngineTests
