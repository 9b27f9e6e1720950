/*
 * Drives the URL cache through real requests to a local HTTP server, with the engine's frames
 * stepped by the test. A test sets what the server answers, starts a load or status check as a
 * routine on the owner and runs frames until it ends; the callbacks append to vectors in the
 * fixture, which are then compared along with the requests the server received, the files on disk
 * and the log. The server's threads and the test share the resource under its mutex, and a gate
 * can hold a response body half way. Where a cached file's age matters, its write time is set by
 * hand after the load.
 */
#include "cache/WWWCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CacheTestSupport.h"
#include "cache/FileSystemCacheManager.h"
#include "core/DebugLevel.h"
#include "platform/engine/Application.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/SceneObject.h"
#include "support/ClosedPort.h"
#include "support/DrivenEngine.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace CacheTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using Corvane::Core::DebugLevel;
using Corvane::Core::DebugLevelManager;
using Corvane::Core::NetworkErrorInfo;
using Corvane::Core::Cache::CacheFileStatus;
using Corvane::Core::Cache::FileSystemCacheManager;
using Corvane::Core::Cache::WWWCache;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;

// An arbitrary moment with whole seconds, as HTTP dates have them.
const sys_seconds kChanged = sys_days{2024y / May / 6} + 7h + 8min + 9s;

// Gives the form of HTTP dates, always in GMT: the moment 2024-05-06 07:08:09 becomes "Mon, 06 May
// 2024 07:08:09 GMT". Day and month names are English in the "C" locale a program starts with.
std::string HttpDateText(sys_seconds time) {
    const std::time_t seconds = system_clock::to_time_t(time);
    std::tm parts{};
    // The reentrant variant fills the local buffer instead of a static one shared between threads.
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Takes milliseconds, finer than an HTTP date, so a test can place a file within the second of the
// server's change.
void SetWriteTime(const fs::path& path, sys_time<milliseconds> time) {
    fs::last_write_time(path, file_clock::from_sys(time));
}

// Holds a response half way until the test opens it, so a transfer is surely still running.
class Gate {
  public:
    // The gate is never closed again: later waits return at once, and opening it repeatedly, as
    // the progress callback does, has no further effect.
    void Open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _opened.notify_all();
    }
    void Wait() {
        // The flag is tested under the mutex, before sleeping and after each wake-up, so an Open
        // that came earlier is not lost and a spurious wake-up does not let the body through.
        std::unique_lock lock(_mutex);
        // The limit only keeps a broken test from hanging the suite.
        _opened.wait_for(lock, 30s, [this] { return _open; });
    }

  private:
    std::mutex _mutex;
    std::condition_variable _opened;
    bool _open = false;
};

// What the server answers for the cached resources; the test changes it between loads.
struct Resource {
    std::mutex mutex;
    std::string body = "the first picture";
    std::optional<std::string> lastModified;
    // Applies to HEAD only; a GET for the same resource is still answered with 200, so the check
    // can fail while the download works.
    int headStatus = 200;
    // Not owned. Null means that the body is sent without a pause.
    Gate* gate = nullptr;
};

// The order of the members matters: the resource and the gate are declared before the server,
// whose threads use them, and so are destroyed after it.
class WWWCacheTest : public ::testing::Test {
  protected:
    WWWCacheTest() {
        Engine::Application::SetDevelopmentBuild(true);
        DebugLevelManager::InitializeDefaultDebugLevel();
        // Only these paths are answered from the resource. Tests use "/missing.jpg", which has no
        // route, to get a 404.
        for (const char* path : {"/photo.jpg", "/archive.tar.gz", "/folder.d/plain", "/plain"})
            server.Route(path, [this](const HttpRequest& request) { return Answer(request); });
        owner = Engine::SceneObject::Create("cache user")->AddComponent<Engine::Behaviour>();
    }
    // Runs before the members are destroyed, so a response still held at the gate is released
    // before the server shuts down and does not sit out the 30 seconds.
    ~WWWCacheTest() override { gate.Open(); }

