/*
 * Drives WebRequest against servers on this machine and against local files, and checks results,
 * errors, progress, time-outs, aborts and the life of the network thread. Most tests take the same
 * path: add a route, build and set up a request, send it, poll until it is done, then read its
 * result and the server's record of what arrived. Setup has to come before the send, and a request
 * can be sent only once. Transfers run on one network thread shared by the requests, so tests wait
 * on conditions instead of expecting an answer at once.
 */
#include "platform/net/WebRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <semaphore>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Errors.h"
#include "support/ClosedPort.h"
#include "support/HttpServer.h"
#include "support/SilentServer.h"
#include "support/TempFolder.h"
#include "support/Threads.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using Engine::WebRequest;
using Engine::WebRequestResult;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::HttpServer;
using TestSupport::WaitUntil;

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}
// Built from the iterators, so NUL bytes are kept; going through a C string would cut the text at
// the first one.
std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The result must be used: if the wait fails, the request is still running and checks on its
// outcome would mean little. Callers therefore wrap it in ASSERT_TRUE.
[[nodiscard]] testing::AssertionResult SendAndWait(WebRequest& request) {
    request.SendWebRequest();
    return WaitUntil("the request to end", [&] { return request.IsDone(); });
}

// The expected count only says what to wait for. What comes back is the count found, so callers
// still compare it.
int NetworkThreads(int expected) {
    return TestSupport::ThreadsNamedSettlingAt("quillmere-net", expected);
}

// The body is 12 bytes long, and tests rely on that number for Content-Length and for the
// downloaded bytes.
HttpResponse Hello() {
    return HttpResponse(200, "hello, world", {{"Content-Type", "text/plain"}});
}

// Each test gets a server of its own, so the list of received requests starts empty and tests can
// check its exact size.
class NetWebRequest : public ::testing::Test {
  protected:
    NetWebRequest() {
        server.Route("/hello", [](const HttpRequest&) { return Hello(); });
    }

    HttpServer server;
};

TEST_F(NetWebRequest, GetReceivesStatusBodyAndHeaders) {
    server.Route("/greeting", [](const HttpRequest&) {
        return HttpResponse(
            200, "hello, world",
            {{"Content-Type", "text/plain"}, {"X-Greeting", "first"}, {"X-Greeting", "last"}});
    });
    auto request = WebRequest::Get(server.Url("/greeting?lang=en"));
    // An unsent request already reads as InProgress, so that result alone does not tell whether a
    // transfer has begun.
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->Result(), WebRequestResult::InProgress);

    auto operation = request->SendWebRequest();
    ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));

    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->GetDownloadHandler()->Text(), "hello, world");
    EXPECT_EQ(request->DownloadedBytes(), 12u);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Progress(), 1.0f);
    EXPECT_EQ(request->Progress(), 1.0f);
    EXPECT_EQ(request->DownloadProgress(), 1.0f);

    // Names match whatever their case; a repeated header keeps its last value.
    EXPECT_EQ(request->GetResponseHeader("content-type"), "text/plain");
    EXPECT_EQ(request->GetResponseHeader("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(request->GetResponseHeader("x-greeting"), "last");
    EXPECT_EQ(request->GetResponseHeader("X-Absent"), "");
    // The map's keys compare by exact case, unlike the lookups through GetResponseHeader above, so
    // code that reads the map depends on the server's spelling.
    auto headers = request->ResponseHeaders();
    EXPECT_EQ(headers["Content-Type"], "text/plain");
    EXPECT_EQ(headers["Content-Length"], "12");
    EXPECT_EQ(headers["X-Greeting"], "last");
    EXPECT_FALSE(headers.contains("content-type")) << "names are kept as the server sent them";

    auto received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/greeting");
    EXPECT_EQ(received[0].query, "lang=en");
}

TEST_F(NetWebRequest, HeadGetsTheHeadersWithoutTheBody) {
    auto request = WebRequest::Head(server.Url("/hello"));
    ASSERT_TRUE(SendAndWait(*request));

    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->ResponseCode(), 200);
    // The length is that of the body a GET would have brought, so here it says 12 while the data
    // is empty.
    EXPECT_EQ(request->GetResponseHeader("Content-Length"), "12");
    EXPECT_TRUE(request->GetDownloadHandler()->Data().empty());
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "HEAD");
}

TEST_F(NetWebRequest, RedirectsAreFollowedAndOnlyTheLastResponseCounts) {
    // The redirect has a body and a header of its own, so anything left over from it would show.
    // Its 15 bytes added to the 12 of the final body would make 27 downloaded bytes instead of 12.
    server.Route("/old", [](const HttpRequest&) {
        return HttpResponse(302, "moved elsewhere", {{"Location", "/hello"}, {"X-Old", "yes"}});
    });
    auto request = WebRequest::Get(server.Url("/old"));
    ASSERT_TRUE(SendAndWait(*request));

    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->GetDownloadHandler()->Text(), "hello, world");
    EXPECT_EQ(request->DownloadedBytes(), 12u);
    EXPECT_EQ(request->GetResponseHeader("X-Old"), "");
    EXPECT_EQ(request->GetResponseHeader("Location"), "");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].path, "/hello");
}

