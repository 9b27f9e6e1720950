// The key-value database client and its object-persistence context: against a real HTTP server
// on 127.0.0.1 answering as the service would, and against the local cloud's key table.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JsonClientTestSupport.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/DynamoDBClient.h"
#include "platform/cloud/DynamoDBContext.h"
#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"

namespace {

using CloudSdk::AttributeValue;
using CloudSdk::DynamoDBClient;
using CloudSdk::DynamoDBContext;
using CloudSdk::GetItemResponse;
using CloudSdk::Outcome;
using CloudSdk::OutcomeCallback;
using CloudTests::EndpointOf;
using CloudTests::LocalConfig;
using nlohmann::json;
using TestSupport::HttpResponse;
using TestSupport::HttpServer;

// The app's key record, mapped the way the app maps it.
struct KeyRecord {
    // The table below takes pointers to these members, and a static member's initializer sees only
    // what is declared above it, so they have to come first.
    std::string Topic;
    std::string IV;
    std::string Key;

    // LoadAsync is given nothing but a key value; the table's name, the attribute that is the key
    // and the attribute for each member come from here. Loading "Sec" therefore asks for {"Topic":
    // {"S": "Sec"}} in this table.
    static inline const CloudSdk::DynamoDBTable<KeyRecord> kTable{
        "QuillmereUnauthenticatedData",
        "Topic",
        {{"Topic", &KeyRecord::Topic}, {"IV", &KeyRecord::IV}, {"Key", &KeyRecord::Key}}};
};

// Fixed keys that note the thread they are asked for on: signing must happen off the main thread.
class RecordingCredentials final : public CloudSdk::CredentialsProvider {
  public:
    // The client calls this from a worker thread while the test's thread may be reading the list,
    // hence the lock.
    CloudSdk::Credentials GetCredentials() override {
        std::lock_guard lock(_mutex);
        _threads.push_back(std::this_thread::get_id());
        return {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "session-token"};
    }
    // Hands out a copy made under the lock, so the caller can inspect it without holding the
    // mutex.
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(_mutex);
        return _threads;
    }

  private:
    std::mutex _mutex;
    std::vector<std::thread::id> _threads;
};