    // Runs on the server's threads. The response gets its own copy of the body and header under
    // the lock, so a later change by the test does not alter an answer already under way.
    HttpResponse Answer(const HttpRequest& request) {
        std::lock_guard lock(resource.mutex);
        HttpResponse response(request.method == "HEAD" ? resource.headStatus : 200, resource.body);
        if (resource.lastModified)
            response.headers.push_back({"Last-Modified", *resource.lastModified});
        if (resource.gate) {
            // For the default body of 17 bytes the chunk size is 17 / 2 = 8, so some bytes have
            // arrived and some are missing while the gate is closed.
            response.chunkSize = resource.body.size() / 2;
            // The gate pointer is captured by value and waited on after the lock is gone. Waiting
            // inside Answer would keep the mutex and block the test in its setters.
            response.betweenChunks = [gate = resource.gate](size_t) { gate->Wait(); };
        }
        return response;
    }
    void Serve(std::string body, std::optional<sys_seconds> lastModified) {
        std::lock_guard lock(resource.mutex);
        resource.body = std::move(body);
        // Without a time the answer carries no "Last-Modified" header at all.
        resource.lastModified =
            lastModified ? std::optional(HttpDateText(*lastModified)) : std::nullopt;
    }
    // The server's threads read the resource; the test changes it only through these.
    void HoldBodyAt(Gate* held) {
        std::lock_guard lock(resource.mutex);
        resource.gate = held;
    }
    void AnswerHeadWith(int status) {
        std::lock_guard lock(resource.mutex);
        resource.headStatus = status;
    }
    void ServeLastModifiedText(std::optional<std::string> text) {
        std::lock_guard lock(resource.mutex);
        resource.lastModified = std::move(text);
    }

    // An empty path stands for the fixture's root. The cache has no separate flag for encryption
    // here: passing a null key is what turns it off.
    std::unique_ptr<WWWCache> NewCache(bool encrypt, fs::path at = {},
                                       std::shared_ptr<AESKeys> keys = FixedKeys()) {
        return std::make_unique<WWWCache>((at.empty() ? root : at).string(),
                                          encrypt ? keys : nullptr);
    }

    // The callbacks append instead of overwriting, so a test can check how often each one came and
    // in which order.
    Engine::Routine Load(WWWCache& cache, const std::string& url) {
        return cache.LoadFromCacheOrDownload(
            url, [this](const Bytes& bytes) { data.push_back(bytes); },
            [this](const NetworkErrorInfo& error) { errors.push_back(error); },
            [this](float value) {
                progress.push_back(value);
                gate.Open();  // the body is held until the first report while it runs
            });
    }
    Engine::Routine Status(WWWCache& cache, const std::string& url) {
        return cache.GetChachedFileStatus(
            url, [this](CacheFileStatus status) { statuses.push_back(status); },
            [this](const NetworkErrorInfo& error) { errors.push_back(error); });
    }

    // Runs frames until the routine ends.
    void RunToEnd(Engine::RoutineHandle routine) {
        // Each step runs one frame of 0.02 seconds, since the routine advances only with the
        // engine. ASSERT in a helper ends the helper, not the test that called it.
        ASSERT_TRUE(TestSupport::WaitUntil("the routine to end",
                                           [&] { return !routine.IsRunning(); },
                                           {.step = [this] { engine.Frame(0.02); }}));
    }
    // Starting the routine on the owner ties it to that behaviour, which is how StopAllCoroutines
    // can reach a load.
    void RunToEnd(Engine::Routine routine) { RunToEnd(owner->StartCoroutine(std::move(routine))); }