TEST_F(NetWebRequest, WithRedirectsOffTheRedirectIsTheAnswerAndNothingGoesWhereItPoints) {
    // This second server is there to record whether anything follows the redirect. It does have a
    // /hello route, so a followed redirect would succeed and be seen in its list of requests.
    HttpServer elsewhere;
    const std::string location = elsewhere.Url("/hello");
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.Route("/moved", [status, location](const HttpRequest&) {
            return HttpResponse(status, "moved", {{"Location", location}});
        });
        // The request carries a body and a token header, the things that must not travel on to a
        // host the redirect names. All five statuses are tried because clients may treat them
        // differently, 307 and 308 keeping the method and body.
        auto request = WebRequest::Post(server.Url("/moved"), Bytes("password=secret"));
        request->SetRequestHeader("X-Amz-Security-Token", "session-token");
        request->SetFollowRedirects(false);
        ASSERT_TRUE(SendAndWait(*request));

        EXPECT_EQ(request->ResponseCode(), status);
        EXPECT_EQ(request->GetResponseHeader("Location"), location);
        EXPECT_EQ(request->GetDownloadHandler()->Text(), "moved");
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

// One upload to send and echo. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct UploadCase {
    std::string name;
    std::string method;
    std::vector<uint8_t> body;
};

// GoogleTest finds this by its name and signature when it prints a parameter. Without it, the
// output would describe the raw struct instead of the case.
void PrintTo(const UploadCase& upload, std::ostream* out) {
    *out << upload.name;
}

// Four rounds of 0 to 255 make 1024 bytes, with NULs at 0, 256, 512 and 768, so code that treats
// the body as a C string would fail.
std::vector<uint8_t> EveryByteValue() {
    std::vector<uint8_t> bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// The seed is fixed and the standard defines this generator's output, so each run sends the same
// bytes and a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t count) {
    std::mt19937 generator(20240611);
    std::vector<uint8_t> bytes(count);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<uint8_t>(generator()); });
    return bytes;
}

// POST and PUT go through their factories; another method takes the general constructor and
// SetUploadData. The suite thus covers both ways to attach a body.
std::unique_ptr<WebRequest> MakeUpload(const UploadCase& upload, std::string url) {
    if (upload.method == "POST")
        return WebRequest::Post(std::move(url), upload.body);
    if (upload.method == "PUT")
        return WebRequest::Put(std::move(url), upload.body);
    auto request = std::make_unique<WebRequest>(std::move(url), upload.method);
    request->SetUploadData(upload.body);
    return request;
}

class NetWebRequestUpload : public NetWebRequest,
                            public ::testing::WithParamInterface<UploadCase> {};

TEST_P(NetWebRequestUpload, BodyArrivesIntactAndComesBackIntact) {
    const UploadCase& upload = GetParam();
    // The server returns what it received, so one exchange checks the upload and the download with
    // the same bytes.
    server.Route("/echo",
                 [](const HttpRequest& request) { return HttpResponse(200, request.body); });
    auto request = MakeUpload(upload, server.Url("/echo"));
    ASSERT_TRUE(SendAndWait(*request));

    ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    auto received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, upload.method);
    // This holds for the empty POST too: it announces a length of 0 and still gets the default
    // content type.
    EXPECT_EQ(received[0].Header("Content-Length"), std::to_string(upload.body.size()));
    EXPECT_EQ(received[0].Header("Content-Type"), "application/octet-stream");
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not megabytes of
    // binary data.
    EXPECT_TRUE(received[0].body == Text(upload.body)) << "the server got a different body";
    EXPECT_TRUE(request->GetDownloadHandler()->Data() == upload.body) << "the echo differs";
    // An empty body also ends at 1, so a caller that waits for full upload progress is not left
    // waiting.
    EXPECT_EQ(request->UploadProgress(), 1.0f);
    EXPECT_EQ(request->Progress(), 1.0f);
}

// The odd size of 4 MiB plus 7 bytes leaves a short last piece, which would show a transfer that
// handles only whole buffers. The closing lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Bodies, NetWebRequestUpload,
    ::testing::Values(UploadCase{"PostText", "POST", Bytes("name=value&other=1")},
                      UploadCase{"PostEmpty", "POST", {}},
                      UploadCase{"PutEveryByteValueWithNuls", "PUT", EveryByteValue()},
                      UploadCase{"PutSeveralMegabytes", "PUT", RandomBytes(4 * 1024 * 1024 + 7)},
                      UploadCase{"PostSeveralMegabytes", "POST", RandomBytes(3 * 1024 * 1024)},
                      UploadCase{"PatchIsACustomVerbWithBody", "PATCH", Bytes("{\"a\":1}")}),
    [](const auto& info) { return info.param.name; });

