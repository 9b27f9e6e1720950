/*
 * Runs the file cache against a real temporary folder and checks the disk directly, not just the
 * answers of the cache. A test builds a cache over the fixture's root or a folder of its own,
 * calls it, then compares file names, sizes and bytes with expected ones; digest names come from a
 * test helper, so they are not taken from the cache itself. Keys are handed over only where
 * encryption is on. The two parameterized suites cover the layout on disk by content size, and
 * writes that fail. Captured log lines show what was reported, since a failed write reaches the
 * caller only through the log.
 */
#include "cache/FileSystemCacheManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CacheTestSupport.h"
#include "core/DebugLevel.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "security/CryptographyUtils.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace CacheTests {
namespace {

namespace fs = std::filesystem;
using Corvane::Core::DebugLevel;
using Corvane::Core::DebugLevelManager;
using Corvane::Core::Cache::FileInfo;
using Corvane::Core::Cache::FileSystemCacheManager;
using Corvane::Core::Security::CryptographyUtils;

// The members are built before the constructor body runs and destroyed in reverse order, so the
// temporary folder outlives the log capture. Caches are local to the tests and are gone before
// both.
class FileSystemCache : public ::testing::Test {
  protected:
    FileSystemCache() {
        // Both calls change state shared by the whole process, so they are repeated for each test
        // and no test depends on the one that ran before it.
        Engine::Application::SetDevelopmentBuild(true);
        DebugLevelManager::InitializeDefaultDebugLevel();
    }