    // The methods of the requests the server received from `from` on.
    std::vector<std::string> Methods(size_t from = 0) const {
        std::vector<std::string> methods;
        const auto requests = server.Requests();
        for (size_t i = from; i < requests.size(); ++i)
            methods.push_back(requests[i].method);
        return methods;
    }
    size_t RequestCount() const { return server.Requests().size(); }
    // Leaves the server's request list and the log untouched. Tests therefore remember
    // RequestCount() before a second load, and counts of log lines add up over the whole test.
    void ClearOutcome() {
        data.clear();
        errors.clear();
        progress.clear();
        statuses.clear();
    }
    // With encryption off the file is named by the MD5 digits of the full URL, followed by the
    // extension, which the caller supplies because this helper does not derive it.
    std::string PlainName(const std::string& url, const std::string& extension) const {
        return ToolDigest("md5", url, folder.Path()) + extension;
    }
    size_t ExceptionLines(const std::string& text) const {
        size_t count = 0;
        // A line counts only if it was logged as an exception and also contains the text; each
        // match adds one.
        for (const auto& line : lines.Lines())
            count += line.type == Engine::LogType::Exception &&
                     line.message.find(text) != std::string::npos;
        return count;
    }

    TestSupport::TempFolder folder;
    fs::path root = folder / "www";
    TestSupport::LogCapture lines;
    Gate gate;
    Resource resource;
    TestSupport::HttpServer server;
    TestSupport::DrivenEngine engine;
    Engine::Behaviour* owner = nullptr;
    // Declared after the server, whose address it needs.
    std::string url = server.Url("/photo.jpg");

    std::vector<Bytes> data;
    std::vector<NetworkErrorInfo> errors;
    std::vector<float> progress;
    std::vector<CacheFileStatus> statuses;
};

TEST_F(WWWCacheTest, FirstLoadDownloadsOnceReportsProgressToOneAndStores) {
    auto cache = NewCache(false);
    // Holding the body until the first progress report makes sure that a value below 1 is seen,
    // however fast the local transfer is.
    HoldBodyAt(&gate);
    RunToEnd(Load(*cache, url));

    EXPECT_EQ(Methods(), std::vector<std::string>{"GET"}) << "nothing cached: no HEAD";
    EXPECT_EQ(data, std::vector<Bytes>{BytesOf("the first picture")});
    EXPECT_TRUE(errors.empty());
    // At least one report while running and the final 1. The loop below allows equal neighbours
    // but no step back.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_LT(progress.front(), 1.0f) << "reported while the transfer ran";
    EXPECT_EQ(progress.back(), 1.0f);
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], 0.0f);
        EXPECT_LE(progress[i], 1.0f);
        if (i > 0) {
            EXPECT_GE(progress[i], progress[i - 1]);
        }
    }
    const std::string name = PlainName(url, ".jpg");
    EXPECT_EQ(Entries(root), std::vector<std::string>{name});
    EXPECT_EQ(ReadFile(root / name), BytesOf("the first picture"));
    EXPECT_TRUE(lines.Contains("WWWCache: Downloaded " + name + " ")) << lines.All();
}

TEST_F(WWWCacheTest, LaterLoadsAskWithHeadAndDownloadOnlyWhenTheServerCopyIsNewer) {
    for (bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        // Each pass gets a folder of its own, so the final count of one file is not disturbed by
        // the other pass.
        const fs::path at = folder / (encrypt ? "encrypted" : "plain");
        auto cache = NewCache(encrypt, at);
        Serve("the first picture", kChanged);
        RunToEnd(Load(*cache, url));
        std::string path;
        ASSERT_TRUE(cache->TryGetCachedFilePath(url, path));
        // The load stamped the file with the current time. Setting it to a known moment makes the
        // comparison with "Last-Modified" independent of the clock.
        SetWriteTime(path, kChanged);
        const Bytes firstFile = ReadFile(path);

        // The server's copy is older than the file: one HEAD, the bytes from the cache.
        Serve("a changed picture", kChanged - 1h);
        ClearOutcome();
        size_t from = RequestCount();
        RunToEnd(Load(*cache, url));
        EXPECT_EQ(Methods(from), std::vector<std::string>{"HEAD"});
        EXPECT_EQ(data, std::vector<Bytes>{BytesOf("the first picture")});
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(ReadFile(path), firstFile);

        // Changed after the file was written: HEAD, then GET, and the file is replaced.
        Serve("a changed picture", kChanged + 1h);
        ClearOutcome();
        from = RequestCount();
        RunToEnd(Load(*cache, url));
        EXPECT_EQ(Methods(from), (std::vector<std::string>{"HEAD", "GET"}));
        EXPECT_EQ(data, std::vector<Bytes>{BytesOf("a changed picture")});
        EXPECT_TRUE(errors.empty());
        // In the encrypted pass these are cipher bytes, so reading back through the cache below is
        // what proves the new content.
        EXPECT_NE(ReadFile(path), firstFile);
        Bytes cached;
        ASSERT_TRUE(cache->TryGetCachedData(url, cached));
        EXPECT_EQ(cached, BytesOf("a changed picture"));
        EXPECT_EQ(Entries(at).size(), 1u);
    }
}