TEST_F(NetWebRequest, OtherVerbsWithoutBodyAreSentAsTheyAre) {
    // Unlike the empty POST, these requests have no upload at all, so they must not gain the
    // default content type.
    for (std::string method : {"DELETE", "OPTIONS"}) {
        WebRequest request(server.Url("/hello"), method);
        ASSERT_TRUE(SendAndWait(request));
        EXPECT_EQ(request.Result(), WebRequestResult::Success) << method << ": " << request.Error();
    }
    auto received = server.Requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "DELETE");
    EXPECT_EQ(received[1].method, "OPTIONS");
    for (const auto& request : received) {
        EXPECT_EQ(request.body, "");
        EXPECT_EQ(request.Header("Content-Type"), "");
    }
}

TEST_F(NetWebRequest, RequestHeadersArriveAsSet) {
    auto request = WebRequest::Post(server.Url("/hello"), Bytes("{}"));
    request->SetRequestHeader("X-Trace-Id", "abc-123");
    // A content type set by the caller takes the place of the default one for uploads. The count
    // of 1 further down shows that the two are not both sent.
    request->SetRequestHeader("Content-Type", "application/json");
    request->SetRequestHeader("X-Replaced", "old");
    request->SetRequestHeader("x-replaced", "new");
    request->SetRequestHeader("X-Empty", "");
    ASSERT_TRUE(SendAndWait(*request));

    ASSERT_EQ(server.Requests().size(), 1u);
    const HttpRequest received = server.Requests()[0];
    EXPECT_EQ(received.Header("X-Trace-Id"), "abc-123");
    EXPECT_EQ(received.Header("Content-Type"), "application/json");
    // Compares names by exact case, so it can tell which spelling was sent and how many times.
    auto named = [&](std::string_view name) {
        return std::count_if(received.headers.begin(), received.headers.end(),
                             [&](const auto& header) { return header.first == name; });
    };
    EXPECT_EQ(named("Content-Type"), 1);
    EXPECT_EQ(named("x-replaced"), 1) << "set again, a header is replaced under its new spelling";
    EXPECT_EQ(named("X-Replaced"), 0);
    EXPECT_EQ(received.Header("x-replaced"), "new");
    EXPECT_EQ(named("X-Empty"), 1) << "an empty value is still sent";
}

TEST_F(NetWebRequest, SetupIsRefusedOnceSentOrDisposed) {
    // The refusals hold from the send onwards, whether or not the transfer has ended by then, so
    // no wait is needed before them.
    auto request = WebRequest::Get(server.Url("/hello"));
    request->SendWebRequest();
    EXPECT_THROW(request->SetRequestHeader("X-Late", "1"), Engine::InvalidOperationException);
    EXPECT_THROW(request->SetUploadData(Bytes("late")), Engine::InvalidOperationException);
    EXPECT_THROW(request->SetTimeoutSeconds(5), Engine::InvalidOperationException);
    EXPECT_THROW(request->SetTimeouts({}), Engine::InvalidOperationException);
    EXPECT_THROW(request->SendWebRequest(), Engine::InvalidOperationException);
    ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));
    // The refused calls did no harm to the transfer that was already under way.
    EXPECT_EQ(request->Result(), WebRequestResult::Success);

    // Disposing of a request that was not sent does not make it done, unlike disposing of a
    // running one. Code that polls IsDone on such a request would wait for ever.
    WebRequest unsent(server.Url("/hello"));
    unsent.Dispose();
    EXPECT_THROW(unsent.SendWebRequest(), Engine::InvalidOperationException);
    EXPECT_FALSE(unsent.IsDone());
}

