// The signer against botocore's over requests the published suite does not have: S3 keys and
// queries with reserved and non-ASCII characters, temporary keys, the payload choices of S3, the
// JSON services' POSTs, another service's normalised path and S3 presigned URLs. botocore runs in
// a child process (python3 botocore_sign.py) and only computes; nothing goes on the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SigningTestSupport.h"
#include "platform/cloud/SigV4Signer.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using CloudSdk::Credentials;
using CloudSdk::HttpRequestToSign;
using CloudSdk::NameValue;
using CloudSdk::SigningResult;
using CloudSdk::SigV4Signer;
using nlohmann::json;

// Hashed gives the signer the body, Precomputed gives it only the hash, and Unsigned gives it the
// body together with the unsigned-payload marker. The Python side knows just two kinds, since a
// precomputed hash must lead to the same signature as a hashed body.
enum class Payload { Hashed, Precomputed, Unsigned };

// Fields left out of a row keep their defaults.
struct BotocoreCase {
    // Sent to the Python side and expected back in the result, which proves that both lists are
    // still in step; it also labels failures.
    std::string name{};
    std::string service{};
    std::string region{};
    std::string method{};
    // Plain and not yet percent-encoded; each signer does its own encoding, and that encoding is a
    // large part of what is compared.
    std::string path{};
    std::vector<NameValue> query{};
    // A list of pairs rather than a map, so that repeated names, their order and their letter case
    // reach both signers unchanged.
    std::vector<NameValue> headers{};
    std::string body{};
    Payload payload = Payload::Hashed;
    // SHA-256 of body, for Payload::Precomputed: the signer is then given no body at all.
    std::string bodyHash{};
    bool temporaryKeys = false;
    // A positive value asks for a presigned URL valid for that many seconds: 900 is 15 minutes,
    // and 604800 is 7 * 86400, the seven days that are the longest SigV4 allows.
    int presignSeconds = 0;  // 0: signed in the Authorization header
};