struct StatusCase {
    milliseconds fileAfterServer;  // the file's write time less the server's "Last-Modified"
    CacheFileStatus expected;
};

std::ostream& operator<<(std::ostream& out, const StatusCase& c) {
    return out << "file written " << c.fileAfterServer.count() << " ms after the change";
}

class WWWCacheStatus : public WWWCacheTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(WWWCacheStatus, ComparesTheFileWithLastModifiedInWholeSeconds) {
    auto cache = NewCache(false);
    Serve("the first picture", kChanged);
    RunToEnd(Load(*cache, url));
    std::string path;
    ASSERT_TRUE(cache->TryGetCachedFilePath(url, path));
    // With 999 ms the file is at 07:08:09.999, the same second as the header, and counts as
    // outdated. With 1000 ms it is at 07:08:10, a later second, and counts as current.
    SetWriteTime(path, kChanged + GetParam().fileAfterServer);
    const size_t from = RequestCount();

    RunToEnd(Status(*cache, url));

    EXPECT_EQ(statuses, std::vector<CacheFileStatus>{GetParam().expected});
    EXPECT_TRUE(errors.empty());
    // A status check never downloads, even when it finds the file outdated.
    EXPECT_EQ(Methods(from), std::vector<std::string>{"HEAD"});
}

// A file written in the server's second of change may predate the change, so it is not used.
INSTANTIATE_TEST_SUITE_P(WriteTimes, WWWCacheStatus,
                         ::testing::Values(StatusCase{1h, CacheFileStatus::CachedUpdated},
                                           StatusCase{1000ms, CacheFileStatus::CachedUpdated},
                                           StatusCase{999ms, CacheFileStatus::CachedNotUpdated},
                                           StatusCase{0ms, CacheFileStatus::CachedNotUpdated},
                                           StatusCase{-1ms, CacheFileStatus::CachedNotUpdated},
                                           StatusCase{-1h, CacheFileStatus::CachedNotUpdated}));

TEST_F(WWWCacheTest, StatusIsNotCachedWithoutAskingAndUnknownWhenTheHeadFails) {
    auto cache = NewCache(false);
    // With no file there is nothing to compare, so the answer comes without any request.
    RunToEnd(Status(*cache, url));
    EXPECT_EQ(statuses, std::vector<CacheFileStatus>{CacheFileStatus::NotCached});
    EXPECT_EQ(RequestCount(), 0u);

    RunToEnd(Load(*cache, url));
    AnswerHeadWith(500);
    ClearOutcome();
    RunToEnd(Status(*cache, url));
    // A failed check calls both callbacks: the error with the server's code, and the status
    // Unknown, although the file is still there.
    EXPECT_EQ(statuses, std::vector<CacheFileStatus>{CacheFileStatus::Unknown});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].HttpResponseCode, 500);
    EXPECT_TRUE(lines.Contains("WWWCache: NetworkError: "));
}

TEST_F(WWWCacheTest, AFailedHeadIsReportedAndTheDownloadStillServesTheData) {
    auto cache = NewCache(false);
    RunToEnd(Load(*cache, url));
    AnswerHeadWith(503);
    // The changed body tells a download from a reading of the cached file. The missing date does
    // no harm here, because a HEAD that failed is not examined for one.
    Serve("a changed picture", std::nullopt);
    ClearOutcome();
    const size_t from = RequestCount();
    RunToEnd(Load(*cache, url));
    EXPECT_EQ(Methods(from), (std::vector<std::string>{"HEAD", "GET"}));
    // The one error belongs to the HEAD. It does not end the load: data still arrives, and the new
    // body replaces the stored file.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].HttpResponseCode, 503);
    EXPECT_EQ(data, std::vector<Bytes>{BytesOf("a changed picture")});
    EXPECT_EQ(ReadFile(root / PlainName(url, ".jpg")), BytesOf("a changed picture"));
}