    // Without encryption the keys are dropped and the cache gets a null key, even if the caller
    // passed some. Caches made in one test share the same root, which lets two of them look at the
    // same files.
    std::unique_ptr<FileSystemCacheManager> NewCache(bool encrypt,
                                                     std::shared_ptr<AESKeys> keys = FixedKeys()) {
        return std::make_unique<FileSystemCacheManager>(root.string(), encrypt,
                                                        encrypt ? keys : nullptr);
    }
    // Every entry anywhere under the temporary folder, outside the root included.
    std::vector<std::string> Everything() const {
        std::vector<std::string> paths;
        // The iterator does not descend into linked folders by default, and its order is
        // unspecified, hence the sort below. Only relative paths are collected, so comparing two
        // results shows files added or removed but not changed contents.
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
            paths.push_back(fs::relative(entry.path(), folder.Path()).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Must stay declared before root, whose initializer uses it; members are initialized in the
    // order of declaration.
    TestSupport::TempFolder folder;
    fs::path root = folder / "cache";
    TestSupport::LogCapture lines;
};

struct LayoutCase {
    // Encryption decides both the name on disk and the bytes in the file, so each case fixes the
    // whole expected layout together with the content size.
    bool encrypt;
    size_t size;
};

// GoogleTest prints the parameter with this operator when a case fails. It has to be in the
// namespace of the type to be found.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << (c.encrypt ? "encrypted, " : "plain, ") << c.size << " bytes";
}

class FileSystemCacheLayout : public FileSystemCache,
                              public ::testing::WithParamInterface<LayoutCase> {};

// The round trip through LoadData alone would pass with any file layout, so the name, the folder
// listing and the raw bytes are checked separately from it.
TEST_P(FileSystemCacheLayout, StoresUnderTheNameOrItsDigestAndReadsBack) {
    const LayoutCase c = GetParam();
    const std::string name = "model.unity3d";
    // The digest is SHA-1 written as 40 hexadecimal characters, and the ".unity3d" extension does
    // not survive in it.
    const std::string diskName = c.encrypt ? ToolDigest("sha1", name, folder.Path()) : name;
    const Bytes data = Pattern(c.size);
    auto cache = NewCache(c.encrypt);

    const std::string path = cache->StoreFile(name, data);

    EXPECT_EQ(path, (root / diskName).string());
    EXPECT_EQ(Entries(root), std::vector<std::string>{diskName}) << "one file, no temporary left";
    const Bytes onDisk = ReadFile(path);
    if (c.encrypt) {
        EXPECT_EQ(diskName.size(), 40u);
        // The padding adds at least one byte, so a full block grows by another: 15 bytes become
        // 16, while 16 and 17 both become 32, and 1000 become 1008.
        EXPECT_EQ(onDisk.size(), (c.size / 16 + 1) * 16) << "the next multiple of 16 above";
        const auto keys = FixedKeys();
        // Decrypting the whole file with nothing but the key and IV shows that no header or IV is
        // stored in front of the cipher text.
        EXPECT_EQ(CryptographyUtils::AESDecrypt(onDisk, keys->Key(), keys->IV()), data)
            << "the file is the bare cipher text";
    } else {
        EXPECT_EQ(onDisk, data);
    }
    EXPECT_TRUE(cache->IsCached(name));
    EXPECT_EQ(cache->LoadData(name), data);
    std::optional<FileInfo> info;
    ASSERT_TRUE(cache->TryGetFileInfo(name, info));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->FullName, path);
    EXPECT_EQ(info->Length, onDisk.size());
}

// The encrypted sizes lie on both sides of the 16 byte block. Zero is listed for plain files only,
// because encrypting an empty buffer throws, which has its own test.
INSTANTIATE_TEST_SUITE_P(Sizes, FileSystemCacheLayout,
                         ::testing::Values(LayoutCase{false, 0}, LayoutCase{false, 1},
                                           LayoutCase{false, 4096}, LayoutCase{true, 1},
                                           LayoutCase{true, 15}, LayoutCase{true, 16},
                                           LayoutCase{true, 17}, LayoutCase{true, 1000}));

TEST_F(FileSystemCache, StoringTwiceKeepsOnlyTheSecondContent) {
    for (bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        // Without this the plain "item" of the first pass would still be there in the encrypted
        // pass and the count of one entry would fail. The constructor of the next cache creates
        // the folder again.
        fs::remove_all(root);
        auto cache = NewCache(encrypt);
        const Bytes first = Pattern(3000, 1);
        const Bytes second = Pattern(20, 2);  // shorter, so a write in place would leave a tail
        const std::string path = cache->StoreFile("item", first);
        EXPECT_EQ(cache->StoreFile("item", second), path);
        EXPECT_EQ(cache->LoadData("item"), second);
        // 20 bytes are padded to (20 / 16 + 1) * 16 = 32.
        EXPECT_EQ(fs::file_size(path), encrypt ? 32u : 20u);
        EXPECT_EQ(Entries(root).size(), 1u);
    }
}

TEST_F(FileSystemCache, AnotherKeySeesTheFileButCannotReadIt) {
    auto owner = NewCache(true, FixedKeys(32, 1));
    // Same root, other key: the name on disk depends on the entry name alone, so this cache finds
    // the file its key cannot open.
    auto stranger = NewCache(true, FixedKeys(32, 2));
    const Bytes data = Pattern(100);
    const std::string path = owner->StoreFile("bundle.unity3d", data);
    const Bytes stored = ReadFile(path);

    EXPECT_TRUE(stranger->IsCached("bundle.unity3d"));
    // The wrong key has to surface as an exception, not as a missing entry or as wrong bytes.
    EXPECT_THROW(stranger->LoadData("bundle.unity3d"), Engine::CryptographicException);
    EXPECT_EQ(ReadFile(path), stored) << "a failed read leaves the file";
    EXPECT_EQ(owner->LoadData("bundle.unity3d"), data);
}

TEST_F(FileSystemCache, EmptyBufferFailsWithEncryptionAndIsAnEmptyFileWithout) {
    auto encrypted = NewCache(true);
    try {
        // A failed encryption reaches the caller as an exception, unlike a failed write, which
        // StoreFile only logs. A null or empty cipher input is thus never mistaken for a stored
        // file.
        encrypted->StoreFile("empty", {});
        FAIL() << "an empty buffer was encrypted";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "plainText");
    }
    EXPECT_TRUE(Entries(root).empty()) << "nothing is written when encryption fails";

    auto plain = NewCache(false);
    EXPECT_EQ(fs::file_size(plain->StoreFile("empty", {})), 0u);
    EXPECT_EQ(plain->LoadData("empty"), Bytes{});
}

