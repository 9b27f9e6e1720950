// The rules of the canonical request that the published suite leaves out or touches once: the
// encoding of reserved and non-ASCII characters, S3 against the other services, repeated and
// empty query values, header folding, the headers the signer adds, and what it refuses.
#include "platform/cloud/SigV4Signer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SigningTestSupport.h"
#include "platform/engine/Errors.h"

namespace SigV4SignerTests {
namespace {

using CloudSdk::Credentials;
using CloudSdk::HttpRequestToSign;
using CloudSdk::NameValue;
using CloudSdk::SigningResult;
using CloudSdk::SigV4Signer;
using SigningTestSupport::HeaderValue;
using SigningTestSupport::Line;
using SigningTestSupport::LineFromEnd;
using SigningTestSupport::UtcTime;

// The empty session token marks long-term keys. With these keys the signer is expected to add no
// X-Amz-Security-Token header, as the "long-term keys" case checks.
const Credentials kKeys{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", ""};
// The token holds '/', '+' and '=' on purpose. It must travel unchanged in a header but
// percent-encoded in a presigned URL, so both forms can be told apart.
const Credentials kTemporaryKeys{"ASIAEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                                 "IQoJb3JpZ2luX2VjEXAMPLE/token+with=base64"};
// The month, hour and second need zero padding: this instant has to come out as 20240517T093000Z,
// with 20240517 in the credential scope.
const auto kTime = UtcTime(2024, 5, 17, 9, 30, 0);

// Builds the smallest request the signer accepts. Host is required, and the method and body keep
// their defaults, which give "GET" and the hash of an empty body in the header folding test. Tests
// then change just the part they are about.
HttpRequestToSign RequestTo(std::string path, std::vector<NameValue> query = {}) {
    HttpRequestToSign request;
    request.path = std::move(path);
    request.query = std::move(query);
    request.headers = {{"Host", "example.amazonaws.com"}};
    return request;
}

// The inputs are raw, unencoded text. The expectations keep the signed path apart from the sent
// one, because they differ for services other than S3.
struct EncodingCase {
    const char* what;
    const char* service;
    std::string path;
    std::vector<NameValue> query;
    // The path as it is signed, after any normalisation and second encoding.
    const char* canonicalPath;
    const char* canonicalQuery;
    // The target to send: encoded once, with dot segments and double slashes kept. It has no '?'
    // when the query is empty.
    const char* pathAndQuery;
};

TEST(SigV4SignerTest, EncodesPathAndQueryOnceForS3AndPathTwiceElsewhere) {
    // For dynamodb, "/a b/./c/../d//%41/" is sent as "/a%20b/./c/../d//%2541/". The signed path
    // drops ".", "c/.." and the doubled slash, then encodes the rest again, so "%20" becomes
    // "%2520" and "%2541" becomes "%252541". An incoming "%41" is plain data and is never read as
    // "A". In the query case, the encoded name "%C3%A9" sorts first because '%' precedes the
    // letters, although its raw bytes would sort after "~".
    const std::vector<EncodingCase> cases = {
        {"S3 key with reserved characters",
         "s3",
         "/bucket/my key+v=1~x%.glb",
         {},
         "/bucket/my%20key%2Bv%3D1~x%25.glb",
         "",
         "/bucket/my%20key%2Bv%3D1~x%25.glb"},
        {"S3 key in UTF-8",
         "s3",
         "/bucket/Mod\xC3\xA8le/\xE1\x88\xB4.glb",
         {},
         "/bucket/Mod%C3%A8le/%E1%88%B4.glb",
         "",
         "/bucket/Mod%C3%A8le/%E1%88%B4.glb"},
        {"S3 keeps dot segments and empty segments",
         "s3",
         "/bucket/a/./b/../c//d/",
         {},
         "/bucket/a/./b/../c//d/",
         "",
         "/bucket/a/./b/../c//d/"},
        {"other services normalise, then encode the sent path again",
         "dynamodb",
         "/a b/./c/../d//%41/",
         {},
         "/a%2520b/d/%252541/",
         "",
         "/a%20b/./c/../d//%2541/"},
        {"a trailing dot segment leaves the folder",
         "execute-api",
         "/stage/items/x/..",
         {},
         "/stage/items/",
         "",
         "/stage/items/x/.."},
        {"query sorted by encoded name, then value",
         "s3",
         "/bucket",
         {{"tag", "b"},
          {"prefix", "Models/a b+c"},
          {"empty", ""},
          {"tag", "a"},
          {"\xC3\xA9", "&="},
          {"~u.n-r_", "*'()!"}},
         "/bucket",
         "%C3%A9=%26%3D&empty=&prefix=Models%2Fa%20b%2Bc&tag=a&tag=b&~u.n-r_=%2A%27%28%29%21",
         "/bucket?%C3%A9=%26%3D&empty=&prefix=Models%2Fa%20b%2Bc"
         "&tag=a&tag=b&~u.n-r_=%2A%27%28%29%21"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SigningResult result =
            SigV4Signer("us-east-1", c.service).Sign(RequestTo(c.path, c.query), kKeys, kTime);
        EXPECT_EQ(Line(result.canonicalRequest, 1), c.canonicalPath);
        EXPECT_EQ(Line(result.canonicalRequest, 2), c.canonicalQuery);
        EXPECT_EQ(result.pathAndQuery, c.pathAndQuery);
    }
}

TEST(SigV4SignerTest, FoldsHeaderValuesAndJoinsRepeatedNames) {
    HttpRequestToSign request = RequestTo("/");
    // "  a   b\t\tc  " is trimmed and each inner run of blanks becomes one space, giving "a b c".
    // The second x-meta, matched without regard to case, is joined after a comma with no space, in
    // the order given. User-Agent is left out of the signature, while headers that are empty or
    // fold to nothing stay in it.
    request.headers = {{"X-Meta", "  a   b\t\tc  "},
                       {"Host", "example.amazonaws.com"},
                       {"x-meta", "second"},
                       {"Content-Type", "text/plain"},
                       {"User-Agent", "quillmere/1"},
                       {"X-Empty", ""},
                       {"X-Blank", " \t "}};
    const SigningResult result = SigV4Signer("us-east-1", "dynamodb").Sign(request, kKeys, kTime);
    // The whole text is compared because every newline counts: the empty third line is the query,
    // and a blank line must separate the headers from the list of signed names. The last line is
    // the SHA-256 of an empty body.
    EXPECT_EQ(result.canonicalRequest,
              "GET\n/\n\n"
              "content-type:text/plain\n"
              "host:example.amazonaws.com\n"
              "x-amz-date:20240517T093000Z\n"
              "x-blank:\n"
              "x-empty:\n"
              "x-meta:a b c,second\n"
              "\n"
              "content-type;host;x-amz-date;x-blank;x-empty;x-meta\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SigV4SignerTest, AddsTheTokenAndThePayloadHashAsTheServiceWants) {
    struct Case {
        const char* what;
        const char* service;
        Credentials credentials;
        // Empty makes the signer hash the body; any other value is expected in the canonical
        // request as given.
        std::string payloadHash;
        // The names in the order and spelling the signer adds them, which is not the sorted
        // lower-case order of signedNames. Authorization comes last and is not itself signed.
        std::vector<std::string> addedNames;
        std::string signedNames;
        std::string payloadLine;
    };
    // SHA-256 of "{}".
    const std::string bodyHash = "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a";
    const std::vector<Case> cases = {
        {"JSON service, long-term keys",
         "dynamodb",
         kKeys,
         "",
         {"X-Amz-Date", "Authorization"},
         "host;x-amz-date",
         bodyHash},
        {"JSON service, temporary keys",
         "cognito-idp",
         kTemporaryKeys,
         "",
         {"X-Amz-Date", "X-Amz-Security-Token", "Authorization"},
         "host;x-amz-date;x-amz-security-token",
         bodyHash},
        {"S3, hashed body",
         "s3",
         kKeys,
         "",
         {"X-Amz-Date", "x-amz-content-sha256", "Authorization"},
         "host;x-amz-content-sha256;x-amz-date",
         bodyHash},
        {"S3, unsigned payload, temporary keys",
         "s3",
         kTemporaryKeys,
         std::string(SigV4Signer::kUnsignedPayload),
         {"X-Amz-Date", "X-Amz-Security-Token", "x-amz-content-sha256", "Authorization"},
         "host;x-amz-content-sha256;x-amz-date;x-amz-security-token",
         "UNSIGNED-PAYLOAD"},
    };
    // Declared outside the loop so that its bytes outlive each request, whose body is built from a
    // pointer and a length.
    const std::string body = "{}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequestToSign request = RequestTo("/");
        request.method = "POST";
        request.body = {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
        request.payloadHash = c.payloadHash;
        const SigningResult result =
            SigV4Signer("eu-west-1", c.service).Sign(request, c.credentials, kTime);

        std::vector<std::string> names;
        for (const NameValue& header : result.headersToAdd)
            names.push_back(header.name);
        // Comparing the whole list also fails on an extra header, such as a payload hash sent to a
        // service other than S3 or a token sent with long-term keys.
        EXPECT_EQ(names, c.addedNames);
        EXPECT_EQ(LineFromEnd(result.canonicalRequest, 1), c.signedNames);
        EXPECT_EQ(LineFromEnd(result.canonicalRequest, 0), c.payloadLine);
        if (!c.credentials.sessionToken.empty()) {
            EXPECT_EQ(HeaderValue(result.headersToAdd, "X-Amz-Security-Token"),
                      c.credentials.sessionToken);
            // The newlines on both sides pin the complete line, so an encoded or shortened token
            // would not match.
            EXPECT_NE(result.canonicalRequest.find(
                          "\nx-amz-security-token:" + c.credentials.sessionToken + "\n"),
                      std::string::npos);
        }
        // The hash header must repeat the last line of the canonical request, whether that is a
        // digest or UNSIGNED-PAYLOAD.
        if (c.signedNames.find("x-amz-content-sha256") != std::string::npos) {
            EXPECT_EQ(HeaderValue(result.headersToAdd, "x-amz-content-sha256"), c.payloadLine);
        }
        // The signature is taken from the result, so this checks the layout and the scope of the
        // header, not the signature's value.
        EXPECT_EQ(HeaderValue(result.headersToAdd, "Authorization"),
                  "AWS4-HMAC-SHA256 Credential=" + c.credentials.accessKeyId +
                      "/20240517/eu-west-1/" + c.service + "/aws4_request, SignedHeaders=" +
                      c.signedNames + ", Signature=" + result.signature);
    }
}

TEST(SigV4SignerTest, SignsAtTheUtcSecondOfTheTimeGiven) {
    struct Case {
        std::chrono::system_clock::time_point time;
        const char* amzDate;
    };
    // Fractions of a second are cut off, not rounded. Rounding 23:59:59.999 on 29 February up
    // would move both the timestamp and the scope to 1 March.
    const std::vector<Case> cases = {
        {UtcTime(2024, 2, 29, 23, 59, 59) + std::chrono::milliseconds(999), "20240229T235959Z"},
        {UtcTime(2000, 1, 1, 0, 0, 0), "20000101T000000Z"},
        {UtcTime(1999, 12, 31, 23, 59, 59) + std::chrono::microseconds(1), "19991231T235959Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amzDate);
        const SigningResult result =
            SigV4Signer("us-east-1", "s3").Sign(RequestTo("/bucket"), kKeys, c.time);
        EXPECT_EQ(HeaderValue(result.headersToAdd, "X-Amz-Date"), c.amzDate);
        EXPECT_EQ(Line(result.stringToSign, 1), c.amzDate);
        // The scope takes its date from the first eight characters of the timestamp, so
        // "20240229T235959Z" needs "20240229". The two must name the same UTC day.
        EXPECT_EQ(Line(result.stringToSign, 2),
                  std::string(c.amzDate).substr(0, 8) + "/us-east-1/s3/aws4_request");
    }
}

TEST(SigV4SignerTest, PresignedUrlCarriesTheSignatureAndHonoursTheExpiryLimits) {
    const SigV4Signer signer("us-east-1", "s3");
    // No payload hash given: S3 presigns without the payload.
    const HttpRequestToSign request = RequestTo("/bucket/Models/a b.unity3d");

    // The longest expiry, 604800 seconds or seven days, is itself allowed.
    const SigningResult result =
        signer.Presign(request, kTemporaryKeys, kTime, SigV4Signer::kMaxPresignExpiry);
    // Everything the signature needs is in the URL, so the caller has no header to add.
    EXPECT_TRUE(result.headersToAdd.empty());
    // The parameters are in sorted order except for X-Amz-Signature, which is appended last
    // because a signature cannot cover itself.
    EXPECT_EQ(result.pathAndQuery,
              "/bucket/Models/a%20b.unity3d?X-Amz-Algorithm=AWS4-HMAC-SHA256"
              "&X-Amz-Credential=ASIAEXAMPLE%2F20240517%2Fus-east-1%2Fs3%2Faws4_request"
              "&X-Amz-Date=20240517T093000Z&X-Amz-Expires=604800"
              "&X-Amz-Security-Token=IQoJb3JpZ2luX2VjEXAMPLE%2Ftoken%2Bwith%3Dbase64"
              "&X-Amz-SignedHeaders=host&X-Amz-Signature=" +
                  result.signature);
    // Sign with the same empty payload hash would hash the body instead.
    EXPECT_EQ(LineFromEnd(result.canonicalRequest, 0), "UNSIGNED-PAYLOAD");

    EXPECT_NO_THROW(signer.Presign(request, kKeys, kTime, std::chrono::seconds(1)));
    // Just outside both limits: zero and negative values, and 604801 seconds.
    for (const std::chrono::seconds expiry :
         {std::chrono::seconds(0), std::chrono::seconds(-5),
          SigV4Signer::kMaxPresignExpiry + std::chrono::seconds(1)}) {
        EXPECT_THROW(signer.Presign(request, kKeys, kTime, expiry),
                     Engine::ArgumentOutOfRangeException)
            << expiry.count();
    }
}

TEST(SigV4SignerTest, RefusesWhatItCannotSignSafelyAndNamesNoSecret) {
    struct Case {
        const char* what;
        // Breaks one thing in a request and credentials that are otherwise valid, so a refusal can
        // be put down to that change.
        std::function<void(HttpRequestToSign&, Credentials&)> spoil;
        bool presign = false;
    };
    const std::vector<Case> cases = {
        {"no Host header", [](HttpRequestToSign& r, Credentials&) { r.headers.clear(); }},
        {"line break in a header value",
         [](HttpRequestToSign& r, Credentials&) {
             // A line break would end the header early and turn one value into two header lines.
             r.headers.push_back({"X-Note", "a\r\nX-Injected: yes"});
         }},
        {"bare line feed in a header value",
         [](HttpRequestToSign& r, Credentials&) {
             r.headers.push_back({"X-Note", "a\nb"});
         }},
        {"space in a header name",
         [](HttpRequestToSign& r, Credentials&) {
             r.headers.push_back({"X Note", "a"});
         }},
        {"empty header name",
         [](HttpRequestToSign& r, Credentials&) {
             r.headers.push_back({"", "a"});
         }},
        {"a stale Authorization header",
         [](HttpRequestToSign& r, Credentials&) {
             // The signer adds its own Authorization, so a leftover one would be sent beside it.
             // The lower-case name here and the upper-case X-AMZ-DATE below show that names are
             // matched without regard to case.
             r.headers.push_back({"authorization", "AWS4-HMAC-SHA256 old"});
         }},
        {"a stale X-Amz-Date header",
         [](HttpRequestToSign& r, Credentials&) {
             r.headers.push_back({"X-AMZ-DATE", "20240101T000000Z"});
         }},
        {"a stale token header",
         [](HttpRequestToSign& r, Credentials&) {
             // The credentials of this test carry a token, so the signer would add this header a
             // second time.
             r.headers.push_back({"X-Amz-Security-Token", "old"});
         }},
        {"a path without its leading '/'",
         [](HttpRequestToSign& r, Credentials&) { r.path = "bucket/key"; }},
        {"a line break in the method",
         [](HttpRequestToSign& r, Credentials&) { r.method = "GET\nX: y"; }},
        {"a line break in the payload hash",
         [](HttpRequestToSign& r, Credentials&) { r.payloadHash = "abc\nx-evil:1"; }},
        {"an empty secret", [](HttpRequestToSign&, Credentials& c) { c.secretAccessKey = ""; }},
        {"an access key id with '/'",
         [](HttpRequestToSign&, Credentials& c) { c.accessKeyId += "/x"; }},
        {"an empty access key id", [](HttpRequestToSign&, Credentials& c) { c.accessKeyId = ""; }},
        {"a line break in the token",
         [](HttpRequestToSign&, Credentials& c) { c.sessionToken += "\r\nX-Injected: yes"; }},
        {"presigning over a signature parameter",
         [](HttpRequestToSign& r, Credentials&) {
             // Presign appends this parameter itself, so the case has to run through Presign, as
             // its flag says.
             r.query.push_back({"X-Amz-Signature", "1"});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequestToSign request = RequestTo("/bucket/key");
        // A fresh copy for each case keeps one change from reaching the next. The temporary keys
        // give all three credential parts a value to look for in the error text.
        Credentials credentials = kTemporaryKeys;
        c.spoil(request, credentials);
        const SigV4Signer signer("us-east-1", "s3");
        try {
            if (c.presign)
                signer.Presign(request, credentials, kTime, std::chrono::seconds(60));
            else
                signer.Sign(request, credentials, kTime);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "signed";
        } catch (const Engine::ArgumentException& error) {
            const std::string text = error.what();
            // Searches for the original secret, not the one in credentials: a case may have
            // emptied that, and an empty string is found in any text.
            EXPECT_EQ(text.find(kTemporaryKeys.secretAccessKey), std::string::npos) << text;
            // The start of the token is enough to catch a message that quotes only part of it, or
            // one that quotes the token with the added line break.
            EXPECT_EQ(text.find("IQoJb3JpZ2luX2Vj"), std::string::npos) << text;
            EXPECT_EQ(text.find("ASIAEXAMPLE"), std::string::npos) << text;
        }
    }
}

TEST(SigV4SignerTest, RefusesRegionsAndServicesThatWouldBreakTheScope) {
    // Region and service follow the same rule, so each value is tried in both places. A '/' would
    // add a field to the scope, and a newline would add a line to the string to sign. The
    // constructor refuses them, before there is any request.
    for (const char* bad : {"", "us east 1", "us-east-1/x", "US-EAST-1", "eu\n"}) {
        EXPECT_THROW(SigV4Signer(bad, "s3"), Engine::ArgumentException) << bad;
        EXPECT_THROW(SigV4Signer("us-east-1", bad), Engine::ArgumentException) << bad;
    }
}

}  // namespace
}  // namespace SigV4SignerTests