struct NamingCase {
    bool encrypt;
    const char* path;
    const char* extension;  // kept after the MD5 digits with encryption off
};

std::ostream& operator<<(std::ostream& out, const NamingCase& c) {
    return out << c.path << (c.encrypt ? ", encrypted" : ", plain");
}

class WWWCacheNaming : public WWWCacheTest, public ::testing::WithParamInterface<NamingCase> {};

// The digest covers the complete address, including the server's host and port, so the expected
// name is computed at run time.
TEST_P(WWWCacheNaming, NamesTheFileByTheDigestOfTheUrl) {
    const NamingCase c = GetParam();
    auto cache = NewCache(c.encrypt);
    const std::string address = server.Url(c.path);
    RunToEnd(Load(*cache, address));

    const std::string digits = ToolDigest("md5", address, folder.Path());
    // With encryption the name is hashed twice: MD5 of the URL, then SHA-1 of those digits by the
    // file cache, and the extension is lost.
    const std::string expected =
        c.encrypt ? ToolDigest("sha1", digits, folder.Path()) : digits + c.extension;
    ASSERT_EQ(Entries(root), std::vector<std::string>{expected});
    const Bytes onDisk = ReadFile(root / expected);
    if (c.encrypt) {
        EXPECT_EQ(onDisk.size() % 16, 0u);
        EXPECT_NE(onDisk, BytesOf("the first picture"));
    } else {
        EXPECT_EQ(onDisk, BytesOf("the first picture"));
    }
    Bytes cached;
    ASSERT_TRUE(cache->TryGetCachedData(address, cached));
    EXPECT_EQ(cached, BytesOf("the first picture"));
}

// Only the last extension is kept, so ".tar.gz" gives ".gz", and the dot in "/folder.d/plain"
// belongs to a folder and gives none.
INSTANTIATE_TEST_SUITE_P(Urls, WWWCacheNaming,
                         ::testing::Values(NamingCase{false, "/photo.jpg", ".jpg"},
                                           NamingCase{false, "/archive.tar.gz", ".gz"},
                                           NamingCase{false, "/folder.d/plain", ""},
                                           NamingCase{false, "/plain", ""},
                                           NamingCase{true, "/photo.jpg", ""}));

// Answers that once ended a load without any callback or that were never cached: each load ends
// in exactly one data callback, and the answer is served from the cache afterwards where it could
// be stored.
struct StoredAnswerCase {
    const char* what;
    bool encrypt;
    std::string query;  // after the URL's path
    std::string body;
    // Whether the first answer is expected on disk; it decides what the second load should do.
    bool cached;
};

std::ostream& operator<<(std::ostream& out, const StoredAnswerCase& c) {
    return out << c.what;
}

class WWWCacheStoredAnswer : public WWWCacheTest,
                             public ::testing::WithParamInterface<StoredAnswerCase> {};