TEST_F(FileSystemCache, DeleteRemovesTheFileAndANeverStoredNameIsHarmless) {
    for (bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        fs::remove_all(root);
        auto cache = NewCache(encrypt);
        cache->StoreFile("kept", BytesOf("kept"));
        cache->StoreFile("gone", BytesOf("gone"));

        // Deleting an unknown name must neither throw nor touch the two stored files.
        cache->DeleteData("never stored");
        EXPECT_EQ(Entries(root).size(), 2u);

        cache->DeleteData("gone");
        EXPECT_FALSE(cache->IsCached("gone"));
        // Filled beforehand, because an empty optional could not show that the failing lookup
        // resets it.
        std::optional<FileInfo> info = FileInfo{"stale", 1, {}};
        EXPECT_FALSE(cache->TryGetFileInfo("gone", info));
        EXPECT_FALSE(info.has_value()) << "no information is left in the out value";
        EXPECT_THROW(cache->LoadData("gone"), Engine::FileNotFoundException);
        EXPECT_EQ(cache->LoadData("kept"), BytesOf("kept"));
    }
}

TEST_F(FileSystemCache, ClearRemovesForeignFilesAndFoldersButNotWhatLinksPointTo) {
    auto cache = NewCache(true);
    cache->StoreFile("a", BytesOf("a"));
    cache->StoreFile("b", BytesOf("b"));
    // Written past the cache, so that Clear cannot get by with deleting only the entries it stored
    // itself.
    WriteFile(root / "foreign.txt", BytesOf("not the cache's"));
    fs::create_directories(root / "folder" / "nested");
    WriteFile(root / "folder" / "nested" / "deep.bin", BytesOf("deep"));
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "precious", BytesOf("stays"));
    // Clear has to remove the link itself. If it followed the link, it would delete "precious"
    // outside the root.
    fs::create_directory_symlink(outside, root / "link-to-outside");

    cache->Clear();

    // The root stays as an empty folder; only what is in it goes.
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(Entries(root).empty());
    EXPECT_EQ(ReadFile(outside / "precious"), BytesOf("stays"));
    EXPECT_TRUE(
        lines.Contains("FileSystemCacheManager: Cache clear at root path: " + root.string()));
    cache->Clear();  // an empty folder is no error
    EXPECT_TRUE(Entries(root).empty());
}

TEST_F(FileSystemCache, FileInformationCarriesSizeAndWriteTimeInUniversalTime) {
    auto cache = NewCache(false);
    const std::string path = cache->StoreFile("dated", Pattern(77));
    using namespace std::chrono;
    // The 250 ms show that the time is reported to the millisecond and not cut to whole seconds.
    const sys_time<milliseconds> written = sys_days{2021y / March / 4} + 5h + 6min + 7s + 250ms;
    // File times use a clock of their own whose epoch may differ from the system clock, so the
    // moment is converted before it is set.
    fs::last_write_time(path, file_clock::from_sys(written));

    std::optional<FileInfo> info;
    ASSERT_TRUE(cache->TryGetFileInfo("dated", info));
    EXPECT_EQ(info->FullName, path);
    EXPECT_EQ(info->Length, 77u);
    EXPECT_EQ(info->LastWriteTimeUtc, written);

    // A folder under the name is not a cached file.
    fs::create_directory(root / "folder");
    EXPECT_FALSE(cache->IsCached("folder"));
    EXPECT_FALSE(cache->TryGetFileInfo("folder", info));
    // The value still held the details of "dated" before this lookup, so this also checks the
    // reset on failure.
    EXPECT_FALSE(info.has_value());
}

