// The published AWS Signature Version 4 test suite, every case in both forms: signed in the
// Authorization header and presigned in the query string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "SigningTestSupport.h"
#include "platform/cloud/SigV4Signer.h"
#include "platform/engine/Hex.h"

namespace {

using CloudSdk::Credentials;
using CloudSdk::HttpRequestToSign;
using CloudSdk::NameValue;
using CloudSdk::SigningResult;
using CloudSdk::SigningRules;
using CloudSdk::SigV4Signer;
using nlohmann::json;

constexpr size_t kSuiteSize = 38;

const json& Suite() {
    static const json suite = [] {
        std::ifstream file(std::string(QUILLMERE_SHARED_DIR) +
                           "/vectors/sigv4/aws_c_auth_v4_suite.json");
        return file ? json::parse(file) : json::object();
    }();
    return suite;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && Engine::HexDigitValue(text[i + 1]) >= 0 &&
            Engine::HexDigitValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(Engine::HexDigitValue(text[i + 1]) * 16 +
                                         Engine::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

using Query = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=" as raw (name, value) pairs, in their order.
Query QueryPairs(std::string_view query) {
    Query pairs;
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        const size_t equals = pair.find('=');
        pairs.emplace_back(
            PercentDecoded(pair.substr(0, equals)),
            equals == std::string_view::npos ? "" : PercentDecoded(pair.substr(equals + 1)));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return pairs;
}

// The raw path and the sorted raw query of "/path?query", so that two request targets compare
// whatever their parameter order and encoding.
std::pair<std::string, Query> Decomposed(std::string_view target) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos)
        return {PercentDecoded(target), {}};
    Query query = QueryPairs(target.substr(question + 1));
    std::sort(query.begin(), query.end());
    return {PercentDecoded(target.substr(0, question)), query};
}

// The request target of the first line of a "signed-request" text.
std::string RequestTarget(const std::string& signedRequest) {
    const std::string firstLine = signedRequest.substr(0, signedRequest.find('\n'));
    const size_t start = firstLine.find(' ') + 1;
    return firstLine.substr(start, firstLine.rfind(' ') - start);
}

std::string HeaderLine(const std::string& signedRequest, const std::string& name) {
    const std::string prefix = "\n" + name + ":";
    const size_t start = signedRequest.find(prefix);
    if (start == std::string::npos)
        return {};
    const size_t valueStart = start + prefix.size();
    return signedRequest.substr(valueStart, signedRequest.find('\n', valueStart) - valueStart);
}

std::chrono::system_clock::time_point TimestampOf(const std::string& iso) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%dZ", &year, &month, &day, &hour, &minute,
                          &second),
              6)
        << iso;
    return SigningTestSupport::UtcTime(year, static_cast<unsigned>(month),
                                       static_cast<unsigned>(day), hour, minute, second);
}

// One case, read into what the signer takes.
struct SuiteCase {
    std::string name;
    HttpRequestToSign request;
    std::string body;
    Credentials credentials;
    SigningRules rules;
    std::string region;
    std::string service;
    std::chrono::system_clock::time_point time;
    std::chrono::seconds expiresIn{0};
    bool tokenSentUnsigned = false;

    explicit SuiteCase(const json& entry) : name(entry.at("name").get<std::string>()) {
        const json& context = entry.at("context");
        const json& parsed = entry.at("parsed");
        // The request lines write some characters as they are (a space, "ሴ") and others
        // percent-encoded; the signer takes the raw path and query and encodes them itself.
        request.method = parsed.at("method").get<std::string>();
        request.path = PercentDecoded(parsed.at("path").get<std::string>());
        for (auto& [parameterName, value] : QueryPairs(parsed.at("query").get<std::string>()))
            request.query.push_back({parameterName, value});
        for (const json& header : parsed.at("headers")) {
            std::string value = header.at("value").get<std::string>();
            // An obsolete line folding reaches the application as one space (RFC 7230, 3.2.4).
            for (const json& continuation : header.at("continuation_lines"))
                value += " " + continuation.get<std::string>();
            // The parser leaves an empty entry for the blank line that ends the headers.
            if (!header.at("name").get<std::string>().empty())
                request.headers.push_back({header.at("name").get<std::string>(), value});
        }
        body = parsed.at("body").get<std::string>();
        request.body = {reinterpret_cast<const uint8_t*>(body.data()), body.size()};

        const json& keys = context.at("credentials");
        credentials.accessKeyId = keys.at("access_key_id").get<std::string>();
        credentials.secretAccessKey = keys.at("secret_access_key").get<std::string>();
        // "omit_session_token": the token travels on the request but is added after signing, so
        // it takes no part in anything compared here and the case signs without it.
        tokenSentUnsigned = context.value("omit_session_token", false);
        if (keys.contains("token") && !tokenSentUnsigned)
            credentials.sessionToken = keys.at("token").get<std::string>();

        // The context chooses path normalisation and the signed payload header. No case encodes
        // its path a second time (get-space-normalized signs "/example%20space/" and get-utf8
        // "/%E1%88%B4"), whether normalised or not.
        rules.normalizePath = context.at("normalize").get<bool>();
        rules.encodePathTwice = false;
        rules.sendPayloadHash = context.at("sign_body").get<bool>();
        region = context.at("region").get<std::string>();
        service = context.at("service").get<std::string>();
        time = TimestampOf(context.at("timestamp").get<std::string>());
        expiresIn = std::chrono::seconds(context.at("expiration_in_seconds").get<int>());
    }