const Credentials kKeys{"AKIAQUILLMERETEST", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", ""};
// The session token holds '+', '/' and '=', which have to be percent-encoded when a presigned URL
// carries the token in its query.
const Credentials kTemporaryKeys{
    "ASIAQUILLMERETEST", "Xq2+7/abcDEF0123ghiJKL4567mnoPQR89stUVwx",
    "IQoJb3JpZ2luX2VjEHoaCXVzLWVhc3QtMSJHMEUCIQD/long+token/with=padding=="};
// The last second of a leap day. The date enters the credential scope as well as the timestamp, so
// a slip of one second or a shift of time zone would change both.
const auto kTime = SigningTestSupport::UtcTime(2024, 2, 29, 23, 59, 59);
// Must name the same instant as the constant above, in the basic ISO form. If only one of the two
// is changed, no signature in the table can match.
constexpr const char* kTimeForBotocore = "20240229T235959Z";  // kTime

// To add a case, add a row: the test loop and the JSON both follow the table's length. Designated
// initialisers have to keep the order in which the struct declares its fields, and each row needs
// a Host header of its own, because none is filled in later.
std::vector<BotocoreCase> Table() {
    const std::string s3Host = "s3.us-east-1.amazonaws.com";
    using namespace std::string_literals;
    // The s suffix keeps the whole literal, 15 bytes. Without it the string would be built from a
    // C string and end at the \x00, leaving the 6 bytes of "bundle". The bytes \xfe and \xff are
    // never valid UTF-8, which makes this body a test of raw bytes.
    const std::string binaryBody = "bundle\x00\x01\xfe\xff tail"s;
    // The S3 rows and the execute-api row pin opposite path rules. S3 keeps "/a/./b/../c//d" as it
    // is and encodes once, because a key may hold such segments. Other services resolve the
    // segments first and encode twice: "/x/../y//z" becomes "/y/z", and the space in "a b" becomes
    // %20 and then %2520. The rows with repeated names check the sorting by name and then by value
    // in the query, and the joining of repeated headers into one.
    return {
        {.name = "S3 GetObject, key with spaces and '@', unsigned payload",
         .service = "s3",
         .region = "us-east-1",
         .method = "GET",
         .path = "/quillmere-models/Models/user@example.com/My Model  v2.unity3d",
         .headers = {{"Host", s3Host}},
         .payload = Payload::Unsigned},
        {.name = "S3 GetObject, UTF-8 key",
         .service = "s3",
         .region = "us-east-1",
         .method = "GET",
         .path =
             "/quillmere-models/Mod\xC3\xA8les/\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB "
             "1.glb",
         .headers = {{"Host", s3Host}}},
        {.name = "S3 GetObject, reserved characters in the key, temporary keys",
         .service = "s3",
         .region = "us-east-1",
         .method = "GET",
         .path = "/quillmere-models/a+b=c~d%e&f?g#h:i@j!k*l'm(n)o,p;q$r[s]t",
         .headers = {{"Host", s3Host}},
         .temporaryKeys = true},
        {.name = "S3 GetObject keeps dot segments and doubled slashes",
         .service = "s3",
         .region = "us-east-1",
         .method = "GET",
         .path = "/quillmere-models/a/./b/../c//d",
         .headers = {{"Host", s3Host}},
         .payload = Payload::Unsigned},
        {.name = "S3 ListObjectsV2, reserved characters and an empty value in the query",
         .service = "s3",
         .region = "eu-central-1",
         .method = "GET",
         .path = "/quillmere-models",
         .query = {{"list-type", "2"},
                   {"prefix", "Models/a b+c/"},
                   {"delimiter", "/"},
                   {"continuation-token", "1/2+3=4%5&6"},
                   {"start-after", ""},
                   {"encoding-type", "url"}},
         .headers = {{"Host", "s3.eu-central-1.amazonaws.com"}},
         .temporaryKeys = true},
        {.name = "S3, repeated query names with empty values",
         .service = "s3",
         .region = "us-east-1",
         .method = "GET",
         .path = "/quillmere-models",
         .query =
             {{"tag", "b"}, {"tag", "a"}, {"empty", ""}, {"tag", ""}, {"\xC3\xA9t\xC3\xA9", "x y"}},
         .headers = {{"Host", s3Host}}},
        {.name = "S3 PutObject, hashed binary body, folded and repeated headers",
         .service = "s3",
         .region = "us-east-1",
         .method = "PUT",
         .path = "/quillmere-models/Models/new model.unity3d",
         .headers = {{"Host", s3Host},
                     {"Content-Type", "application/octet-stream"},
                     {"Content-Length", std::to_string(binaryBody.size())},
                     {"User-Agent", "quillmere/0.1 linux"},
                     {"X-Amz-Meta-Note", "  two   spaces\t\tand tabs  "},
                     {"x-amz-meta-tag", "one"},
                     {"X-Amz-Meta-Tag", "two"},
                     {"X-Amz-Meta-Empty", ""}},
         .body = binaryBody},
        {.name = "S3 PutObject, unsigned payload, temporary keys",
         .service = "s3",
         .region = "us-east-1",
         .method = "PUT",
         .path = "/quillmere-models/Models/upload.unity3d",
         .headers = {{"Host", s3Host},
                     {"Content-MD5", "1B2M2Y8AsgTpgAmY7PhCfg=="},
                     {"Content-Type", "application/octet-stream"}},
         .body = "quillmere bundle v1",
         .payload = Payload::Unsigned,
         .temporaryKeys = true},
        {.name = "S3 PutObject, payload hash computed ahead",
         .service = "s3",
         .region = "us-east-1",
         .method = "PUT",
         .path = "/quillmere-models/Models/hashed.unity3d",
         .headers = {{"Host", s3Host}},
         .body = "quillmere bundle v1",
         .payload = Payload::Precomputed,
         .bodyHash = "96c4badf5eed418f244805b407364214ac0c7fcc9585fc276b5bad0b09c8aa08"},
        {.name = "DynamoDB GetItem, temporary keys",
         .service = "dynamodb",
         .region = "eu-central-1",
         .method = "POST",
         .path = "/",
         .headers = {{"Host", "dynamodb.eu-central-1.amazonaws.com"},
                     {"Content-Type", "application/x-amz-json-1.0"},
                     {"X-Amz-Target", "DynamoDB_20120810.GetItem"}},
         .body = R"({"TableName":"QuillmereUnauthenticatedData","Key":{"Id":{"S":"Sec"}}})",
         .temporaryKeys = true},
        {.name = "Cognito user pool InitiateAuth, long-term keys",
         .service = "cognito-idp",
         .region = "ap-southeast-2",
         .method = "POST",
         .path = "/",
         .headers = {{"Host", "cognito-idp.ap-southeast-2.amazonaws.com"},
                     {"Content-Type", "application/x-amz-json-1.1"},
                     {"X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth"}},
         .body = "{\"AuthFlow\":\"USER_PASSWORD_AUTH\",\"AuthParameters\":{\"USERNAME\":"
                 "\"j\xC3\xBCrgen@example.com\"}}"},
        {.name = "Cognito identity GetCredentialsForIdentity, temporary keys",
         .service = "cognito-identity",
         .region = "us-east-1",
         .method = "POST",
         .path = "/",
         .headers = {{"Host", "cognito-identity.us-east-1.amazonaws.com"},
                     {"Content-Type", "application/x-amz-json-1.1"},
                     {"X-Amz-Target", "AWSCognitoIdentityService.GetCredentialsForIdentity"}},
         .body = R"({"IdentityId":"us-east-1:0f0e0d0c-0b0a-0908-0706-050403020100"})",
         .temporaryKeys = true},
        {.name = "another service normalises the path and encodes it twice",
         .service = "execute-api",
         .region = "us-east-1",
         .method = "GET",
         .path = "/prod/items/a b/100%/\xC3\xBC/./x/../y//z",
         .query = {{"q", "a b"}, {"q", ""}},
         .headers = {{"Host", "abc123.execute-api.us-east-1.amazonaws.com"}}},
        {.name = "S3 presigned GetObject, temporary keys",
         .service = "s3",
         .region = "us-east-1",
         .method = "GET",
         .path = "/quillmere-models/Models/a b+c.unity3d",
         .headers = {{"Host", s3Host}},
         .temporaryKeys = true,
         .presignSeconds = 900},
        {.name = "S3 presigned GetObject for seven days, with query parameters",
         .service = "s3",
         .region = "eu-central-1",
         .method = "GET",
         .path = "/quillmere-models/Models/\xC3\xA9t\xC3\xA9.unity3d",
         .query = {{"versionId", "3/4+5"}, {"response-content-type", "application/octet-stream"}},
         .headers = {{"Host", "s3.eu-central-1.amazonaws.com"}},
         .presignSeconds = 604800},
    };
}

// The body travels as hex because a JSON string must be valid UTF-8, and nlohmann's dump throws on
// bytes such as \xff.
std::string HexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Reading each byte as unsigned char matters: as a signed char, \xff would be -1 and the shift
    // would give a negative index. For 0xfe the two lookups are 15 and 14, which append "fe".
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

// Writes [["tag","b"],["tag","a"]] rather than an object, since an object would keep one value for
// a repeated name and lose the order.
json Pairs(const std::vector<NameValue>& pairs) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    json array = json::array();
    for (const NameValue& pair : pairs)
        array.push_back({pair.name, pair.value});
    return array;
}