TEST_F(NetWebRequest, SetupThatCouldCorruptTheRequestIsRejected) {
    EXPECT_THROW(WebRequest(""), Engine::ArgumentException);
    EXPECT_THROW(WebRequest(server.Url("/"), ""), Engine::ArgumentException);
    // A line break in a method or header value would let the rest of the text pass as a header
    // line: "a\r\nX-Injected: 1" would arrive as two headers. The method, the name and the value
    // are each checked for this.
    EXPECT_THROW(WebRequest(server.Url("/"), "GET / HTTP/1.1\r\nX-Injected: 1\r\n"),
                 Engine::ArgumentException);

    WebRequest request(server.Url("/hello"));
    EXPECT_THROW(request.SetRequestHeader("", "value"), Engine::ArgumentException);
    EXPECT_THROW(request.SetRequestHeader("Bad Name", "value"), Engine::ArgumentException);
    EXPECT_THROW(request.SetRequestHeader("X-Name:", "value"), Engine::ArgumentException);
    EXPECT_THROW(request.SetRequestHeader("X-Split", "a\r\nX-Injected: 1"),
                 Engine::ArgumentException);
    EXPECT_THROW(request.SetRequestHeader("X-Split", "a\nb"), Engine::ArgumentException);
    // The explicit length of 3 keeps the NUL in the string; built from the literal alone, it would
    // stop after "a" and be a valid value.
    EXPECT_THROW(request.SetRequestHeader("X-Nul", std::string("a\0b", 3)),
                 Engine::ArgumentException);
    EXPECT_THROW(request.SetTimeoutSeconds(-1), Engine::ArgumentOutOfRangeException);

    // What was refused left the request as it was.
    ASSERT_TRUE(SendAndWait(request));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("X-Split"), "");
    EXPECT_EQ(server.Requests()[0].Header("X-Injected"), "");
}