    SuiteCase(const SuiteCase&) = delete;
    SuiteCase& operator=(const SuiteCase&) = delete;

    SigV4Signer Signer() const { return SigV4Signer(region, service, rules); }
};

TEST(SigV4SuiteTest, HeaderSigningMatchesEveryCase) {
    const json& cases = Suite().value("cases", json::array());
    ASSERT_EQ(cases.size(), kSuiteSize) << "the suite is missing or changed";
    size_t compared = 0;
    for (const json& entry : cases) {
        const SuiteCase suiteCase(entry);
        SCOPED_TRACE(suiteCase.name);
        const json& expected = entry.at("header");
        const std::string signedRequest = expected.at("signed-request").get<std::string>();

        const SigningResult result =
            suiteCase.Signer().Sign(suiteCase.request, suiteCase.credentials, suiteCase.time);

        EXPECT_EQ(result.canonicalRequest, expected.at("canonical-request").get<std::string>());
        EXPECT_EQ(result.stringToSign, expected.at("string-to-sign").get<std::string>());
        EXPECT_EQ(result.signature, expected.at("signature").get<std::string>());
        EXPECT_EQ(SigningTestSupport::HeaderValue(result.headersToAdd, "Authorization"),
                  HeaderLine(signedRequest, "Authorization"));
        // Every header the signer adds is on the signed request, with that value.
        for (const NameValue& header : result.headersToAdd)
            EXPECT_EQ(header.value, HeaderLine(signedRequest, header.name)) << header.name;
        EXPECT_EQ(Decomposed(result.pathAndQuery), Decomposed(RequestTarget(signedRequest)))
            << "the path and query to send";
        ++compared;
    }
    EXPECT_EQ(compared, kSuiteSize);
}

TEST(SigV4SuiteTest, QuerySigningMatchesEveryCase) {
    const json& cases = Suite().value("cases", json::array());
    ASSERT_EQ(cases.size(), kSuiteSize) << "the suite is missing or changed";
    size_t compared = 0;
    for (const json& entry : cases) {
        const SuiteCase suiteCase(entry);
        SCOPED_TRACE(suiteCase.name);
        const json& expected = entry.at("query");

        const SigningResult result = suiteCase.Signer().Presign(
            suiteCase.request, suiteCase.credentials, suiteCase.time, suiteCase.expiresIn);

        EXPECT_EQ(result.canonicalRequest, expected.at("canonical-request").get<std::string>());
        EXPECT_EQ(result.stringToSign, expected.at("string-to-sign").get<std::string>());
        EXPECT_EQ(result.signature, expected.at("signature").get<std::string>());
        EXPECT_TRUE(result.headersToAdd.empty());

        // The URL to send holds the same parameters as the suite's, the signature among them.
        auto expectedTarget =
            Decomposed(RequestTarget(expected.at("signed-request").get<std::string>()));
        if (suiteCase.tokenSentUnsigned)
            std::erase_if(expectedTarget.second,
                          [](const auto& pair) { return pair.first == "X-Amz-Security-Token"; });
        EXPECT_EQ(Decomposed(result.pathAndQuery), expectedTarget);
        ++compared;
    }
    EXPECT_EQ(compared, kSuiteSize);
}

}  // namespace