TEST_F(FileSystemCache, EncryptionWithoutKeyFailsBeforeAnyFolderIsCreated) {
    // The parent is missing too, so a constructor that made folders before checking the key would
    // leave a trace here.
    const fs::path nested = folder / "parent" / "cache";
    try {
        FileSystemCacheManager cache(nested.string(), true, nullptr);
        FAIL() << "a cache was built without its key";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_NE(std::string(error.what()).find("to encrypt data encryptKey must be set"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(fs::exists(folder / "parent"));
    // The constructor that picks a platform folder by its first flag makes the same demand for a
    // key.
    EXPECT_THROW(FileSystemCacheManager(true, true, nullptr), Engine::ArgumentNullException);
}

TEST_F(FileSystemCache, PathConstructorCreatesTheFolderAndRefusesAnEmptyOne) {
    const fs::path nested = folder / "one" / "two" / "three";
    // A pointer converts to bool ahead of std::string, so without an overload for C strings this
    // call would pick the constructor for platform folders and ignore the path.
    FileSystemCacheManager cache(nested.c_str(), false, nullptr);  // a C string is a path too
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(cache.StoreFile("x", BytesOf("x")), (nested / "x").string());
    EXPECT_TRUE(lines.Contains("FileSystemCacheManager: Cache data on path " + nested.string()));

    // The null pointer is treated like the empty string: both are refused under the same parameter
    // name instead of being passed on to std::string, which may not be built from null.
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        try {
            FileSystemCacheManager refused(empty, false, nullptr);
            FAIL() << "an empty root was accepted";
        } catch (const Engine::ArgumentNullException& error) {
            EXPECT_EQ(error.ParamName(), "cacheRootPath");
        }
    }
}

TEST_F(FileSystemCache, PlatformFolderConstructorsUseTheAppFoldersWithoutCreatingThem) {
    const fs::path temporary = folder / "temporary";
    const fs::path persistent = folder / "persistent";
    // These paths belong to the whole process, so they are saved here and put back at the end for
    // later tests. The checks in between are EXPECT, which, unlike ASSERT, do not leave the
    // function before that.
    const fs::path previousTemporary = Engine::Application::TemporaryCachePath();
    const fs::path previousPersistent = Engine::Application::PersistentDataPath();
    Engine::Application::SetTemporaryCachePath(temporary);
    Engine::Application::SetPersistentDataPath(persistent);

    // The first argument chooses the folder: true for the temporary one, false for the persistent
    // one.
    FileSystemCacheManager inTemporary(true, false, nullptr);
    FileSystemCacheManager inPersistent(false, true, FixedKeys());
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(persistent));
    EXPECT_FALSE(inTemporary.EncryptData());
    EXPECT_TRUE(inPersistent.EncryptData());
    // The folder did not exist until now, so the store itself creates it.
    EXPECT_EQ(fs::path(inTemporary.StoreFile("t", BytesOf("t"))).parent_path(), temporary);
    EXPECT_EQ(fs::path(inPersistent.StoreFile("p", BytesOf("p"))).parent_path(), persistent);

    Engine::Application::SetTemporaryCachePath(previousTemporary);
    Engine::Application::SetPersistentDataPath(previousPersistent);
}

TEST_F(FileSystemCache, LogLinesFollowTheInstanceLevel) {
    auto cache = NewCache(false);
    cache->DebugLevel().SetDebugLevel(DebugLevel::Error);
    // Counted after construction, because the constructor writes a line about its path.
    const size_t before = lines.Lines().size();
    cache->Clear();
    EXPECT_EQ(lines.Lines().size(), before) << "the clear line is a debug line";
    EXPECT_EQ(cache->DebugLevel().DebugLevel(), DebugLevel::Error);
}

TEST_F(FileSystemCache, DisposeMarksTheSharedKeyWhichStaysReadable) {
    auto keys = FixedKeys();
    // A copy taken before disposal, so the later comparison is with the original bytes.
    const Bytes key = keys->Key();
    { FileSystemCacheManager dropped(root.string(), true, keys); }
    EXPECT_FALSE(keys->Disposed()) << "only Dispose releases the managed key";

    FileSystemCacheManager cache(root.string(), true, keys);
    cache.Dispose();
    EXPECT_TRUE(cache.Disposed());
    EXPECT_TRUE(keys->Disposed());
    // Disposal marks the shared object but does not wipe it, so another holder can still read the
    // key.
    EXPECT_EQ(keys->Key(), key);
}

// Names that would become paths outside the cache folder, or no file name at all.
const std::vector<std::string> kRefusedNames = {
    "", ".", "..", "../escaped", "a/b", "/etc/passwd", "trailing/", std::string("nul\0byte", 8),
};

TEST_F(FileSystemCache, UnencryptedNamesThatAreNoPlainFileNameAreRefusedByEveryOperation) {
    auto cache = NewCache(false);
    const std::vector<std::string> before = Everything();
    std::optional<FileInfo> info;
    // All five operations take a name, and each must check it before touching the disk. A check in
    // StoreFile alone would still let DeleteData reach files outside the root.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> operations =
        {
            {"IsCached", [&](const std::string& n) { (void)cache->IsCached(n); }},
            {"TryGetFileInfo", [&](const std::string& n) { (void)cache->TryGetFileInfo(n, info); }},
            {"StoreFile", [&](const std::string& n) { cache->StoreFile(n, BytesOf("escape")); }},
            {"LoadData", [&](const std::string& n) { (void)cache->LoadData(n); }},
            {"DeleteData", [&](const std::string& n) { cache->DeleteData(n); }},
        };
    // The name with an embedded zero is built with an explicit length of 8; from a plain C string
    // it would end after "nul" and be an acceptable name.
    for (const auto& name : kRefusedNames) {
        for (const auto& [operation, call] : operations) {
            SCOPED_TRACE(std::string(operation) + " of \"" + name + "\"");
            try {
                call(name);
                // ADD_FAILURE lets the loops go on to the remaining names and operations, where
                // FAIL would leave the test.
                ADD_FAILURE() << "the name was accepted";
            } catch (const Engine::ArgumentException& error) {
                EXPECT_EQ(error.ParamName(), "fileName");
            }
        }
    }
    EXPECT_EQ(Everything(), before) << "nothing was written or removed anywhere";
}

TEST_F(FileSystemCache, EncryptedNamesOfAnyKindStayInsideTheFolderUnderTheirDigest) {
    auto cache = NewCache(true);
    for (const auto& name : kRefusedNames) {
        SCOPED_TRACE("\"" + name + "\"");
        // The added "!" keeps the content non-empty for the empty name too, since an empty buffer
        // cannot be encrypted.
        const std::string path = cache->StoreFile(name, BytesOf(name + "!"));
        EXPECT_EQ(fs::path(path).parent_path(), root);
        EXPECT_EQ(cache->LoadData(name), BytesOf(name + "!"));
    }
    // As many files as names means that no two of them share a digest or overwrite each other.
    EXPECT_EQ(Entries(root).size(), kRefusedNames.size());
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"cache"});
}