json TableJson(const std::vector<BotocoreCase>& table) {
    json cases = json::array();
    for (const BotocoreCase& c : table) {
        // The same choice of keys as in SignWithOurs; the two have to agree, or the signatures
        // differ for a reason that has nothing to do with signing.
        const Credentials& keys = c.temporaryKeys ? kTemporaryKeys : kKeys;
        // nlohmann turns a braced list into an object when each element is a pair that starts with
        // a string, as here. Precomputed is written as "hashed" and the body is still sent, so the
        // row's bodyHash is checked too: a wrong constant would give another canonical request
        // than botocore's.
        cases.push_back({{"name", c.name},
                         {"service", c.service},
                         {"region", c.region},
                         {"method", c.method},
                         {"path", c.path},
                         {"query", Pairs(c.query)},
                         {"headers", Pairs(c.headers)},
                         {"bodyHex", HexOf(c.body)},
                         {"payload", c.payload == Payload::Unsigned ? "unsigned" : "hashed"},
                         {"accessKeyId", keys.accessKeyId},
                         {"secretAccessKey", keys.secretAccessKey},
                         {"sessionToken", keys.sessionToken},
                         {"time", kTimeForBotocore},
                         {"presignSeconds", c.presignSeconds}});
    }
    return {{"cases", cases}};
}

// Turns a row into a request for our signer, with the same inputs that TableJson writes out for
// botocore.
SigningResult SignWithOurs(const BotocoreCase& c) {
    HttpRequestToSign request;
    request.method = c.method;
    request.path = c.path;
    request.query = c.query;
    request.headers = c.headers;
    // With only the hash set, the signer cannot fall back on hashing the body. In the other two
    // cases it gets the body as bytes, by pointer and length, so an embedded zero does not cut it
    // short.
    if (c.payload == Payload::Precomputed)
        request.payloadHash = c.bodyHash;
    else
        request.body = {reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size()};
    // Set on top of the body, not instead of it. The unsigned PutObject row therefore also checks
    // that a given payload hash wins over a body that is present.
    if (c.payload == Payload::Unsigned)
        request.payloadHash = std::string(SigV4Signer::kUnsignedPayload);
    const Credentials& keys = c.temporaryKeys ? kTemporaryKeys : kKeys;
    // Region and service belong to the signer and not to the request, so each row needs a signer
    // of its own.
    const SigV4Signer signer(c.region, c.service);
    // Both calls take the fixed time, never the clock, which is what makes the result repeatable
    // and comparable.
    return c.presignSeconds > 0
               ? signer.Presign(request, keys, kTime, std::chrono::seconds(c.presignSeconds))
               : signer.Sign(request, keys, kTime);
}

