/*
 * Runs ProgressMainThreadDispatcher against a test HTTP server with an engine whose frames the
 * tests drive by hand. Requests go into the shared RequestQueue, the dispatcher takes one item per
 * tick of 0.1 s, and transfers are followed frame by frame. An asynchronous request ends with its
 * completion on a worker thread, which records into Completions; a synchronous one ends by
 * releasing its wait handle. Since progress depends on frames, tests keep running them while they
 * wait, and HeldAnswers stalls the server whenever a transfer must stay in flight.
 */
#include "core/ProgressMainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cloud/NetworkReachabilityService.h"
#include "platform/cloud/RequestQueue.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/net/Reachability.h"
#include "platform/net/WebRequest.h"
#include "support/Bytes.h"
#include "support/ClosedPort.h"
#include "support/DrivenEngine.h"
#include "support/Errors.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"
#include "support/Threads.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using CloudSdk::HttpRequest;
using CloudSdk::RequestQueue;
using Engine::NetworkReachability;
using TestSupport::HttpResponse;
using Progress = ProgressMainThreadDispatcher::ProgressEventArgs;

// The request's error as the type the test expects; nothing when it has none or another type.
template <class E>
std::optional<E> ErrorOf(const HttpRequest& request) {
    return TestSupport::ErrorAs<E>(request.error);
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Callers pass the count they expect and also compare the result with it, so a network thread that
// lingers fails the test with the number actually found.
int NetworkThreads(int expected) {
    return TestSupport::ThreadsNamedSettlingAt("quillmere-net", expected);
}

// What the completion callbacks saw. They run on the SDK's worker threads, possibly after the
// test has stopped looking, so they hold this by shared pointer.
class Completions {
  public:
    static std::function<void(const std::shared_ptr<HttpRequest>&)> Recorder(
        const std::shared_ptr<Completions>& completions) {
        return [completions](const std::shared_ptr<HttpRequest>& request) {
            std::lock_guard lock(completions->_mutex);
            completions->_done.push_back({request.get(), std::this_thread::get_id()});
            completions->_changed.notify_all();
        };
    }
    // The limit only keeps a broken dispatcher from hanging the suite.
    [[nodiscard]] bool WaitFor(size_t count) {
        // Blocks the caller without running frames, so it suits only completions already on their
        // way to a worker; FramesUntil is for work that still needs the engine. The count is a
        // minimum, and false means the time ran out.
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 30s, [&] { return _done.size() >= count; });
    }
    size_t Count() {
        std::lock_guard lock(_mutex);
        return _done.size();
    }
    // Gives the thread of the first completion recorded for this request, or nothing when none has
    // been recorded.
    std::optional<std::thread::id> ThreadOf(const HttpRequest* request) {
        std::lock_guard lock(_mutex);
        for (const auto& done : _done) {
            if (done.request == request)
                return done.thread;
        }
        return std::nullopt;
    }

  private:
    struct Done {
        // Kept for comparing identity only and never dereferenced, so it does not matter whether
        // the request is still alive.
        const HttpRequest* request;
        std::thread::id thread;
    };
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Done> _done;
};

// Holds the server's answers back until the test lets them go. Whatever happens in the test, all
// are let go before the server is stopped; the server's threads share the count, so a late one
// never waits on a test that has ended.
class HeldAnswers {
  public:
    ~HeldAnswers() { ReleaseAll(); }
    void ReleaseOne() { _pieces->release(); }
    // Far more permits than any response here can use up: the longest body is sent in 64 pieces.
    void ReleaseAll() { _pieces->release(1000); }
    // For a route's handler: waits until the test lets one answer go.
    std::function<void()> Holder() const {
        // The result is ignored on purpose: after 30 seconds without a permit the handler simply
        // goes on, so a server thread cannot hang for good.
        return [pieces = _pieces] { (void)pieces->try_acquire_for(30s); };
    }
    // For a response: waits between two pieces of the body.
    std::function<void(size_t)> BetweenChunks() const {
        // A body of n pieces has n - 1 gaps, so it needs n - 1 permits to be sent whole.
        return [pieces = _pieces](size_t) { (void)pieces->try_acquire_for(30s); };
    }