// Puts a real client and context in front of an HTTP server in the same process. A test sets the
// server's answer, makes a call through GetItem or Load, and then inspects both the outcome and
// the request the server recorded.
class DynamoDBClientTest : public CloudTests::JsonClientTest {
  protected:
    // These must be the same strings RecordingCredentials returns, since the log is searched for
    // them word for word when the test is over.
    DynamoDBClientTest() {
        KeepOutOfLog("secret key", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
        KeepOutOfLog("session token", "session-token");
    }

    // The server answers every GetItem with this body.
    void Answer(std::string body) {
        // The lambda keeps a copy of the body, because requests arrive after this function has
        // returned. Tests call Answer again to change the reply midway, so a later route for "/"
        // has to replace the earlier one.
        server.Route("/", [body](const TestSupport::HttpRequest&) {
            return HttpResponse(200, body, {{"Content-Type", "application/x-amz-json-1.0"}});
        });
    }

    Outcome<GetItemResponse> GetItem(AttributeValue::Map key) {
        return Await<GetItemResponse>([&](OutcomeCallback<GetItemResponse> callback) {
            // The key is moved into the call, so this start function can be run just once.
            // Capturing by reference is enough because Await returns only when it has the outcome.
            client->GetItemAsync("Table", std::move(key), std::move(callback));
        });
    }

    // There are three endings to tell apart: an error, success without a record, and success with
    // one. That is why callers check IsSuccess first, then has_value, and reach the record through
    // two dereferences.
    template <class T>
    Outcome<std::optional<T>> Load(const std::string& hashKey) {
        return Await<std::optional<T>>([&](OutcomeCallback<std::optional<T>> callback) {
            context.LoadAsync<T>(hashKey, std::move(callback));
        });
    }

    // The order of these members matters: the client's configuration needs the server's port and
    // its signing needs the credentials, and the context needs the client. Destruction runs the
    // other way, so the server is still there while the client goes.
    HttpServer server;
    std::shared_ptr<RecordingCredentials> credentials = std::make_shared<RecordingCredentials>();
    std::shared_ptr<DynamoDBClient> client =
        std::make_shared<DynamoDBClient>(credentials, LocalConfig(EndpointOf(server)));
    DynamoDBContext context{client};
};

TEST_F(DynamoDBClientTest, GetItemIsASignedJsonPostOffTheMainThread) {
    Answer("{}");
    Outcome<GetItemResponse> outcome = GetItem({{"Topic", "Sec"}});
    ASSERT_TRUE(outcome.IsSuccess());
    // An answer without "Item" is how the service says there is no such key, so it counts as
    // success with an empty item and not as an error.
    EXPECT_FALSE(outcome.result->item.has_value());

    auto requests = server.Requests();
    // LocalConfig turns retries off by default, so one call must show up as exactly one request.
    ASSERT_EQ(requests.size(), 1u);
    const TestSupport::HttpRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/");
    EXPECT_EQ(sent.Header("X-Amz-Target"), "DynamoDB_20120810.GetItem");
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-amz-json-1.0");
    EXPECT_EQ(json::parse(sent.body),
              (json{{"TableName", "Table"}, {"Key", {{"Topic", {{"S", "Sec"}}}}}}));
    EXPECT_TRUE(
        sent.Header("Authorization").starts_with("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/"))
        << sent.Header("Authorization");
    // The signature's scope names the region and the service. LocalConfig sets no region, so the
    // one seen here is the configuration's own default.
    EXPECT_NE(sent.Header("Authorization").find("/eu-west-1/dynamodb/aws4_request"),
              std::string::npos);
    EXPECT_EQ(sent.Header("X-Amz-Security-Token"), "session-token");

    auto threads = credentials->Threads();
    // One call asks for the credentials once, and the thread that asked must not be the test's
    // own.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], std::this_thread::get_id()) << "the call was signed on the main thread";
}

TEST_F(DynamoDBClientTest, EveryAttributeKindTravelsInItsWireForm) {
    // Numbers travel as text so that no digit is lost: the 38-digit case would not survive a
    // double, and -0.5E-3 must come back in the same spelling. Binary values travel as Base64, so
    // the bytes 00 01 fe ff become "AAH+/w==".
    const struct {
        AttributeValue value;
        json wire;
    } cases[] = {
        {"Sec", {{"S", "Sec"}}},
        {"", {{"S", ""}}},
        {"Grüße, 世界", {{"S", "Grüße, 世界"}}},
        {AttributeValue::Number{"12345678901234567890123456789012345678"},
         {{"N", "12345678901234567890123456789012345678"}}},
        {AttributeValue::Number{"-0.5E-3"}, {{"N", "-0.5E-3"}}},
        {AttributeValue::Binary{0x00, 0x01, 0xfe, 0xff}, {{"B", "AAH+/w=="}}},
        {AttributeValue::Binary{}, {{"B", ""}}},
        {true, {{"BOOL", true}}},
        {false, {{"BOOL", false}}},
        {AttributeValue::Null{}, {{"NULL", true}}},
        {AttributeValue::List{}, {{"L", json::array()}}},
        {AttributeValue::List{"a", AttributeValue::Number{"1"}, AttributeValue::List{false}},
         {{"L", {{{"S", "a"}}, {{"N", "1"}}, {{"L", {{{"BOOL", false}}}}}}}}},
        {AttributeValue::Map{}, {{"M", json::object()}}},
        {AttributeValue::Map{{"inner", AttributeValue::Map{{"flag", true}}},
                             {"list", AttributeValue::List{}}},
         {{"M",
           {{"inner", {{"M", {{"flag", {{"BOOL", true}}}}}}}, {"list", {{"L", json::array()}}}}}}},
    };
    // The server answers with the key it was sent, so the values go out and come back.
    server.Route("/", [](const TestSupport::HttpRequest& request) {
        return HttpResponse(200, json{{"Item", json::parse(request.body)["Key"]}}.dump());
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire.dump());
        Outcome<GetItemResponse> outcome = GetItem({{"attribute", c.value}});
        // What was sent is checked before the outcome, so a fault in writing a value is reported
        // even when reading it back fails as well.
        EXPECT_EQ(json::parse(server.Requests().back().body)["Key"]["attribute"], c.wire);
        ASSERT_TRUE(outcome.IsSuccess());
        ASSERT_TRUE(outcome.result->item.has_value());
        EXPECT_EQ(*outcome.result->item, (AttributeValue::Map{{"attribute", c.value}}));
    }
}

TEST_F(DynamoDBClientTest, AnItemThatCannotBeReadIsAFormatError) {
    // Each text is put in place of one attribute's value. An attribute must be an object with
    // exactly one known kind, whose JSON value has the type that kind calls for.
    const char* attributes[] = {
        R"({"SS": ["a", "b"]})",  // a kind the client does not read
        R"({"S": 7})",            // the wrong JSON type for the kind
        R"({"N": 7})",
        R"({"B": "not Base64!"})",
        R"({"BOOL": "true"})",
        R"({"NULL": false})",
        R"({"L": {"S": "a"}})",
        R"({"M": [1]})",
        R"({"S": "a", "N": "1"})",  // two kinds at once
        R"({})",
        R"("bare")",
    };
    for (const char* attribute : attributes) {
        SCOPED_TRACE(attribute);
        // The attribute lands beside a good one, and the added braces close the item and the body:
        // {"Item": {"Topic": {"S": "Sec"}, "Value": {"S": 7}}}. One unreadable attribute has to
        // fail the whole item, even though Topic could be read.
        Answer(std::string(R"({"Item": {"Topic": {"S": "Sec"}, "Value": )") + attribute + "}}");
        Outcome<GetItemResponse> outcome = GetItem({{"Topic", "Sec"}});
        EXPECT_THROW(std::rethrow_exception(outcome.error), Engine::FormatException);
    }
}

TEST_F(DynamoDBClientTest, TheContextFillsTheMappedMembersOfTheRecord) {
    // The item differs from the mapping in both directions: "Other" has no member and is ignored,
    // while IV has no attribute and stays empty.
    Answer(R"({"Item": {"Topic": {"S": "Sec"}, "Key": {"S": "a2V5"}, "Other": {"N": "1"}}})");
    Outcome<std::optional<KeyRecord>> outcome = Load<KeyRecord>("Sec");
    ASSERT_TRUE(outcome.IsSuccess());
    ASSERT_TRUE(outcome.result->has_value());
    const KeyRecord& record = **outcome.result;
    EXPECT_EQ(record.Topic, "Sec");
    EXPECT_EQ(record.Key, "a2V5");
    EXPECT_EQ(record.IV, "") << "a missing attribute leaves its member empty";
    EXPECT_EQ(json::parse(server.Requests().back().body),
              (json{{"TableName", "QuillmereUnauthenticatedData"},
                    {"Key", {{"Topic", {{"S", "Sec"}}}}}}));

    // Key now arrives as binary, and the mapped member is a string. The context must refuse it and
    // not store the encoded text as if it were an "S" value.
    Answer(R"({"Item": {"Topic": {"S": "Sec"}, "Key": {"B": "a2V5"}}})");
    outcome = Load<KeyRecord>("Sec");
    EXPECT_THROW(std::rethrow_exception(outcome.error), Engine::FormatException)
        << "a mapped member whose attribute is not a text";
}

// Runs the same client with credentials obtained from the local cloud's identity pool, so signing
// and table access are exercised against a seeded service and not a canned answer.
class DynamoDBContextLocalCloudTest : public CloudTests::JsonClientTest {
  protected:
    DynamoDBContextLocalCloudTest() {
        // The region is set before anything is built from the configuration, because the
        // credentials and the client are both handed it in the lines that follow.
        config.region = cloud.Settings().region;
        credentials = std::make_shared<CloudSdk::CognitoAWSCredentials>(
            cloud.Settings().identityPoolId, config);
        client = std::make_shared<DynamoDBClient>(credentials, config);
    }