TEST_F(FileSystemCache, UnusualButPlainNamesAreKeptAsTheyAre) {
    auto cache = NewCache(false);
    // Dots are refused only when they make up a whole "." or ".." name, so "..." and "..x" pass.
    // On POSIX a backslash is an ordinary character, not a separator.
    const std::vector<std::string> names = {"...",         ".hidden",       "a b",
                                            "back\\slash", "modèl.unity3d", "..x"};
    for (const auto& name : names) {
        EXPECT_EQ(cache->StoreFile(name, BytesOf(name)), (root / name).string());
        EXPECT_EQ(ReadFile(root / name), BytesOf(name));
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Entries(root), sorted);
}

TEST_F(FileSystemCache, PlainNamesLongerThanAFileNameMayBeAreKeptUnderTheirDigest) {
    // A file name has at most 255 bytes, and the file is written under its name and a suffix of
    // 11 before it is renamed into place.
    auto cache = NewCache(false);
    // 244 + 11 = 255 just fits; one byte more would make the temporary name 256 bytes long.
    const std::string longest(244, 'n');
    // All three names share their first 244 characters, so a cache that cut long names short would
    // map them to one file and fail the count below.
    const std::string tooLong = std::string(244, 'n') + "x";
    const std::string alsoTooLong = std::string(300, 'n');
    for (const auto& name : {longest, tooLong, alsoTooLong}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        const std::string diskName =
            name.size() <= 244 ? name : ToolDigest("sha1", name, folder.Path());
        EXPECT_EQ(cache->StoreFile(name, BytesOf(name)), (root / diskName).string());
        EXPECT_EQ(ReadFile(root / diskName), BytesOf(name));
        EXPECT_TRUE(cache->IsCached(name));
        EXPECT_EQ(cache->LoadData(name), BytesOf(name));
    }
    EXPECT_EQ(Entries(root).size(), 3u) << "each name has a file of its own";
    // Deletion has to map the long name to the same digest as the store did, and must leave the
    // other digest file in place.
    cache->DeleteData(tooLong);
    EXPECT_FALSE(cache->IsCached(tooLong));
    EXPECT_TRUE(cache->IsCached(alsoTooLong));
}

// Ways to make a write fail that hold also for root, whom folder permissions do not stop.
enum class WriteFailure { RootIsAFile, NameIsAFolder, FileSizeLimit };

struct WriteFailureCase {
    WriteFailure failure;
    bool encrypt;
    DebugLevel level;
};

std::ostream& operator<<(std::ostream& out, const WriteFailureCase& c) {
    // Indexed by the enumerator's value, so the order must match that of WriteFailure.
    const char* names[] = {"root is a file", "name is a folder", "file size limit"};
    return out << names[static_cast<int>(c.failure)] << (c.encrypt ? ", encrypted" : ", plain")
               << ", level " << static_cast<int>(c.level);
}