  private:
    // Starts at zero, so the first wait blocks until the test releases something.
    std::shared_ptr<std::counting_semaphore<>> _pieces =
        std::make_shared<std::counting_semaphore<>>(0);
};

// A thread of the SDK's that blocks on a synchronous request until the dispatcher is done.
class BlockedCaller {
  public:
    // The wait happens on a thread of its own because the main thread has to keep running frames;
    // waiting there would stop the very work that ends the wait.
    explicit BlockedCaller(std::shared_ptr<HttpRequest> request)
        : _request(std::move(request)), _thread([this] {
              _request->Wait();
              _released = true;
          }) {}
    ~BlockedCaller() {
        _request->SignalComplete();  // lets the thread go even when the dispatcher did not
        _thread.join();
    }
    bool Released() const { return _released; }

  private:
    // Declaration order matters: members are initialized in this order, so the request and the
    // flag exist before the thread that uses them starts.
    std::shared_ptr<HttpRequest> _request;
    std::atomic<bool> _released{false};
    std::thread _thread;
};

class ProgressMainThreadDispatcherTest : public testing::Test {
  protected:
    ProgressMainThreadDispatcherTest() {
        // Fixes the network state so that results do not depend on the machine running the tests.
        // Tests that need to be offline override it again.
        Engine::Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
        dispatcher = Engine::SceneObject::Create("AwsDownloadManager")
                         ->AddComponent<ProgressMainThreadDispatcher>();
    }
    ~ProgressMainThreadDispatcherTest() override {
        Engine::Reachability::SetOverride(std::nullopt);
    }

    // An asynchronous request as the SDK leaves it in its queue.
    std::shared_ptr<HttpRequest> Queue(std::string method, std::string uri) {
        auto request = std::make_shared<HttpRequest>();
        request->method = std::move(method);
        request->uri = std::move(uri);
        request->completion = Completions::Recorder(completions);
        // The dispatcher looks at the request only when a frame runs, so tests may still set
        // headers, content and callbacks on the returned pointer until the next frame.
        RequestQueue::Instance().EnqueueRequest(request);
        return request;
    }

    // Runs short frames until `done` holds.
    [[nodiscard]] testing::AssertionResult FramesUntil(std::string_view awaited,
                                                       const std::function<bool()>& done) {
        // Each step advances engine time by 0.01 s, so ten steps make one tick and a newly queued
        // request may need that many before it starts.
        return TestSupport::WaitUntil(awaited, done, {.step = [this] { engine.Frame(0.01); }});
    }

    // The server is declared first so that it outlives every transfer the engine still runs.
    TestSupport::HttpServer server;
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    std::shared_ptr<Completions> completions = std::make_shared<Completions>();
    ProgressMainThreadDispatcher* dispatcher = nullptr;
};

TEST_F(ProgressMainThreadDispatcherTest, OfflineEveryRequestCompletesWithNetworkUnavailableUnsent) {
    server.Route("/listing", [](const TestSupport::HttpRequest&) { return HttpResponse(200, ""); });
    Engine::Reachability::SetOverride(NetworkReachability::NotReachable);
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (int i = 0; i < 3; ++i)
        requests.push_back(Queue("GET", server.Url("/listing")));

    // Three frames of 0.1 s give three ticks, at 0.1, 0.2 and 0.3 s, which is one for each queued
    // request.
    engine.Frames(3, 0.1);
    ASSERT_TRUE(completions->WaitFor(requests.size()));

    for (const auto& request : requests) {
        auto error = ErrorOf<CloudSdk::WebException>(*request);
        ASSERT_TRUE(error.has_value());
        EXPECT_STREQ(error->what(), "Network Unavailable");
        EXPECT_EQ(error->GetStatus(), CloudSdk::WebException::Status::ConnectFailure);
        EXPECT_FALSE(request->response.has_value());
        EXPECT_EQ(request->webRequest, nullptr);
    }
    // The route exists, so an empty list shows that nothing was sent, not that the server turned
    // something away.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(NetworkThreads(0), 0);
}