    // Declared ahead of the configuration, whose initializer already asks the cloud for its
    // endpoint.
    TestSupport::LocalCloud cloud;
    CloudSdk::ClientConfig config = LocalConfig(cloud.Endpoint(), 3);
    std::shared_ptr<CloudSdk::CognitoAWSCredentials> credentials;
    std::shared_ptr<DynamoDBClient> client;
};

TEST_F(DynamoDBContextLocalCloudTest, LoadsTheKeyRecordAndNothingForAMissingKey) {
    DynamoDBContext context(client);
    auto load = [&](const std::string& topic) {
        return Await<std::optional<KeyRecord>>(
            [&](OutcomeCallback<std::optional<KeyRecord>> callback) {
                context.LoadAsync<KeyRecord>(topic, std::move(callback));
            });
    };

    Outcome<std::optional<KeyRecord>> sec = load("Sec");
    ASSERT_TRUE(sec.IsSuccess());
    ASSERT_TRUE(sec.result->has_value());
    const KeyRecord& record = **sec.result;
    // The key is known only after it was loaded, but the log is searched at the end of the test,
    // so lines written during the load are covered too.
    KeepOutOfLog("AES key", record.Key);
    EXPECT_EQ(record.Topic, "Sec");
    // Both values are stored as Base64. Decoded, the IV must fill one 16-byte AES block and the
    // key must have the 32 bytes of AES-256.
    EXPECT_EQ(Engine::Base64::Decode(record.IV).size(), 16u);
    EXPECT_EQ(Engine::Base64::Decode(record.Key).size(), 32u);

    Outcome<std::optional<KeyRecord>> missing = load("NoSuchTopic");
    ASSERT_TRUE(missing.IsSuccess());
    EXPECT_FALSE(missing.result->has_value());

    // The credentials the records were read with.
    CloudSdk::Credentials used =
        dispatcher.RunOffMainThread([&] { return credentials->GetCredentials(); });
    // These credentials are issued while the test runs, so unlike the fixed ones above they cannot
    // be registered in the fixture's constructor.
    KeepOutOfLog("secret key", used.secretAccessKey);
    KeepOutOfLog("session token", used.sessionToken);
}

TEST_F(DynamoDBContextLocalCloudTest, AMissingTableIsTheServicesRefusal) {
    Outcome<GetItemResponse> outcome =
        Await<GetItemResponse>([&](OutcomeCallback<GetItemResponse> callback) {
            client->GetItemAsync("NoSuchTable", {{"Topic", "Sec"}}, std::move(callback));
        });
    std::optional<CloudSdk::ServiceError> refusal = CloudTests::RefusalOf(outcome.error);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->ErrorCode(), "ResourceNotFoundException");
    EXPECT_EQ(refusal->StatusCode(), 400);
    // The configuration allows three retries, but asking again cannot make a table appear, so the
    // error must not be marked as worth another try.
    EXPECT_FALSE(refusal->Retryable());
}

}  // namespace
