/*
 * Exercises SOAPManager over real HTTP against two servers: a Python service in a child process
 * that carries out real operations, and an in-process server whose raw answers the tests dictate.
 * The fixture starts a request as a coroutine on a Behaviour, then drives the engine until that
 * routine ends. The callbacks write into one shared Outcome, which the tests check along with the
 * captured log and the requests the raw server received. The child process is shared by the whole
 * suite, while the engine, log, raw server and gate are new for each test.
 */
#include "soap/SOAPManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "support/ChildProcess.h"
#include "support/ClosedPort.h"
#include "support/DrivenEngine.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"

namespace SoapTests {
namespace {

using namespace std::chrono_literals;
using Corvane::Core::DebugLevel;
using Corvane::Core::Serialization::XmlMap;
using Corvane::Core::Soap::Fault;
using Corvane::Core::Soap::SoapError;
using Corvane::Core::Soap::SOAPManager;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;

constexpr const char* kService = "urn:quillmere:calculator";
// Attribute text that goes into the envelope's start tag as it stands, unlike kService, which is
// the bare namespace name.
constexpr const char* kServicePrefix = R"(xmlns:calc="urn:quillmere:calculator")";
// Leaves the envelope open: whoever appends a body must also append the closing tag, or the answer
// is not well-formed.
const std::string kEnvelopeStart =
    R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">)";

// The bodies of the service's operations, in its namespace.
struct Add {
    int64_t a = 0;
    int64_t b = 0;
    // Root and elements share one namespace, so it is declared once on the root and the children
    // inherit it. Add{2, 3} becomes <Add xmlns="urn:quillmere:calculator"><a>2</a><b>3</b></Add>,
    // with the elements in the order they are mapped here.
    static void XmlMapping(XmlMap<Add>& map) {
        map.Root("Add", kService);
        map.Element("a", &Add::a, kService);
        map.Element("b", &Add::b, kService);
    }
};
// The only one of these bodies that is read out of an answer rather than sent.
struct AddResponse {
    int64_t AddResult = 0;
    static void XmlMapping(XmlMap<AddResponse>& map) {
        map.Root("AddResponse", kService);
        map.Element("AddResult", &AddResponse::AddResult, kService);
    }
};
// The service answers with a fault whose fault string is the reason given here.
struct Fail {
    std::string reason;
    static void XmlMapping(XmlMap<Fail>& map) {
        map.Root("Fail", kService);
        map.Element("reason", &Fail::reason, kService);
    }
};
struct Huge {
    int64_t megabytes = 0;
    static void XmlMapping(XmlMap<Huge>& map) {
        map.Root("Huge", kService);
        map.Element("megabytes", &Huge::megabytes, kService);
    }
};
struct Sleep {
    int64_t seconds = 0;
    static void XmlMapping(XmlMap<Sleep>& map) {
        map.Root("Sleep", kService);
        map.Element("seconds", &Sleep::seconds, kService);
    }
};
// Has no elements: what the service returns comes from the request's SOAPAction header, not from
// its body.
struct EchoAction {
    static void XmlMapping(XmlMap<EchoAction>& map) { map.Root("EchoAction", kService); }
};

// The spyne service beside this file, on a free port of 127.0.0.1, run by Debian's Python (which
// has spyne). It dies with this process, however the process ends.
class SpyneService {
  public:
    // The first line the child prints must be its port number. The wait for it is at most 60
    // seconds, and std::stoi throws on text that does not start with a number, so no object exists
    // without a port.
    SpyneService()
        : _process({"/usr/bin/python3", QUILLMERE_SOAP_SERVICE}),
          _port(static_cast<uint16_t>(std::stoi(_process.ReadLine(60s)))) {}
    std::string Url() const { return TestSupport::LoopbackUrl(_port, "/"); }