TEST_F(ProgressMainThreadDispatcherTest, ProgressIsRaisedEveryFrameOfASlowDownloadAndNotAfter) {
    // Six pieces of 64 KiB make a body of 393216 bytes, with five gaps at which the server waits
    // for the test.
    constexpr size_t kPiece = 64 * 1024;
    constexpr size_t kPieces = 6;
    HeldAnswers held;
    server.Route("/model.unity3d", [between = held.BetweenChunks()](const auto&) {
        HttpResponse response(200, std::string(kPiece * kPieces, 'm'));
        response.chunkSize = kPiece;
        response.betweenChunks = between;
        return response;
    });
    struct Raise {
        int64_t frame;
        float progress;
        Engine::Object* sender;
    };
    std::vector<Raise> raises;
    dispatcher->Progress += Engine::Handler<Engine::Object*, const Progress&>(
        &raises, [&raises](Engine::Object* sender, const Progress& args) {
            raises.push_back({Engine::Time::FrameCount(), args.Progress(), sender});
        });
    std::vector<float> uploads;
    auto request = Queue("GET", server.Url("/model.unity3d"));
    request->uploadProgress = [&uploads](float value) { uploads.push_back(value); };

    // The server sends one piece, then waits for the test to see it arrive before the next.
    for (size_t piece = 1; piece < kPieces; ++piece) {
        SCOPED_TRACE(piece);
        // Zero stands in until the first raise, so the first pass of the loop already demands a
        // value above 0, which means some of the body has arrived.
        const float before = raises.empty() ? 0.0f : raises.back().progress;
        ASSERT_TRUE(FramesUntil("a progress raise beyond the last", [&] {
            return !raises.empty() && raises.back().progress > before;
        }));
        // Called five times for the six pieces; the fifth call lets the last piece out and the
        // transfer can finish.
        held.ReleaseOne();
    }
    ASSERT_TRUE(FramesUntil("the response", [&] { return request->response.has_value(); }));
    const int64_t finishedFrame = Engine::Time::FrameCount();
    // The count is taken before 20 more frames, which span 0.2 s and so two further ticks. Any
    // raise made after the end would show up as a difference.
    const size_t raisedInFlight = raises.size();
    engine.Frames(20, 0.01);
    EXPECT_EQ(raises.size(), raisedInFlight) << "raised after the transfer had finished";

    // Started on the first tick (frame 10 of 0.01 s), raised on every frame until the one that
    // saw the transfer finished, with values that only rise and stay below 1 while in flight.
    ASSERT_FALSE(raises.empty());
    EXPECT_EQ(raises.front().frame, 10);
    EXPECT_EQ(raises.back().frame, finishedFrame - 1);
    std::vector<float> values;
    for (size_t i = 0; i < raises.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(raises[i].frame, raises.front().frame + static_cast<int64_t>(i));
        EXPECT_EQ(raises[i].sender, dispatcher);
        EXPECT_GE(raises[i].progress, 0.0f);
        EXPECT_LT(raises[i].progress, 1.0f);
        if (i > 0) {
            // Equal neighbours are allowed because raises come every frame, while new bytes arrive
            // only when the server has been let go.
            EXPECT_GE(raises[i].progress, raises[i - 1].progress);
        }
        values.push_back(raises[i].progress);
    }
    // For a web request the upload value is the transfer's progress; it never reached 1 here.
    EXPECT_EQ(uploads, values);

    // The response can be visible here before the worker has run the completion, so its arrival is
    // waited for separately.
    ASSERT_TRUE(completions->WaitFor(1));
    EXPECT_EQ(request->error, nullptr);
    EXPECT_EQ(request->response->statusCode, 200);
    EXPECT_EQ(request->response->body.size(), kPiece * kPieces);
}

// How the exchange ends at the connection level: with a whole answer, with no connection at all,
// or with a connection that closes before the promised length has arrived.
enum class Transport { Answered, Refused, CutShort };

// Both failing transports are paired with a served status of 200, so the status 0 expected for
// them can only come from the broken transfer.
struct AnswerCase {
    const char* name;
    int served;  // the status the server answers with
    Transport transport;
};