TEST_F(NetWebRequest, HttpErrorStatusesAreProtocolErrorsWithTheStatusLine) {
    struct Case {
        int status;
        std::string reason;
        WebRequestResult result;
        std::string error;
    };
    // An empty reason leaves the server to supply the usual phrase. The 403 row sends its own
    // words, which shows that the error repeats the status line received and is not looked up from
    // the number.
    const std::vector<Case> cases = {
        {404, "", WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found"},
        {500, "", WebRequestResult::ProtocolError, "HTTP/1.1 500 Internal Server Error"},
        {403, "Go Away", WebRequestResult::ProtocolError, "HTTP/1.1 403 Go Away"},
        {201, "", WebRequestResult::Success, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::string path = "/status/" + std::to_string(c.status);
        // The case is captured by value because the route stays registered after this turn of the
        // loop.
        server.Route(path, [c](const HttpRequest&) {
            HttpResponse response(c.status, "the body");
            response.reason = c.reason;
            return response;
        });
        auto request = WebRequest::Get(server.Url(path));
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(request->Result(), c.result);
        EXPECT_EQ(request->ResponseCode(), c.status);
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_EQ(request->GetDownloadHandler()->Text(), "the body") << "error bodies are kept";
    }

    // A path with no route is answered with 404, so the server itself did respond and this is a
    // protocol error, not a connection error.
    auto unrouted = WebRequest::Get(server.Url("/nowhere"));
    ASSERT_TRUE(SendAndWait(*unrouted));
    EXPECT_EQ(unrouted->Result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(unrouted->ResponseCode(), 404);
}

TEST_F(NetWebRequest, TransportFailuresAreConnectionErrorsWithCurlsText) {
    TestSupport::ClosedPort closedPort;
    server.Route("/hang-up", [](const HttpRequest&) {
        HttpResponse response;
        response.closeWithoutResponse = true;
        return response;
    });
    struct Case {
        std::string url;
        std::string error;
    };
    // The rows fail at different stages: no connection is made, the connection closes after the
    // request, and the scheme is refused before any contact. The ftp row names the live server's
    // port, so a request sent there by mistake would spoil the count at the end.
    const std::vector<Case> cases = {
        {closedPort.Url("/hello"), "Couldn't connect to server"},
        {server.Url("/hang-up"), "Server returned nothing (no headers, no data)"},
        {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/hello", "Unsupported protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = WebRequest::Get(c.url);
        auto operation = request->SendWebRequest();
        ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(request->Error(), c.error);
        // No status line came in any of these cases, and 0 stands for that.
        EXPECT_EQ(request->ResponseCode(), 0);
        // A failed operation also finishes with full progress, so code that waits on it ends
        // whatever the outcome. Success has to be read from the result.
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->Progress(), 1.0f);
    }
    ASSERT_EQ(server.Requests().size(), 1u) << "only the hang-up reached the server";
    EXPECT_EQ(server.Requests()[0].path, "/hang-up");
}

TEST_F(NetWebRequest, TimeoutEndsAStalledTransfer) {
    // The body is two bytes sent one at a time with ten minutes between them. The status and the
    // first byte arrive, then nothing more, so the transfer cannot end by itself while the test
    // runs.
    server.Route("/stall", [](const HttpRequest&) {
        HttpResponse response(200, "ab");
        response.chunkSize = 1;
        response.chunkDelay = 10min;
        return response;
    });
    auto request = WebRequest::Get(server.Url("/stall"));
    request->SetTimeoutSeconds(1);
    ASSERT_TRUE(SendAndWait(*request));

    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Timeout was reached");
    // The status came before the time-out and is kept, so a code of 200 does not prove that the
    // whole body arrived.
    EXPECT_EQ(request->ResponseCode(), 200);
}

// The process-wide time-outs as they were, whatever the test set.
class DefaultTimeoutsKept {
  public:
    // Being a destructor, it also runs when an ASSERT returns early, so later tests do not inherit
    // a one-second time-out.
    ~DefaultTimeoutsKept() { WebRequest::SetDefaultTimeouts(_saved); }

  private:
    // Read when the object is made, so the object has to be declared before the test changes the
    // defaults.
    Engine::WebRequestTimeouts _saved = WebRequest::DefaultTimeouts();
};

// A peer that accepts the connection and then says nothing: without time-outs each of these
// requests would wait for ever. Each case leaves only the time-out it shows short.
TEST_F(NetWebRequest, ATimeOutEndsARequestToAPeerThatStopsAnswering) {
    TestSupport::SilentServer silent;
    server.Route("/stops-part-way", [](const HttpRequest&) {
        HttpResponse response(200, "ab");
        response.chunkSize = 1;
        response.chunkDelay = 10min;
        return response;
    });
    // Far longer than a test would run. The time-out given this value cannot be the one that ends
    // the request, so the other must be.
    constexpr int kHour = 3600;
    struct Case {
        const char* what;
        std::string url;
        Engine::WebRequestTimeouts timeouts;
        long responseCode;
    };
    // Each pair is the connect time-out, then the stall time-out. The TLS handshake counts as part
    // of connecting. In the last row the headers arrive before the silence, hence 200 and not 0.
    const Case cases[] = {
        {"no TLS handshake: the connect time-out", silent.SecureUrl("/hello"), {1, kHour}, 0},
        {"no answer to the request: the stall time-out", silent.Url("/hello"), {kHour, 1}, 0},
        {"the body stops part way: the stall time-out",
         server.Url("/stops-part-way"),
         {kHour, 1},
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = WebRequest::Get(c.url);
        request->SetTimeouts(c.timeouts);
        ASSERT_TRUE(SendAndWait(*request)) << "the request never ended";
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(request->Error(), "Timeout was reached");
        EXPECT_EQ(request->ResponseCode(), c.responseCode);
    }
    // Only the first two cases go to the silent server; the third goes to the fixture's. The count
    // rules out a time-out that struck before the peer was reached.
    EXPECT_EQ(silent.Connections(), 2u) << "both reached the silent server";
}

// The requests callers make without a word about time-outs (the cloud SDK's among them) get the
// process-wide ones.
TEST_F(NetWebRequest, ARequestThatSetsNoTimeOutsHasTheProcessWideOnes) {
    DefaultTimeoutsKept kept;
    // Both limits are short, so the test does not tell which of them ends the request, only that
    // the defaults apply to it.
    WebRequest::SetDefaultTimeouts({.connectSeconds = 1, .stallSeconds = 1});
    EXPECT_EQ(WebRequest::DefaultTimeouts().stallSeconds, 1);
    TestSupport::SilentServer silent;
    auto request = WebRequest::Post(silent.Url("/hello"), Bytes("a body"));
    ASSERT_TRUE(SendAndWait(*request)) << "the request never ended";
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Timeout was reached");
}

TEST_F(NetWebRequest, TimeOutsUnderASecondAreRefusedAndChangeNothing) {
    DefaultTimeoutsKept kept;
    const Engine::WebRequestTimeouts before = WebRequest::DefaultTimeouts();
    // The first two pairs each have one valid number, so both fields must be checked on their own.
    // A version that looked at the connect time-out alone would accept 10 and 0.
    for (const Engine::WebRequestTimeouts timeouts :
         {Engine::WebRequestTimeouts{0, 20}, Engine::WebRequestTimeouts{10, 0},
          Engine::WebRequestTimeouts{-1, -1}}) {
        SCOPED_TRACE(std::to_string(timeouts.connectSeconds) + ", " +
                     std::to_string(timeouts.stallSeconds));
        EXPECT_THROW(WebRequest::SetDefaultTimeouts(timeouts), Engine::ArgumentOutOfRangeException);
        WebRequest request(server.Url("/hello"));
        EXPECT_THROW(request.SetTimeouts(timeouts), Engine::ArgumentOutOfRangeException);
    }
    // A refused pair must not be half stored: 10 and 0 may not leave their 10 behind as the
    // connect time-out.
    EXPECT_EQ(WebRequest::DefaultTimeouts().connectSeconds, before.connectSeconds);
    EXPECT_EQ(WebRequest::DefaultTimeouts().stallSeconds, before.stallSeconds);
}

TEST_F(NetWebRequest, ProgressRisesWithEachPieceOfASlowBodyAndEndsAtOne) {
    constexpr size_t kPiece = 8 * 1024;
    constexpr size_t kPieces = 8;
    // The server holds each piece back until the test has looked at the progress.
    auto nextPiece = std::make_shared<std::counting_semaphore<>>(0);
    server.Route("/slow", [nextPiece](const HttpRequest&) {
        HttpResponse response(200, std::string(kPiece * kPieces, 'x'));
        response.chunkSize = kPiece;
        // The wait ends after 30 seconds at the latest, so a test that stops releasing pieces
        // slows the server but cannot hang it.
        response.betweenChunks = [nextPiece](size_t) { (void)nextPiece->try_acquire_for(30s); };
        return response;
    });
    // However the test ends, the server is let go before it is destroyed.
    struct ReleaseAll {
        // Eight permits cover the seven gaps between eight pieces. The object is local to the test
        // while the server belongs to the fixture, so this release runs before the server's
        // destructor.
        std::shared_ptr<std::counting_semaphore<>> pieces;
        ~ReleaseAll() { pieces->release(kPieces); }
    } releaseOnExit{nextPiece};
    auto request = WebRequest::Get(server.Url("/slow"));
    auto operation = request->SendWebRequest();

    float previous = 0.0f;
    // Stops one short of the last piece, since after that one the request may already be done and
    // the checks for unfinished progress would fail.
    for (size_t piece = 1; piece < kPieces; ++piece) {
        SCOPED_TRACE(piece);
        ASSERT_TRUE(WaitUntil("the next piece of the body",
                              [&] { return request->DownloadedBytes() >= piece * kPiece; }));
        // An exact count can be expected because the server is holding the next piece. After the
        // first piece it is 8192 of 65536 bytes, a progress of 0.125.
        EXPECT_EQ(request->DownloadedBytes(), piece * kPiece);
        EXPECT_FLOAT_EQ(request->DownloadProgress(), float(piece) / kPieces);
        EXPECT_FALSE(request->IsDone());
        const float progress = operation->Progress();
        EXPECT_GT(progress, previous);
        EXPECT_LT(progress, 1.0f);
        EXPECT_EQ(request->Progress(), progress);
        previous = progress;
        // Lets exactly one more piece go, and only after the checks; an earlier release would let
        // the numbers move while they are being read.
        nextPiece->release();
    }
    ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(operation->Progress(), 1.0f);
    EXPECT_EQ(request->DownloadProgress(), 1.0f);
    EXPECT_EQ(request->GetDownloadHandler()->Data().size(), kPiece * kPieces);
}

// The observer sees the body while it arrives: every piece once, in order, on the network thread,
// and the pieces together are the body the handler holds at the end.
TEST_F(NetWebRequest, TheDownloadObserverGetsEveryPieceInOrderWhileTheBodyArrives) {
    std::mt19937 random(11);
    // The body is 12 full pieces of 256 KiB and a last one of 5 bytes, so a short final piece is
    // covered too. The fixed seed makes the bytes the same on each run.
    std::string body(3 * 1024 * 1024 + 5, '\0');
    for (auto& c : body)
        c = static_cast<char>(random());
    constexpr size_t kPiece = 256 * 1024;
    auto nextPiece = std::make_shared<std::counting_semaphore<>>(0);
    server.Route("/body", [body, nextPiece](const HttpRequest&) {
        HttpResponse response(200, body);
        response.chunkSize = kPiece;
        response.betweenChunks = [nextPiece](size_t) { (void)nextPiece->try_acquire_for(30s); };
        return response;
    });
    struct ReleaseAll {
        std::shared_ptr<std::counting_semaphore<>> pieces;
        // The count of 64 is well above the 12 gaps between the 13 pieces, so the server has no
        // reason to wait after this.
        ~ReleaseAll() { pieces->release(64); }
    } releaseOnExit{nextPiece};

    // Guards the two variables below, which the observer writes on the network thread while the
    // test reads them here.
    std::mutex mutex;
    std::string observed;
    bool onCallerThread = false;
    const auto caller = std::this_thread::get_id();
    // Declared after the variables its observer captures by reference, so it is destroyed before
    // them. In the other order, a test that left early could have the observer write to variables
    // that no longer exist.
    auto request = WebRequest::Get(server.Url("/body"));
    request->SetDownloadObserver([&](std::span<const uint8_t> bytes) {
        std::lock_guard lock(mutex);
        // Keeps the value once it is true, so a single call on the caller's thread is enough to
        // fail the check at the end.
        onCallerThread = onCallerThread || std::this_thread::get_id() == caller;
        observed.append(bytes.begin(), bytes.end());
    });
    request->SendWebRequest();
    // The first piece reaches the observer before the server sends the second.
    ASSERT_TRUE(WaitUntil("the observer to see the first piece", [&] {
        std::lock_guard lock(mutex);
        return observed.size() == kPiece;
    }));
    EXPECT_FALSE(request->IsDone());
    // One release for all the remaining gaps: from here on the body may arrive at full speed.
    nextPiece->release(64);
    ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(onCallerThread);
    EXPECT_TRUE(observed == body) << "the pieces differ from the body";
    EXPECT_TRUE(Text(request->GetDownloadHandler()->Data()) == body);
}

// The exception is thrown on the network thread, where the caller cannot catch it. It has to be
// turned into the request's result and must not escape, or it would end the process.
TEST_F(NetWebRequest, AnObserverThatThrowsFailsTheTransferAsADataProcessingError) {
    auto request = WebRequest::Get(server.Url("/hello"));
    request->SetDownloadObserver(
        [](std::span<const uint8_t>) { throw std::runtime_error("the consumer gave up"); });
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
}

// 1024 pieces at 20 ms apart take about 20 seconds, long enough for a test to act in the middle of
// the transfer, while each piece still shows up quickly.
HttpResponse Endless() {
    HttpResponse response(200, std::string(1024 * 1024, 'x'));
    response.chunkSize = 1024;
    response.chunkDelay = 20ms;
    return response;
}

TEST_F(NetWebRequest, DisposeAbortsARunningTransferAndLeavesOthersRunning) {
    server.Route("/endless", [](const HttpRequest&) { return Endless(); });
    auto disposed = WebRequest::Get(server.Url("/endless"));
    auto destroyed = WebRequest::Get(server.Url("/endless"));
    auto operation = disposed->SendWebRequest();
    auto destroyedOperation = destroyed->SendWebRequest();
    // Waits for the first bytes, so that the abort meets a running transfer and not one that is
    // still connecting.
    ASSERT_TRUE(
        WaitUntil("the transfer to start", [&] { return disposed->DownloadedBytes() > 0; }));
    // Taken before the request is disposed of, so that the test can see what becomes of the
    // received data.
    auto handler = disposed->GetDownloadHandler();

    // The abort is complete when Dispose returns: the checks below read the final state without
    // waiting. The handler, which already had some bytes, is empty by then.
    disposed->Dispose();
    EXPECT_TRUE(disposed->IsDone());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Progress(), 1.0f);
    EXPECT_EQ(disposed->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(disposed->Error(), "Request aborted");
    EXPECT_TRUE(handler->Data().empty());
    disposed->Dispose();  // a second time does nothing

    // The other transfer keeps going, and new ones are served.
    const uint64_t before = destroyed->DownloadedBytes();
    // A rise in the count shows that the transfer itself still runs; merely not being done would
    // also be true of one that had stalled.
    ASSERT_TRUE(
        WaitUntil("more of the body", [&] { return destroyed->DownloadedBytes() > before; }));
    auto fresh = WebRequest::Get(server.Url("/hello"));
    ASSERT_TRUE(SendAndWait(*fresh));
    EXPECT_EQ(fresh->GetDownloadHandler()->Text(), "hello, world");

    destroyed.reset();  // destroying a running request aborts it the same way
    // The operation is held separately, so it can still be asked after its request is gone, and it
    // must not stay unfinished.
    EXPECT_TRUE(destroyedOperation->IsDone());
}

TEST_F(NetWebRequest, ARequestStillRunningAtProcessExitIsAbortedAndItsThreadJoined) {
    // This style starts the test program again for the child instead of only forking it. A fork
    // copies just the calling thread, so the server's threads would be missing there; this way the
    // child sets up a fixture and server of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    server.Route("/endless", [](const HttpRequest&) { return Endless(); });
    const std::string url = server.Url("/endless");
    // The child reports by exit code: 0 when the request was aborted and the thread is gone, 1
    // when not, 2 when the transfer did not start. Exit handlers and static destructors run in
    // reverse order, which is why the handler has to be registered before the first request is
    // made. The pointer is released from its owner so that no destructor ends the request earlier.
    EXPECT_EXIT(
        {
            static WebRequest* leaked = nullptr;
            // Registered before the network code's statics exist, so it runs after they are
            // destroyed; it can only answer through the exit code.
            std::atexit([] {
                bool settled = leaked->IsDone() && leaked->Error() == "Request aborted" &&
                               NetworkThreads(0) == 0;
                // Ends the process at once, without running further handlers. Calling exit again
                // from inside an exit handler is undefined.
                std::_Exit(settled ? 0 : 1);
            });
            leaked = WebRequest::Get(url).release();
            leaked->SendWebRequest();
            if (!WaitUntil("the transfer to start", [] { return leaked->DownloadedBytes() > 0; }))
                std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(NetWebRequest, DownloadHandlerOutlivesTheRequestOnlyWhenAsked) {
    for (bool disposeWithRequest : {true, false}) {
        SCOPED_TRACE(disposeWithRequest);
        auto request = WebRequest::Get(server.Url("/hello"));
        request->SetDisposeDownloadHandlerOnDispose(disposeWithRequest);
        ASSERT_TRUE(SendAndWait(*request));
        auto handler = request->GetDownloadHandler();
        ASSERT_EQ(handler->Text(), "hello, world");

        // Destroying the request disposes of it. The handler stays valid because the test holds it
        // too, but with the flag set its data is cleared, so a caller who wants the body later
        // must turn the flag off first.
        request.reset();
        EXPECT_EQ(handler->Text(), disposeWithRequest ? "" : "hello, world");
    }
}

TEST_F(NetWebRequest, ManyConcurrentRequestsAllComplete) {
    // The answer repeats the query, so a response handed to the wrong request would show in its
    // text.
    server.Route("/item", [](const HttpRequest& request) {
        return HttpResponse(200, "item " + request.query);
    });
    constexpr int kRequests = 50;
    std::vector<std::unique_ptr<WebRequest>> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(WebRequest::Get(server.Url("/item?" + std::to_string(i))));
        requests.back()->SendWebRequest();
    }
    // Waits for all of them together, since they may end in another order than they were sent.
    ASSERT_TRUE(WaitUntil("every request to end", [&] {
        return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->IsDone(); });
    }));
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(requests[i]->Result(), WebRequestResult::Success) << i << requests[i]->Error();
        EXPECT_EQ(requests[i]->GetDownloadHandler()->Text(), "item " + std::to_string(i));
    }
    EXPECT_EQ(server.Requests().size(), size_t(kRequests));
}

// file:// URLs, and the network thread's lifetime, which file transfers show without a server.
class NetWebRequestFiles : public ::testing::Test {
  protected:
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::filesystem::path path = folder.Path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the URL is returned and a request can read the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "file://" + path.string();
    }

    TestSupport::TempFolder folder;
};

TEST_F(NetWebRequestFiles, ReadsAFile) {
    const std::vector<uint8_t> contents = EveryByteValue();
    auto request = WebRequest::Get(WriteFile("model.bin", contents));
    ASSERT_TRUE(SendAndWait(*request));

    EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    // A file has no HTTP status, so the code stays 0 even on success. Callers that accept file
    // URLs must judge by the result and not by a code of 200.
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_TRUE(request->GetDownloadHandler()->Data() == contents);
}

TEST_F(NetWebRequestFiles, AMissingFileFailsWithCurlsText) {
    auto request = WebRequest::Get("file://" + (folder.Path() / "absent.bin").string());
    ASSERT_TRUE(SendAndWait(*request));

    // A missing file counts as a connection error, not a protocol error, since no server answered
    // with a status.
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Couldn't read a file:// file");
    EXPECT_TRUE(request->GetDownloadHandler()->Data().empty());
}

TEST_F(NetWebRequestFiles, ARedirectCannotLeadToALocalFile) {
    // The file exists and could be read if asked for directly, so the failure below comes from
    // refusing the redirect's scheme and not from a missing file.
    const std::string fileUrl = WriteFile("private.txt", Bytes("not for the server to read"));
    HttpServer server;
    server.Route("/sneaky", [fileUrl](const HttpRequest&) {
        return HttpResponse(302, "", {{"Location", fileUrl}});
    });
    auto request = WebRequest::Get(server.Url("/sneaky"));
    ASSERT_TRUE(SendAndWait(*request));

    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Unsupported protocol");
    EXPECT_TRUE(request->GetDownloadHandler()->Data().empty());
}

TEST_F(NetWebRequestFiles, TheNetworkThreadRunsFromTheFirstSendUntilTheLastRequestIsGone) {
    const std::string url = WriteFile("small.txt", Bytes("small"));

    auto first = WebRequest::Get(url);
    EXPECT_EQ(NetworkThreads(0), 0) << "nothing starts before a request is sent";
    // The request is finished after this, yet the thread is still there below: what keeps it
    // running is the request object, not a transfer in progress.
    ASSERT_TRUE(SendAndWait(*first));
    EXPECT_EQ(NetworkThreads(1), 1);

    auto second = WebRequest::Get(url);
    ASSERT_TRUE(SendAndWait(*second));
    EXPECT_EQ(NetworkThreads(1), 1) << "requests share the one network thread";

    // The second request still exists, so the thread must stay. Stopping it when the request that
    // started it goes would cut off the others.
    first.reset();
    EXPECT_EQ(NetworkThreads(1), 1);
    second.reset();
    EXPECT_EQ(NetworkThreads(0), 0) << "the last request to go joins the thread";

    // The thread was joined just before, so this send has to start another one. It shows that the
    // shutdown leaves nothing behind that would block a later start.
    auto third = WebRequest::Get(url);
    ASSERT_TRUE(SendAndWait(*third));
    EXPECT_EQ(NetworkThreads(1), 1);
    EXPECT_EQ(third->GetDownloadHandler()->Text(), "small") << "a new thread serves later sends";
}

}  // namespace