TEST_P(WWWCacheStoredAnswer, EndsInOneDataCallbackAndIsServedAgainWhereItCouldBeStored) {
    const StoredAnswerCase c = GetParam();
    auto cache = NewCache(c.encrypt);
    // The query is part of the address that is digested, while the server's route matches by the
    // path alone.
    const std::string address = url + c.query;
    Serve(c.body, std::nullopt);
    RunToEnd(Load(*cache, address));
    EXPECT_EQ(data, std::vector<Bytes>{BytesOf(c.body)});
    EXPECT_TRUE(errors.empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
    ASSERT_EQ(cache->HasCache(address), c.cached) << lines.All();

    std::string path;
    if (c.cached) {
        ASSERT_TRUE(cache->TryGetCachedFilePath(address, path));
        // An hour later than the date served next, so a stored file counts as current.
        SetWriteTime(path, kChanged);
    }
    Serve("a changed picture", kChanged - 1h);
    ClearOutcome();
    const size_t from = RequestCount();
    RunToEnd(Load(*cache, address));
    // A stored answer costs one HEAD and comes back unchanged. One that could not be stored is
    // simply downloaded again, without a check first.
    EXPECT_EQ(Methods(from), std::vector<std::string>{c.cached ? "HEAD" : "GET"});
    EXPECT_EQ(data, std::vector<Bytes>{BytesOf(c.cached ? c.body : "a changed picture")});
    EXPECT_TRUE(errors.empty());
}

// The name would be 32 digits plus ".jpg?q=" and 300 letters, 339 bytes in all. That is over the
// 244 the file cache keeps as they are, so it falls back to a digest.
const std::string kLongQuery = "?q=" + std::string(300, 'q');

INSTANTIATE_TEST_SUITE_P(
    Answers, WWWCacheStoredAnswer,
    ::testing::Values(
        // An encrypting cache cannot store an empty body; the body is served all the same.
        StoredAnswerCase{"an empty body, encrypted", true, "", "", false},
        StoredAnswerCase{"an empty body, plain", false, "", "", true},
        // The extension runs into the query: a name beyond what a file name may be.
        StoredAnswerCase{"a long query, plain", false, kLongQuery, "the first picture", true},
        StoredAnswerCase{"a long query, encrypted", true, kLongQuery, "the first picture", true}));

TEST_F(WWWCacheTest, WriteCacheStoresNoErrorPage) {
    auto cache = NewCache(false);
    const std::string missing = server.Url("/missing.jpg");
    auto request = Engine::WebRequest::Get(missing);
    request->SendWebRequest();
    ASSERT_TRUE(TestSupport::WaitUntil("the request to end", [&] { return request->IsDone(); }));
    ASSERT_EQ(request->ResponseCode(), 404);

    // The request has completed, but with an error status. Storing its body would make later loads
    // serve the error page as the picture.
    EXPECT_FALSE(cache->WriteCache(*request));
    EXPECT_TRUE(lines.Contains("WWWCache: The web request failed")) << lines.All();
    EXPECT_FALSE(cache->HasCache(missing));
    Bytes cached;
    EXPECT_FALSE(cache->TryGetCachedData(missing, cached));
    EXPECT_TRUE(Entries(root).empty());

    // So a later load asks the server, and reports its refusal once, without data.
    RunToEnd(Load(*cache, missing));
    // Index 0 is the request the test sent itself, so counting starts at 1. A GET without a HEAD
    // shows that the cache holds nothing.
    EXPECT_EQ(Methods(1), std::vector<std::string>{"GET"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].HttpResponseCode, 404);
    EXPECT_TRUE(data.empty());
}

TEST_F(WWWCacheTest, NotFoundIsReportedWithItsCodeAndNothingIsStored) {
    auto cache = NewCache(false);
    RunToEnd(Load(*cache, server.Url("/missing.jpg")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].HttpResponseCode, 404);
    EXPECT_FALSE(errors[0].NetworkErrorMessage.empty());
    EXPECT_TRUE(data.empty());
    ASSERT_FALSE(progress.empty());
    // Progress ends at 1 for a failed download too, so it tells that the transfer is over, not
    // that it succeeded.
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(Entries(root).empty());
    EXPECT_TRUE(lines.Contains("WWWCache: NetworkError: "));
}

TEST_F(WWWCacheTest, AnUnreachableServerIsReportedForTheCheckAndForTheDownload) {
    // Nothing accepts connections at this address, so no HTTP answer arrives and the errors carry
    // the code 0.
    const TestSupport::ClosedPort closed;
    const std::string address = closed.Url("/photo.jpg");
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "not cached");
        fs::remove_all(root);
        auto cache = NewCache(false);
        if (cached) {
            // The cache cannot be filled by a download here, so the file is put in place directly,
            // under the name the URL cache would look for.
            FileSystemCacheManager files(root.string(), false, nullptr);
            files.StoreFile(PlainName(address, ".jpg"), BytesOf("kept"));
        }
        ClearOutcome();
        RunToEnd(Load(*cache, address));
        // With a file present the HEAD fails first and then the GET, giving two errors; without
        // one only the GET is tried.
        EXPECT_EQ(errors.size(), cached ? 2u : 1u);
        for (const auto& error : errors) {
            EXPECT_EQ(error.HttpResponseCode, 0);
            EXPECT_FALSE(error.NetworkErrorMessage.empty());
        }
        // The stored file is not used as a substitute when the server cannot be reached.
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(cache->HasCache(address), cached) << "a failed download leaves the file";
    }
}