class AnswerTest : public ProgressMainThreadDispatcherTest,
                   public testing::WithParamInterface<AnswerCase> {};

// Follows one request per case through to its completion, then checks the response, the web
// request's own result, the error and the thread of the completion against what the case predicts.
TEST_P(AnswerTest, ResponseIsBuiltFromTheWebRequestAndFailuresBecomeHttpErrors) {
    const AnswerCase answer = GetParam();
    const std::string body =
        answer.served == 200 ? "<ListBucketResult/>" : "<Error><Code>X</Code></Error>";
    server.Route("/bucket", [&](const auto&) {
        HttpResponse response(answer.served, body, {{"x-amz-request-id", "4442587FB7D0A2F9"}});
        // The header promises twice what is sent: the 19 bytes of "<ListBucketResult/>" are
        // announced as 38, so the client sees the connection end early.
        if (answer.transport == Transport::CutShort)  // the connection closes half way
            response.headers.push_back({"Content-Length", std::to_string(2 * body.size())});
        return response;
    });
    TestSupport::ClosedPort closed;
    auto request = Queue("GET", answer.transport == Transport::Refused ? closed.Url("/bucket")
                                                                       : server.Url("/bucket"));
    ASSERT_TRUE(FramesUntil("one completion", [&] { return completions->Count() == 1; }));

    // A transfer that failed carries no answer: status 0, whatever came before the failure.
    const bool answered = answer.transport == Transport::Answered;
    // An answered 404 expects 404, while CutShort expects 0 although the server did send a 200.
    const long status = answered ? answer.served : 0;
    ASSERT_TRUE(request->response.has_value());
    const CloudSdk::HttpResponseData& response = *request->response;
    EXPECT_EQ(response.statusCode, status);
    EXPECT_EQ(response.isSuccess, status == 200);
    if (answered) {
        EXPECT_EQ(Text(response.body), body);
        // The server sent this name in lower case, so the lookup also shows that header names are
        // matched without regard to case.
        EXPECT_EQ(response.Header("X-Amz-Request-Id"), "4442587FB7D0A2F9");
    }
    ASSERT_NE(request->webRequest, nullptr);
    // A broken transfer is a connection error whatever was served. A whole answer is a success at
    // 200 and a protocol error at 403 or 404.
    EXPECT_EQ(request->webRequest->Result(), !answered ? Engine::WebRequestResult::ConnectionError
                                             : status == 200
                                                 ? Engine::WebRequestResult::Success
                                                 : Engine::WebRequestResult::ProtocolError);

    auto httpError = ErrorOf<CloudSdk::HttpErrorException>(*request);
    if (status == 200) {
        EXPECT_EQ(request->error, nullptr);
    } else {
        ASSERT_TRUE(httpError.has_value());
        // The error carries the response too, so code that catches it can read the status and body
        // without going back to the request.
        EXPECT_EQ(httpError->Response().statusCode, status);
        EXPECT_FALSE(httpError->Response().isSuccess);
        EXPECT_EQ(httpError->Response().body, response.body);
    }

    // The completion ran on one of the SDK's workers, never on the main thread.
    auto completedOn = completions->ThreadOf(request.get());
    ASSERT_TRUE(completedOn.has_value());
    EXPECT_NE(*completedOn, std::this_thread::get_id());
    // The record keeps its web request, which has let go of its transfer.
    EXPECT_EQ(NetworkThreads(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest,
                         testing::Values(AnswerCase{"Ok", 200, Transport::Answered},
                                         AnswerCase{"NotFound", 404, Transport::Answered},
                                         AnswerCase{"Forbidden", 403, Transport::Answered},
                                         AnswerCase{"ConnectionRefused", 200, Transport::Refused},
                                         AnswerCase{"CutShort", 200, Transport::CutShort}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressMainThreadDispatcherTest, SendsTheMethodTheBodyAndEveryHeader) {
    server.Route("/bucket/model.unity3d", [](const auto&) { return HttpResponse(200, ""); });
    auto put = Queue("PUT", server.Url("/bucket/model.unity3d"));
    put->content = TestSupport::BytesOf("the model's bytes");
    put->headers = {{"x-amz-date", "20240101T000000Z"},
                    {"Content-Type", "application/octet-stream"},
                    {"Authorization", "AWS4-HMAC-SHA256 Credential=test"}};
    ASSERT_TRUE(FramesUntil("one completion", [&] { return completions->Count() == 1; }));
    // Queued only after the PUT has completed, which fixes the order in which the server records
    // the two requests.
    auto get = Queue("GET", server.Url("/bucket/model.unity3d"));
    ASSERT_TRUE(FramesUntil("two completions", [&] { return completions->Count() == 2; }));

    auto received = server.Requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "PUT");
    EXPECT_EQ(received[0].body, "the model's bytes");
    for (const auto& [name, value] : put->headers)
        EXPECT_EQ(received[0].Header(name), value) << name;
    EXPECT_EQ(received[1].method, "GET");
    // The GET was given no content, so an empty body also shows that nothing carried over from the
    // PUT.
    EXPECT_EQ(received[1].body, "");
}

// The SDK's requests carry signatures, session tokens and sign-in bodies meant for one endpoint:
// a redirect comes back to the SDK as the answer, and nothing is sent where it points.
TEST_F(ProgressMainThreadDispatcherTest, ARedirectIsTheAnswerAndNothingGoesWhereItPoints) {
    TestSupport::HttpServer elsewhere;
    // Answers 200, so a redirect that was followed would show twice: in the status the request
    // ends with and in this server's list of requests.
    elsewhere.Route("/", [](const auto&) { return HttpResponse(200, "{}"); });
    const std::string location = elsewhere.Url("/");
    // A 307 asks the client to repeat the same method and body at the new location, so following
    // it would carry the sign-in body along. The 301 below covers a GET with an Authorization
    // header.
    server.Route("/", [location](const auto&) {
        return HttpResponse(307, "", {{"Location", location}});
    });
    server.Route("/moved", [location](const auto&) {
        return HttpResponse(301, "", {{"Location", location}});
    });
    auto signIn = Queue("POST", server.Url("/"));
    signIn->content = TestSupport::BytesOf(R"({"AuthParameters":{"PASSWORD":"secret"}})");
    signIn->headers = {{"X-Amz-Security-Token", "session-token"},
                       {"Content-Type", "application/x-amz-json-1.1"}};
    ASSERT_TRUE(FramesUntil("the sign-in answer", [&] { return completions->Count() == 1; }));
    auto listing = Queue("GET", server.Url("/moved"));
    listing->headers = {{"Authorization", "AWS4-HMAC-SHA256 Credential=test"}};
    ASSERT_TRUE(FramesUntil("the listing answer", [&] { return completions->Count() == 2; }));

    for (const auto& [request, status] : {std::pair{signIn, 307}, std::pair{listing, 301}}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(request->response.has_value());
        EXPECT_EQ(request->response->statusCode, status);
        EXPECT_FALSE(request->response->isSuccess);
        EXPECT_EQ(request->response->Header("Location"), location);
        auto httpError = ErrorOf<CloudSdk::HttpErrorException>(*request);
        ASSERT_TRUE(httpError.has_value());
        EXPECT_EQ(httpError->Response().statusCode, status);
    }
    // One request for each of the two queued, so neither was tried again at the original server.
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(elsewhere.Requests().empty());
}

// The header value is rejected before anything is sent. The exception becomes the request's error
// and the completion still runs, so a refused request does not leave its caller waiting.
TEST_F(ProgressMainThreadDispatcherTest, ARequestTheEngineRefusesCompletesWithThatErrorUnsent) {
    server.Route("/object", [](const auto&) { return HttpResponse(200, ""); });
    auto request = Queue("GET", server.Url("/object"));
    // A value that would smuggle a second header onto the wire.
    request->headers = {{"x-amz-meta-title", "model\r\nX-Injected: 1"}};
    ASSERT_TRUE(FramesUntil("one completion", [&] { return completions->Count() == 1; }));

    auto error = ErrorOf<Engine::ArgumentException>(*request);
    ASSERT_TRUE(error.has_value());
    // Names the argument that was refused, which tells a bad header value from a bad header name.
    EXPECT_EQ(error->ParamName(), "value");
    EXPECT_FALSE(request->response.has_value());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(NetworkThreads(0), 0);
}

TEST_F(ProgressMainThreadDispatcherTest, AThrowingProgressListenerFailsTheRequestAndReleasesIt) {
    HeldAnswers held;
    // Holding the answer keeps the transfer in flight, so frames raise progress and the listener
    // gets its chance to throw before any response exists.
    server.Route("/object", [hold = held.Holder()](const auto&) {
        hold();
        return HttpResponse(200, "");
    });
    dispatcher->Progress += Engine::Handler<Engine::Object*, const Progress&>(
        this,
        [](Engine::Object*, const Progress&) { throw std::runtime_error("listener failed"); });
    auto request = Queue("GET", server.Url("/object"));
    // The server's answer is still held at this point, so the completion can only come from the
    // listener's exception.
    ASSERT_TRUE(FramesUntil("one completion", [&] { return completions->Count() == 1; }));

    auto error = ErrorOf<std::runtime_error>(*request);
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(), "listener failed");
    // The network thread has to be gone although the server has not answered, which shows that the
    // failed request dropped its transfer instead of waiting for it.
    EXPECT_EQ(NetworkThreads(0), 0);
}

TEST_F(ProgressMainThreadDispatcherTest, TwoRequestsQueuedTogetherStartOneTickApart) {
    // Neither request can finish until ReleaseAll, so the second one has to start while the first
    // is still running.
    HeldAnswers held;
    server.Route("/held", [hold = held.Holder()](const auto&) {
        hold();
        return HttpResponse(200, "");
    });
    auto first = Queue("GET", server.Url("/held"));
    auto second = Queue("GET", server.Url("/held"));
    // A request's first look at its transfer is at its start.
    std::optional<double> firstStarted, secondStarted;
    first->uploadProgress = [&](float) {
        // value_or keeps a time that is already stored, so later calls on the following frames do
        // not move it.
        firstStarted = firstStarted.value_or(Engine::Time::UnscaledTime());
    };
    second->uploadProgress = [&](float) {
        secondStarted = secondStarted.value_or(Engine::Time::UnscaledTime());
    };

    std::vector<size_t> pending;
    // The frames end at 0.05, 0.10, 0.15, 0.20 and 0.25 s and ticks fall at 0.1 and 0.2 s, so the
    // number still pending goes 2, 1, 1, 0, 0.
    for (int frame = 0; frame < 5; ++frame) {
        engine.Frame(0.05);
        pending.push_back(RequestQueue::Instance().PendingRequestCount());
    }
    EXPECT_EQ(pending, (std::vector<size_t>{2, 1, 1, 0, 0}));
    ASSERT_TRUE(firstStarted.has_value());
    ASSERT_TRUE(secondStarted.has_value());
    EXPECT_DOUBLE_EQ(*firstStarted, 0.1);
    EXPECT_DOUBLE_EQ(*secondStarted, 0.2);

    // Both transfers are finished off inside the test because their upload callbacks write to
    // local variables by reference.
    held.ReleaseAll();
    ASSERT_TRUE(FramesUntil("two completions", [&] { return completions->Count() == 2; }));
}

// Something a callback throws; its text ends the log line.
const char* kFailure = "the callback failed";

struct ThrowingCase {
    const char* name;
    bool completedCall;  // else a main-thread operation
    // The whole expected log message. A completed call is named in it by the text it was queued
    // with; a main-thread operation has no name, so only the exception's text follows.
    const char* line;
};

class ThrowingCallbackTest : public ProgressMainThreadDispatcherTest,
                             public testing::WithParamInterface<ThrowingCase> {};

// Queues a throwing callback ahead of a working one and gives each a tick, to show that the
// exception neither stops the dispatcher nor costs the next callback its turn.
TEST_P(ThrowingCallbackTest, IsLoggedAndTheNextOneRunsOnTheNextTick) {
    std::optional<double> nextRan;
    std::function<void()> throwing = [] { throw std::runtime_error(kFailure); };
    std::function<void()> next = [&nextRan] { nextRan = Engine::Time::UnscaledTime(); };
    if (GetParam().completedCall) {
        RequestQueue::Instance().EnqueueCompletedCall({"GET http://127.0.0.1:9/first", throwing});
        RequestQueue::Instance().EnqueueCompletedCall({"GET http://127.0.0.1:9/second", next});
    } else {
        RequestQueue::Instance().EnqueueMainThreadOperation(throwing);
        RequestQueue::Instance().EnqueueMainThreadOperation(next);
    }

    engine.Frame(0.1);
    const std::string expected = GetParam().line;
    // The iterators come from separate calls to Lines(), so it has to hand out the same container
    // each time.
    auto logged = std::find_if(log.Lines().begin(), log.Lines().end(),
                               [&](const auto& line) { return line.message == expected; });
    ASSERT_NE(logged, log.Lines().end()) << log.All();
    EXPECT_EQ(logged->type, Engine::LogType::Error);
    // The second callback must still be waiting: a callback that throws uses up its tick like any
    // other.
    EXPECT_FALSE(nextRan.has_value());

    engine.Frame(0.1);
    ASSERT_TRUE(nextRan.has_value());
    EXPECT_DOUBLE_EQ(*nextRan, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, ThrowingCallbackTest,
    testing::Values(ThrowingCase{"ResultCallback", true,
                                 "ProgressMainThreadDispatcher: An unhandled exception was thrown "
                                 "from the callback method GET http://127.0.0.1:9/first. "
                                 "the callback failed"},
                    ThrowingCase{"MainThreadOperation", false,
                                 "ProgressMainThreadDispatcher: An unhandled exception was thrown "
                                 "from the callback method the callback failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressMainThreadDispatcherTest, AfterAOneSecondFrameTenTicksAreMadeUpOnePerFrame) {
    // Each tick runs one queued operation, so the frames they ran on are the ticks.
    std::vector<int64_t> tickFrames;
    // Ten operations fill the ticks that fall within the long frame, and the eleventh shows when
    // the normal pace returns.
    for (int i = 0; i < 11; ++i) {
        RequestQueue::Instance().EnqueueMainThreadOperation(
            [&tickFrames] { tickFrames.push_back(Engine::Time::FrameCount()); });
    }
    engine.Frame(1.0);
    // Frames of 1 ms from 1.001 s on: the ticks due at 0.2 s to 1.0 s follow one per frame;
    // the next is due at 1.1 s, which the 101st frame reaches.
    engine.Frames(100, 0.001);

    // Consecutive numbers show that no frame makes up two ticks. The jump to 101 shows that due
    // times stay on multiples of 0.1 s: counted from the last catch-up at 1.009 s, the next tick
    // would fall at 1.109 s, after the last frame here.
    EXPECT_EQ(tickFrames, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 101}));
}

TEST_F(ProgressMainThreadDispatcherTest, CompletionRunsOnAWorkerAndWhatItThrowsIsLogged) {
    server.Route("/object", [](const auto&) { return HttpResponse(200, "bytes"); });
    auto request = Queue("GET", server.Url("/object"));
    // Stays at -1 if the completion never runs. It is atomic because a worker writes it, and
    // shared so that the callback can outlast the test.
    auto ranOnMainThread = std::make_shared<std::atomic<int>>(-1);
    // Replaces the recorder that Queue installed, so Completions sees nothing of this request and
    // the test waits for the log line instead.
    request->completion = [ranOnMainThread](const std::shared_ptr<HttpRequest>&) {
        *ranOnMainThread = Engine::MainThread::IsCurrent() ? 1 : 0;
        throw std::runtime_error("the answer could not be read");
    };
    const std::string line =
        "ProgressMainThreadDispatcher: An unhandled exception was thrown from the callback method "
        "executed from the request routine. the answer could not be read";
    ASSERT_TRUE(FramesUntil("the line in the log", [&] { return log.Contains(line); }))
        << log.All();
    // The flag is written before the throw that produces the log line, so it is already set once
    // that line has been seen.
    EXPECT_EQ(*ranOnMainThread, 0);
}

TEST_F(ProgressMainThreadDispatcherTest, SynchronousRequestsReleaseTheWaitingThread) {
    server.Route("/object", [](const auto&) { return HttpResponse(200, "bytes"); });
    // Both outcomes have to release the caller, the answered request and the one that fails
    // without being sent.
    for (bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        Engine::Reachability::SetOverride(online ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                 : NetworkReachability::NotReachable);
        auto request = Queue("GET", server.Url("/object"));
        // Set before any frame runs, so the dispatcher already finds it when it takes the request
        // from the queue.
        request->isSynchronous = true;
        BlockedCaller caller(request);
        // Released() turns true only after Wait() has returned on the caller's thread, so the
        // response and error checked below are final by then.
        ASSERT_TRUE(FramesUntil("the caller to be released", [&] { return caller.Released(); }));
        if (online) {
            ASSERT_TRUE(request->response.has_value());
            EXPECT_EQ(request->response->statusCode, 200);
            EXPECT_EQ(request->error, nullptr);
        } else {
            EXPECT_TRUE(ErrorOf<CloudSdk::WebException>(*request).has_value());
        }
    }
    // A synchronous request is handed back through its wait handle alone.
    EXPECT_EQ(completions->Count(), 0u);
}

TEST_F(ProgressMainThreadDispatcherTest, FollowsReachabilitySubscribedOnceUntilDestroyed) {
    auto& changed = CloudSdk::NetworkReachabilityService::Instance().NetworkReachabilityChanged();
    // One full tick, which the dispatcher needs to subscribe.
    engine.Frame(0.1);
    ASSERT_TRUE(changed.HasHandlers());
    // A drop the service reports and the next tick finds over makes the dispatcher subscribe
    // again; it must stay subscribed once, or a handler would outlive it.
    for (int drop = 0; drop < 3; ++drop) {
        // Raised by hand while the override still says the network is reachable, so the next tick
        // finds the drop already over.
        changed.Raise(CloudSdk::NetworkStatus::NotReachable);
        engine.Frame(0.1);
    }
    Engine::Destroy(dispatcher->Owner());
    // Gives the teardown a frame to run in before the handlers are looked at.
    engine.Frame(0.1);
    EXPECT_FALSE(changed.HasHandlers());
}

TEST_F(ProgressMainThreadDispatcherTest, DestroyedMidTransferItReleasesTheWebRequest) {
    HeldAnswers held;
    server.Route("/model.unity3d", [between = held.BetweenChunks()](const auto&) {
        // The body is cut into 64 pieces of 1 KiB and the test releases none of the waits between
        // them, so the transfer gets under way and then stalls.
        HttpResponse response(200, std::string(64 * 1024, 'm'));
        response.chunkSize = 1024;
        response.betweenChunks = between;
        return response;
    });
    float seen = 0.0f;
    dispatcher->Progress += Engine::Handler<Engine::Object*, const Progress&>(
        &seen, [&seen](Engine::Object*, const Progress& args) { seen = args.Progress(); });
    auto request = Queue("GET", server.Url("/model.unity3d"));
    ASSERT_TRUE(FramesUntil("some upload progress", [&] { return seen > 0.0f; }));
    // Confirms that a transfer really is running before the dispatcher is destroyed; otherwise the
    // zero expected afterwards would prove nothing.
    EXPECT_EQ(NetworkThreads(1), 1);

    Engine::Destroy(dispatcher->Owner());
    engine.Frame(0.01);
    // The transfer was aborted with its routine; the request stays incomplete, as nobody sends
    // it any more.
    EXPECT_EQ(NetworkThreads(0), 0);
    // Unlike a request that ran to its end, which keeps its web request, an abandoned one is left
    // with neither a web request nor a response.
    EXPECT_EQ(request->webRequest, nullptr);
    EXPECT_FALSE(request->response.has_value());
}

}  // namespace