  private:
    // Must stay declared before _port: members are initialised in declaration order, and the port
    // is read from the running process.
    TestSupport::ChildProcess _process;
    uint16_t _port;
};

// Holds an answer half way until opened.
class Gate {
  public:
    void Open() {
        // The flag changes under the mutex, so a waiter cannot miss the notification between
        // testing the flag and going to sleep.
        std::lock_guard lock(_mutex);
        _open = true;
        _opened.notify_all();
    }
    void Wait() {
        std::unique_lock lock(_mutex);
        _opened.wait_for(lock, 30s, [this] { return _open; });  // the limit only stops a hang
    }

  private:
    std::mutex _mutex;
    std::condition_variable _opened;
    // Never goes back to false, so once the gate is open every later Wait returns at once.
    bool _open = false;
};

// Lists instead of single values, so that a callback called twice, or both callbacks called, shows
// in the counts.
struct Outcome {
    std::vector<std::string> responses;
    std::vector<SoapError> errors;
};

class SOAPManagerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service = std::make_unique<SpyneService>(); }
    static void TearDownTestSuite() { service.reset(); }

    SOAPManagerTest() {
        // Has to come before a test builds a SOAPManager, whose initial debug level depends on it:
        // Debug in a development build, Error otherwise. It also undoes the false that one of the
        // tests leaves behind.
        Engine::Application::SetDevelopmentBuild(true);
        owner = Engine::SceneObject::Create("soap user")->AddComponent<Engine::Behaviour>();
    }
    // Runs before any member is destroyed, so an answer still held by the raw server is let go
    // even when a failed assertion ended the test early.
    ~SOAPManagerTest() override { gate.Open(); }
    // A fatal failure here keeps the test body from running, so no test dereferences a null
    // service.
    void SetUp() override { ASSERT_TRUE(service) << "the spyne service did not start"; }

    // Only starts the request; the engine must be run for it to progress. The callbacks append to
    // the fixture's outcome without clearing it, and since the routine belongs to owner,
    // owner->StopAllCoroutines() ends it.
    Engine::RoutineHandle Start(const SOAPManager& manager, const std::string& envelope,
                                const std::string& action) {
        return owner->StartCoroutine(manager.PerformSoapRequest(
            envelope, action,
            [this](const std::string& response) { outcome.responses.push_back(response); },
            [this](const SoapError& error) { outcome.errors.push_back(error); }));
    }
    // Runs the request to its end; exactly one callback must have been called.
    Outcome Call(const SOAPManager& manager, const std::string& envelope,
                 const std::string& action) {
        // Clears what an earlier request of the same test left, otherwise the count below would
        // include it.
        outcome = {};
        Engine::RoutineHandle routine = Start(manager, envelope, action);
        // EXPECT rather than ASSERT, as GoogleTest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(engine.RunUntil([&] { return !routine.IsRunning(); }));
        EXPECT_EQ(outcome.responses.size() + outcome.errors.size(), 1u)
            << "callbacks called: " << outcome.responses.size() << " responses, "
            << outcome.errors.size() << " errors";
        return outcome;
    }
    template <class T>
    Outcome CallService(const T& body, const std::string& action) {
        // A new manager for each call keeps the default debug level, so with the fixture's
        // development build the request and response lines are logged.
        SOAPManager manager(service->Url(), kServicePrefix);
        return Call(manager, manager.ComposeEnvelope(body), action);
    }
    // The raw server's answer to every request.
    Outcome CallRaw(HttpResponse answer) {
        // The handler holds its own copy of the answer, because raw outlives this call.
        raw.Route("/soap", [answer](const HttpRequest&) { return answer; });
        SOAPManager manager(raw.Url("/soap"), kServicePrefix);
        manager.SetDebugLevel(DebugLevel::Warning);  // no line of answers this large
        return Call(manager, manager.ComposeEnvelope(Add{1, 2}), "urn:Add");
    }

    static inline std::unique_ptr<SpyneService> service;
    // Declared before engine and raw, so it is built before them and destroyed after them.
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    TestSupport::HttpServer raw;
    Gate gate;
    Engine::Behaviour* owner = nullptr;
    Outcome outcome;
};