// The parameter is the text of the header; an empty optional leaves the header out.
class WWWCacheUnreadableDate : public WWWCacheTest,
                               public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(WWWCacheUnreadableDate, StopsTheCheckWithoutEitherCallback) {
    auto cache = NewCache(false);
    RunToEnd(Load(*cache, url));
    ServeLastModifiedText(GetParam());
    ClearOutcome();
    const size_t from = RequestCount();

    RunToEnd(Status(*cache, url));
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(errors.empty());
    // The exception ends the routine before it can call back, so the log is the only place where
    // the failure shows.
    EXPECT_EQ(ExceptionLines("FormatException"), 1u) << lines.All();

    RunToEnd(Load(*cache, url));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(errors.empty());
    // The load stops in its check, before a transfer starts, and so reports no progress either.
    EXPECT_TRUE(progress.empty());
    // The log is not cleared between the two routines, so this is the one line from the status
    // check plus one from the load.
    EXPECT_EQ(ExceptionLines("FormatException"), 2u) << lines.All();
    EXPECT_EQ(Methods(from), (std::vector<std::string>{"HEAD", "HEAD"})) << "no download";
}

// The last text differs from a valid date only by the missing "GMT", and the one before it is a
// valid time in ISO form; neither is accepted.
INSTANTIATE_TEST_SUITE_P(
    Headers, WWWCacheUnreadableDate,
    ::testing::Values(std::nullopt, std::optional<std::string>("yesterday"),
                      std::optional<std::string>("2024-05-06T07:08:09Z"),
                      std::optional<std::string>("Mon, 06 May 2024 07:08:09")));

TEST_F(WWWCacheTest, ACachedFileOfAnotherKeyEndsTheLoadWithTheCipherError) {
    // This local hides the fixture's behaviour of the same name. RunToEnd is a member function and
    // still starts routines on the behaviour.
    auto owner = NewCache(true, root, FixedKeys(32, 1));
    RunToEnd(Load(*owner, url));
    std::string path;
    ASSERT_TRUE(owner->TryGetCachedFilePath(url, path));
    SetWriteTime(path, kChanged);
    const Bytes stored = ReadFile(path);
    // The server's copy is made older than the file, so the second cache takes the file as current
    // and tries to read it instead of downloading.
    Serve("a changed picture", kChanged - 1h);

    auto stranger = NewCache(true, root, FixedKeys(32, 2));
    ClearOutcome();
    const size_t from = RequestCount();
    RunToEnd(Load(*stranger, url));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ExceptionLines("CryptographicException"), 1u) << lines.All();
    // The unreadable file is not replaced: no GET follows and its bytes stay as they were, so the
    // cache with the right key can still use it.
    EXPECT_EQ(Methods(from), std::vector<std::string>{"HEAD"});
    EXPECT_EQ(ReadFile(path), stored);
}