// "/p?b=2&a=1" as the path and its sorted parameters, so that two URLs compare whatever order
// their parameters come in.
std::pair<std::string, std::vector<std::string>> UrlParts(const std::string& pathAndQuery) {
    // For "/p?b=2&a=1" the question mark is at 2 and the length is 10. The first round takes 3 to
    // 6, "b=2", and the second 7 to 10, "a=1"; start is then 11 and the loop ends.
    const size_t question = pathAndQuery.find('?');
    std::vector<std::string> parameters;
    if (question != std::string::npos) {
        // The comparison is <= so that an empty last parameter is kept: "/p?" gives one empty
        // string, and so does not compare equal to "/p".
        for (size_t start = question + 1; start <= pathAndQuery.size();) {
            size_t end = pathAndQuery.find('&', start);
            if (end == std::string::npos)
                end = pathAndQuery.size();
            parameters.push_back(pathAndQuery.substr(start, end - start));
            start = end + 1;
        }
    }
    // Sorting drops the order but not the repeats, so a parameter given twice on one side and once
    // on the other still shows up.
    std::sort(parameters.begin(), parameters.end());
    // With no question mark, question is npos and substr returns the whole string as the path.
    return {pathAndQuery.substr(0, question), parameters};
}

// Signs the whole table in a single Python run and then compares row by row, which saves starting
// an interpreter for each case. It needs python3 with botocore on the machine.
TEST(SigV4BotocoreTest, SignsEveryRequestOfTheTableAsBotocoreDoes) {
    const std::vector<BotocoreCase> table = Table();
    // Has to live until the child process has read the table, so it is declared before the run and
    // in the same scope.
    const TestSupport::TempFolder folder;
    const auto tablePath = folder / "requests.json";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the child process opens it.
    std::ofstream(tablePath) << TableJson(table).dump();

    const std::string output = TestSupport::RunProgram(
        {"python3", std::string(QUILLMERE_CLOUD_TEST_DIR) + "/botocore_sign.py",
         tablePath.string()});
    // Output that is not JSON, or has no "results", throws here and fails the test before a row is
    // compared.
    const json results = json::parse(output).at("results");
    // The loop reads results by the table's index, so a shorter list must stop the test here.
    ASSERT_EQ(results.size(), table.size());

    size_t compared = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const BotocoreCase& c = table[i];
        const json& theirs = results[i];
        SCOPED_TRACE(c.name);
        // Rows are paired by position alone. If the names differ, all later comparisons would be
        // between different requests, so the test stops instead of reporting a run of false
        // mismatches.
        ASSERT_EQ(theirs.at("name").get<std::string>(), c.name);
        const SigningResult ours = SignWithOurs(c);

        // Compared before the signature because it is readable text: a mismatch shows the path,
        // query or header line that differs, while a signature, being a hash, shows only that
        // something does.
        EXPECT_EQ(ours.canonicalRequest, theirs.at("canonicalRequest").get<std::string>());
        if (c.presignSeconds > 0) {
            // The signature is itself one of the URL's parameters, so equal parts mean equal
            // signatures as well.
            EXPECT_EQ(UrlParts(ours.pathAndQuery),
                      UrlParts(theirs.at("pathAndQuery").get<std::string>()));
            // A presigned URL has to work for a client that adds nothing to it, so date, token and
            // signature all belong in the query and no header may be left over.
            EXPECT_TRUE(ours.headersToAdd.empty());
        } else {
            // Compared as a whole string, which covers the credential scope, the list of signed
            // headers and the signature together.
            EXPECT_EQ(SigningTestSupport::HeaderValue(ours.headersToAdd, "Authorization"),
                      theirs.at("authorization").get<std::string>());
            // The other headers both add: X-Amz-Date, the token and S3's payload hash.
            using Headers = std::map<std::string, std::string>;
            Headers added;
            // Names are lower-cased because HTTP header names ignore case and the two sides may
            // spell them differently. The maps are compared whole, so a header that only one side
            // adds fails the row just as a wrong value does.
            for (const NameValue& header : ours.headersToAdd) {
                if (header.name != "Authorization")
                    added[SigningTestSupport::Lower(header.name)] = header.value;
            }
            EXPECT_EQ(added, theirs.at("addedHeaders").get<Headers>());
        }
        ++compared;
    }
    EXPECT_EQ(compared, table.size());
}

}  // namespace