TEST_F(SOAPManagerTest, AnEnvelopeIsTheDeclarationTheFiveNamespacesInOrderAndTheBody) {
    // No request is sent in this test, so nothing has to listen at this address.
    const SOAPManager manager("http://127.0.0.1:1/", kServicePrefix);
    const std::string start =
        R"(<?xml version="1.0" encoding="utf-8" ?>)"
        R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/" )"
        R"(xmlns:calc="urn:quillmere:calculator" )"
        R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
        R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema">)"
        R"(<soap:Body soap:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)";
    const std::string end = "</soap:Body></soap:Envelope>";
    // Plain text goes into the body as it is, so empty text leaves the start and end tags side by
    // side.
    EXPECT_EQ(manager.ComposeEnvelope(""), start + end);
    EXPECT_EQ(manager.ComposeEnvelope(Add{2, 3}),
              start + R"(<Add xmlns="urn:quillmere:calculator"><a>2</a><b>3</b></Add>)" + end);
    EXPECT_EQ(manager.Url(), "http://127.0.0.1:1/");
    EXPECT_EQ(manager.ServiceNamespace(), kServicePrefix);
    // Without a namespace text the attributes stay one blank apart.
    const std::string bare = SOAPManager("http://127.0.0.1:1/", "").ComposeEnvelope("");
    EXPECT_NE(bare.find(R"(encoding/" xmlns:xsi=)"), std::string::npos) << bare;
}

TEST_F(SOAPManagerTest, TheServiceAddsAndTheAnswersFieldsAndRecordsReadOut) {
    const Outcome added = CallService(Add{2, 3}, "urn:quillmere:calculator/Add");
    ASSERT_EQ(added.responses.size(), 1u) << log.All();
    const std::string& response = added.responses[0];
    // The field is found by name alone, although it sits inside the AddResponse element within the
    // body.
    EXPECT_EQ(SOAPManager::GetSoapResponseField(response, "AddResult"), "5");
    EXPECT_EQ(SOAPManager::GetSoapResponse<AddResponse>(response, "AddResponse", true).AddResult,
              5);
    EXPECT_TRUE(log.Contains("SOAP- Request Envelope: <?xml")) << log.All();
    EXPECT_TRUE(log.Contains("SOAP- \n<?xml")) << log.All();
}

TEST_F(SOAPManagerTest, TheDebugLevelGatesTheLines) {
    SOAPManager manager(service->Url(), kServicePrefix);
    EXPECT_EQ(manager.DebugLevel(), DebugLevel::Debug);
    manager.SetDebugLevel(DebugLevel::Error);
    Call(manager, manager.ComposeEnvelope(Add{2, 3}), "urn:quillmere:calculator/Add");
    Call(manager, manager.ComposeEnvelope(Fail{"no"}), "urn:quillmere:calculator/Fail");
    EXPECT_FALSE(log.Contains("SOAP- Request Envelope")) << log.All();
    // Two calls but one line: at level Error the successful Add logs nothing and the fault logs
    // its error.
    EXPECT_EQ(log.Count("SOAP- "), 1u) << log.All();
    manager.SetDebugLevel(DebugLevel::None);
    // Without this the line of the first Fail would still be there and the check for silence would
    // fail.
    log.Clear();
    Call(manager, manager.ComposeEnvelope(Fail{"no"}), "urn:quillmere:calculator/Fail");
    EXPECT_FALSE(log.Contains("SOAP- ")) << log.All();
    Engine::Application::SetDevelopmentBuild(false);
    // The default level is taken when a manager is built, hence a new one after the switch to a
    // release build.
    EXPECT_EQ(SOAPManager(service->Url(), "").DebugLevel(), DebugLevel::Error);
}

TEST_F(SOAPManagerTest, AFaultOfTheServiceIsAnErrorWithItsFaultString) {
    const Outcome failed = CallService(Fail{"no thanks"}, "urn:quillmere:calculator/Fail");
    ASSERT_EQ(failed.errors.size(), 1u);
    // The fault arrives with HTTP status 500, and its body is still read: the error carries both
    // the status and the fault string.
    EXPECT_EQ(failed.errors[0].HttpResponseCode, 500);
    EXPECT_EQ(failed.errors[0].SoapErrorMessage, "no thanks");
    EXPECT_TRUE(log.Contains("500 Internal Server Error\n<?xml")) << log.All();
}

TEST_F(SOAPManagerTest, TheRequestGoesAsSent) {
    const Outcome echoed = CallService(EchoAction{}, "urn:quillmere:calculator/EchoAction");
    ASSERT_EQ(echoed.responses.size(), 1u) << log.All();
    // The action was passed without quotes; the quotes are part of the header value that is sent.
    EXPECT_EQ(SOAPManager::GetSoapResponseField(echoed.responses[0], "EchoActionResult"),
              "\"urn:quillmere:calculator/EchoAction\"");

    // A large body too goes with its length, after the continue handshake, never chunked.
    raw.Route("/soap", [](const HttpRequest&) {
        return HttpResponse(200, kEnvelopeStart + "<soap:Body/></soap:Envelope>");
    });
    SOAPManager manager(raw.Url("/soap"), kServicePrefix);
    manager.SetDebugLevel(DebugLevel::Warning);
    // The second reason is 2 << 20 = 2097152 characters. The 1000 in the Expect check below merely
    // tells the two apart and is not the size at which the handshake begins.
    for (const std::string& reason : {std::string("small"), std::string(2u << 20, 'x')}) {
        const std::string envelope = manager.ComposeEnvelope(Fail{reason});
        Call(manager, envelope, "urn:Add");
        const HttpRequest request = raw.Requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.Header("SOAPAction"), "\"urn:Add\"");
        EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(request.Header("Content-Length"), std::to_string(envelope.size()));
        EXPECT_EQ(request.Header("Transfer-Encoding"), "");
        EXPECT_EQ(request.Header("Expect"), reason.size() > 1000 ? "100-continue" : "");
        // A plain comparison, since EXPECT_EQ would print both bodies, some two megabytes each, on
        // a mismatch.
        EXPECT_TRUE(request.body == envelope) << "the body is not the envelope's bytes";
    }
}