TEST_F(WWWCacheTest, LookUpsAndDeletionByUrl) {
    auto cache = NewCache(false);
    // Both results are filled beforehand to show that failing lookups empty them and leave no
    // earlier value behind.
    Bytes bytes = BytesOf("left over");
    std::string path = "left over";
    EXPECT_FALSE(cache->HasCache(url));
    EXPECT_FALSE(cache->TryGetCachedData(url, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(cache->TryGetCachedFilePath(url, path));
    EXPECT_TRUE(path.empty());

    const std::string other = server.Url("/plain");
    RunToEnd(Load(*cache, other));
    // The result tells whether there was something to delete, so it is false here and again for
    // the repeated deletion below.
    EXPECT_FALSE(cache->DeleteFromCache(url)) << "never cached";
    EXPECT_TRUE(cache->HasCache(other)) << "deleting another URL touches nothing else";

    RunToEnd(Load(*cache, url));
    EXPECT_TRUE(cache->HasCache(url));
    ASSERT_TRUE(cache->TryGetCachedFilePath(url, path));
    EXPECT_EQ(path, (root / PlainName(url, ".jpg")).string());
    ASSERT_TRUE(cache->TryGetCachedData(url, bytes));
    EXPECT_EQ(bytes, BytesOf("the first picture"));

    EXPECT_TRUE(cache->DeleteFromCache(url));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(cache->HasCache(url));
    EXPECT_FALSE(cache->DeleteFromCache(url));
    EXPECT_TRUE(cache->HasCache(other));

    // The cache did not write this file, yet clearing removes it along with the rest of the root.
    WriteFile(root / "foreign", BytesOf("x"));
    cache->ClearCache();
    EXPECT_TRUE(Entries(root).empty());
}

TEST_F(WWWCacheTest, WriteCacheStoresOnlyAFinishedRequest) {
    auto cache = NewCache(true);
    // Never sent, so it has neither a body nor a status to store.
    auto unsent = Engine::WebRequest::Get(url);
    EXPECT_FALSE(cache->WriteCache(*unsent));
    EXPECT_EQ(lines.Count("WWWCache: The content of a web request that has not completed"), 1u);

    HoldBodyAt(&gate);
    auto request = Engine::WebRequest::Get(url);
    request->SendWebRequest();
    EXPECT_FALSE(cache->WriteCache(*request)) << "the body is held by the server";
    EXPECT_EQ(lines.Count("WWWCache: The content of a web request that has not completed"), 2u);
    // The level affects only the log line. The refusal stays, and the count remains at 2.
    cache->DebugLevel().SetDebugLevel(DebugLevel::None);
    EXPECT_FALSE(cache->WriteCache(*request));
    EXPECT_EQ(lines.Count("WWWCache: The content of a web request that has not completed"), 2u)
        << "no line at level None";
    EXPECT_TRUE(Entries(root).empty());

    // Has to come before the wait: this request is not run through Load, so no progress callback
    // opens the gate.
    gate.Open();
    ASSERT_TRUE(TestSupport::WaitUntil("the request to end", [&] { return request->IsDone(); }));
    // The request refused twice above is accepted once it has completed; an early attempt does not
    // spoil it.
    EXPECT_TRUE(cache->WriteCache(*request));
    Bytes cached;
    ASSERT_TRUE(cache->TryGetCachedData(url, cached));
    EXPECT_EQ(cached, BytesOf("the first picture"));
}

TEST_F(WWWCacheTest, ARunningLoadKeepsItsFilesWhenTheCacheObjectGoes) {
    auto cache = NewCache(false);
    HoldBodyAt(&gate);
    Engine::RoutineHandle routine = owner->StartCoroutine(Load(*cache, url));
    // The load is still waiting for the rest of the body, so the routine must itself keep alive
    // what it needs for storing the file.
    cache.reset();
    RunToEnd(routine);
    EXPECT_EQ(data, std::vector<Bytes>{BytesOf("the first picture")});
    EXPECT_EQ(ReadFile(root / PlainName(url, ".jpg")), BytesOf("the first picture"));
}

TEST_F(WWWCacheTest, AStoppedLoadCallsNothingMoreAndStoresNothing) {
    auto cache = NewCache(false);
    // A gate of its own is needed, because the progress callback opens the fixture's gate at the
    // first report.
    Gate held;
    HoldBodyAt(&held);
    owner->StartCoroutine(Load(*cache, url));
    // The first report comes while the routine is being started, before any frame has run.
    ASSERT_EQ(progress.size(), 1u);
    owner->StopAllCoroutines();
    // Opened only after the stop, so the transfer is free to finish. The frames that follow give a
    // routine that was still alive the chance to report or store something.
    held.Open();
    engine.Frames(5, 0.02);
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(Entries(root).empty());
}

}  // namespace
}  // namespace CacheTests