class FileSystemCacheWriteFailure : public FileSystemCache,
                                    public ::testing::WithParamInterface<WriteFailureCase> {};

// Each case first prepares a disk state in which the write cannot succeed, takes a snapshot,
// stores, and then compares. The returned path is the regular one even though nothing was stored
// there, so a caller cannot detect the failure from it.
TEST_P(FileSystemCacheWriteFailure, IsOnlyLoggedReturnsThePathAndKeepsTheEarlierFile) {
    const WriteFailureCase c = GetParam();
    auto cache = NewCache(c.encrypt);
    cache->DebugLevel().SetDebugLevel(c.level);
    const Bytes earlier = Pattern(100, 1);
    // 256 KiB is well above the 64 KiB limit set below, while the earlier 100 bytes fit under it.
    const Bytes larger = Pattern(256 * 1024, 2);
    const std::string expectedPath =
        (root / (c.encrypt ? ToolDigest("sha1", "item", folder.Path()) : std::string("item")))
            .string();
    // Held by pointer so that it applies in one case only and can be lifted before the checks.
    std::unique_ptr<FileSizeLimit> limit;
    switch (c.failure) {
        case WriteFailure::RootIsAFile:
            // Done after the cache was built, because its constructor creates the folder.
            fs::remove_all(root);
            WriteFile(root, BytesOf("a file where the folder was"));
            break;
        case WriteFailure::NameIsAFolder:
            // A file cannot be renamed over a folder, so this write fails at its last step, when
            // the temporary file already exists and has to be cleaned up.
            fs::create_directories(fs::path(expectedPath) / "inside");
            break;
        case WriteFailure::FileSizeLimit:
            // Stored before the limit applies, to have an intact file that the failing write could
            // damage.
            cache->StoreFile("item", earlier);
            limit = std::make_unique<FileSizeLimit>(64 * 1024);
            ASSERT_TRUE(limit->Applied());
            break;
    }
    // Taken after the preparation, so only the failing store can cause a difference.
    const std::vector<std::string> before = Everything();
    const size_t exceptionsBefore =
        std::count_if(lines.Lines().begin(), lines.Lines().end(),
                      [](const auto& line) { return line.type == Engine::LogType::Exception; });

    std::string path;
    ASSERT_NO_THROW(path = cache->StoreFile("item", larger));
    limit.reset();

    EXPECT_EQ(path, expectedPath);
    const size_t exceptions =
        std::count_if(lines.Lines().begin(), lines.Lines().end(),
                      [](const auto& line) { return line.type == Engine::LogType::Exception; });
    // Level None silences the report; at the other levels the failure gives exactly one exception
    // line. The earlier count is subtracted so that lines from the preparation do not matter.
    EXPECT_EQ(exceptions - exceptionsBefore, c.level == DebugLevel::None ? 0u : 1u) << lines.All();
    EXPECT_EQ(Everything(), before) << "no temporary file is left behind";
    switch (c.failure) {
        case WriteFailure::RootIsAFile:
            EXPECT_EQ(ReadFile(root), BytesOf("a file where the folder was"));
            break;
        case WriteFailure::NameIsAFolder:
            EXPECT_TRUE(fs::is_directory(fs::path(expectedPath) / "inside"));
            break;
        case WriteFailure::FileSizeLimit:
            // The earlier file survives because the new bytes go to a temporary file and replace
            // it only by the final rename.
            EXPECT_EQ(cache->LoadData("item"), earlier) << "the earlier file is intact";
            break;
    }
}

// Level None appears once to cover the silent path, and Warning once to show that a more talkative
// level does not report the failure twice.
INSTANTIATE_TEST_SUITE_P(
    Failures, FileSystemCacheWriteFailure,
    ::testing::Values(WriteFailureCase{WriteFailure::RootIsAFile, false, DebugLevel::Error},
                      WriteFailureCase{WriteFailure::RootIsAFile, false, DebugLevel::None},
                      WriteFailureCase{WriteFailure::NameIsAFolder, false, DebugLevel::Error},
                      WriteFailureCase{WriteFailure::NameIsAFolder, true, DebugLevel::Error},
                      WriteFailureCase{WriteFailure::FileSizeLimit, false, DebugLevel::Error},
                      WriteFailureCase{WriteFailure::FileSizeLimit, true, DebugLevel::Warning}));

}  // namespace
}  // namespace CacheTests