TEST_F(SOAPManagerTest, EveryBadAnswerIsAnErrorRecord) {
    const std::string fault = kEnvelopeStart +
                              "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode>"
                              "<faultstring>refused</faultstring></soap:Fault></soap:Body>"
                              "</soap:Envelope>";
    // The network error is matched as a part and the SOAP error as a whole. An empty part is found
    // in any text, so the fault sent with status 200 leaves the network message open.
    struct Case {
        int status;
        std::string body;
        std::string networkError;  // a part of it
        std::string soapError;
    };
    // The content decides as well as the status: a fault is an error even with 200, and an
    // Envelope without the SOAP namespace is refused although its element names fit. With status
    // 500 a readable fault fills both messages.
    const Case cases[] = {
        {500, "Internal trouble", "500", ""},
        {200, "this is not XML", "not a SOAP envelope: The XML is not well-formed", ""},
        {200, "<html><body/></html>", "not a SOAP envelope: The XML element <html>", ""},
        {200, kEnvelopeStart + "<soap:Body><x>", "not well-formed", ""},
        {200, kEnvelopeStart + "</soap:Envelope>", "the envelope has no body", ""},
        {200, "<Envelope><Body/></Envelope>", "not a SOAP envelope", ""},
        {200, fault, "", "refused"},
        {500, fault, "500", "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        const Outcome answered = CallRaw(HttpResponse(c.status, c.body));
        ASSERT_EQ(answered.errors.size(), 1u);
        EXPECT_EQ(answered.errors[0].HttpResponseCode, c.status);
        EXPECT_NE(answered.errors[0].NetworkErrorMessage.find(c.networkError), std::string::npos)
            << answered.errors[0].NetworkErrorMessage;
        EXPECT_EQ(answered.errors[0].SoapErrorMessage, c.soapError);
    }
}

TEST_F(SOAPManagerTest, ADeeplyNestedAnswerIsReadWithoutExhaustingTheStack) {
    std::string deep = kEnvelopeStart + "<soap:Body>";
    // Code that recursed once per level would need 200000 nested calls. At seven characters a
    // level the answer is about 1.4 MB, well below the size limit, so its depth is what is tested.
    constexpr int kDepth = 200000;
    for (int i = 0; i < kDepth; ++i)
        deep += "<d>";
    deep += "<Leaf>bottom</Leaf>";
    for (int i = 0; i < kDepth; ++i)
        deep += "</d>";
    deep += "</soap:Body></soap:Envelope>";
    const Outcome answered = CallRaw(HttpResponse(200, deep));
    ASSERT_EQ(answered.responses.size(), 1u);
    EXPECT_EQ(SOAPManager::GetSoapResponseField(answered.responses[0], "Leaf"), "bottom");
    // An element's text is all the text below it, at any depth, and the leaf holds the only text
    // here.
    EXPECT_EQ(SOAPManager::GetSoapResponseField(answered.responses[0], "Body"), "bottom");
}

TEST_F(SOAPManagerTest, AnAnswerPastTheLimitIsRefusedAsItArrives) {
    const Outcome huge = CallService(Huge{100}, "urn:quillmere:calculator/Huge");
    ASSERT_EQ(huge.errors.size(), 1u);
    EXPECT_NE(huge.errors[0].NetworkErrorMessage.find("larger than the 16777216 bytes allowed"),
              std::string::npos)
        << huge.errors[0].NetworkErrorMessage;
    // The status line had already arrived when the body was refused, so the code is 200 and not 0.
    EXPECT_EQ(huge.errors[0].HttpResponseCode, 200);
    EXPECT_TRUE(log.Contains("SOAP- NetworkError: The response body is larger")) << log.All();

    // An answer of no announced length is cut once the bytes pass the limit.
    std::string chunked;
    // 1 << 20 is 1048576 bytes, hexadecimal 100000, which is the chunk size written before each
    // piece. Sixteen pieces are exactly the 16777216 bytes allowed, so the seventeenth passes the
    // limit and twenty leave a margin.
    const std::string piece(1u << 20, 'x');
    for (int i = 0; i < 20; ++i)
        chunked += "100000\r\n" + piece + "\r\n";
    chunked += "0\r\n\r\n";
    HttpResponse unannounced(200, chunked, {{"Transfer-Encoding", "chunked"}});
    const Outcome cut = CallRaw(unannounced);
    ASSERT_EQ(cut.errors.size(), 1u);
    EXPECT_NE(cut.errors[0].NetworkErrorMessage.find("larger than"), std::string::npos)
        << cut.errors[0].NetworkErrorMessage;
}

TEST_F(SOAPManagerTest, AServiceThatDoesNotAnswerOrIsNotThereIsANetworkError) {
    SOAPManager manager(service->Url(), kServicePrefix);
    // One second against the ten the service sleeps, so the timeout comes long before an answer
    // could.
    manager.SetTimeoutSeconds(1);
    const Outcome slept =
        Call(manager, manager.ComposeEnvelope(Sleep{10}), "urn:quillmere:calculator/Sleep");
    ASSERT_EQ(slept.errors.size(), 1u);
    EXPECT_NE(slept.errors[0].NetworkErrorMessage.find("Timeout"), std::string::npos)
        << slept.errors[0].NetworkErrorMessage;
    EXPECT_THROW(manager.SetTimeoutSeconds(-1), Engine::ArgumentOutOfRangeException);

    const TestSupport::ClosedPort closed;
    const SOAPManager absent(closed.Url("/"), kServicePrefix);
    const Outcome refused = Call(absent, absent.ComposeEnvelope(Add{1, 1}), "urn:Add");
    ASSERT_EQ(refused.errors.size(), 1u);
    // No connection was made, so there is no HTTP status to report and the code stays 0.
    EXPECT_EQ(refused.errors[0].HttpResponseCode, 0);
    EXPECT_TRUE(log.Contains("SOAP- NetworkError: ")) << log.All();
}

TEST_F(SOAPManagerTest, AStoppedRequestCallsNothingAndAThrowingCallbackPassesItsError) {
    HttpResponse held(200, kEnvelopeStart + "<soap:Body/></soap:Envelope>");
    held.chunkSize = 10;
    // The answer goes out in pieces of ten bytes and waits at the gate between them, so the
    // request cannot finish until the gate opens.
    held.betweenChunks = [this](size_t) { gate.Wait(); };
    raw.Route("/soap", [held](const HttpRequest&) { return held; });
    const SOAPManager manager(raw.Url("/soap"), kServicePrefix);
    // Start and not Call, which would run the engine until the request ends and expect a callback.
    Start(manager, manager.ComposeEnvelope(Add{1, 2}), "urn:Add");
    engine.RunPaced(5);
    owner->StopAllCoroutines();
    // Only after the stop: opened earlier, the answer could complete and call back. The frames
    // that follow give a late callback the chance to show itself.
    gate.Open();
    engine.RunPaced(5);
    EXPECT_TRUE(outcome.responses.empty());
    EXPECT_TRUE(outcome.errors.empty());

    // Uses the same held route, but the gate is already open, so the answer arrives without
    // waiting. The exception must end the routine and reach the log.
    Engine::RoutineHandle routine = owner->StartCoroutine(manager.PerformSoapRequest(
        manager.ComposeEnvelope(Add{1, 2}), "urn:Add",
        [](const std::string&) { throw std::runtime_error("the caller gave up"); }, {}));
    ASSERT_TRUE(engine.RunUntil([&] { return !routine.IsRunning(); }));
    EXPECT_TRUE(log.Contains("the caller gave up")) << log.All();
}

TEST_F(SOAPManagerTest, ResponseFieldsAreFoundByTheirNamesPart) {
    const std::string response =
        kEnvelopeStart +
        "<soap:Body><r:AddResultCode xmlns:r='urn:r'>7</r:AddResultCode>"
        "<AddResult>5<i>0</i></AddResult><FaultTolerance>high</FaultTolerance></soap:Body>"
        "</soap:Envelope>";
    struct Case {
        std::string response;
        std::string fieldName;
        bool found;
        std::string text;
    };
    // The first element in document order whose local name contains the text wins, so even
    // "AddResult" finds AddResultCode and gives 7. Body joins all the text below it: 7, 5, 0 and
    // high make 750high. Markup characters match nothing, as only names are searched.
    const Case cases[] = {
        {response, "Result", true, "7"},
        {response, "AddResult", true, "7"},
        {response, "ddResult</", false, ""},
        {response, "AddResult>", false, ""},
        {response, "Body", true, "750high"},
        // A name with quotes stays a name: it cannot widen the query to every element.
        {response, "x') or ('a'='a", false, ""},
        {response, "x\" or \"a\"=\"a", false, ""},
        {"not XML", "Result", false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a miss empties the text instead of leaving the old value.
        std::string text = "left over";
        EXPECT_EQ(SOAPManager::TryGetSoapResponseField(c.response, c.fieldName, text), c.found)
            << c.fieldName;
        EXPECT_EQ(text, c.text) << c.fieldName;
    }
    // Where the Try form returns false, this one throws.
    EXPECT_THROW(SOAPManager::GetSoapResponseField(response, "Missing"), std::exception);

    Fault fault;
    fault.Setfaultstring("left over");
    // FaultTolerance contains the word Fault, yet no Fault record may come of it. The failed read
    // also resets the record, so the old fault string is gone.
    EXPECT_FALSE(SOAPManager::TryGetSoapResponse<Fault>(response, "Fault", fault, false));
    EXPECT_EQ(fault.faultstring(), "");
    AddResponse added;
    EXPECT_FALSE(SOAPManager::TryGetSoapResponse<AddResponse>(response, "AddResult", added, true));
}

}  // namespace
}  // namespace SoapTests
