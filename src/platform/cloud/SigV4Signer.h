#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/Credentials.h"
#include "platform/cloud/HttpRequestToSign.h"

namespace CloudSdk {

// How a service rebuilds the request it received before it checks the signature. S3 signs the
// path exactly as sent, wants the payload hash in a header and, having no such header in a
// presigned URL, signs those without a payload; every other service removes "." and ".."
// segments and empty segments, and, because it decodes the path once before it signs, signs an
// encoding of the already encoded path.
struct SigningRules {
    bool normalizePath = true;
    bool encodePathTwice = true;
    bool sendPayloadHash = false;         // as x-amz-content-sha256, signed
    bool presignUnsignedPayload = false;  // when the request gives no payloadHash

    static SigningRules For(std::string_view service);
};

struct SigningResult {
    // The encoded path and query to send, e.g. "/bucket/my%20model.glb?versionId=3". A presigned
    // one grants access by itself: do not log it.
    std::string pathAndQuery;
    // To set on the request, each replacing a header of the same name: X-Amz-Date,
    // X-Amz-Security-Token, x-amz-content-sha256 and Authorization. Empty for a presigned URL,
    // which carries all of it in pathAndQuery.
    std::vector<NameValue> headersToAdd;
    // The texts the signature was computed from, to compare with a service's complaint. They
    // never hold the secret key but may hold the session token: do not log them.
    std::string canonicalRequest;
    std::string stringToSign;
    std::string signature;
};

// AWS Signature Version 4 (AWS4-HMAC-SHA256) for one region and service. It keeps no state
// between calls, so the SDK's worker threads share one signer. The signing time is an argument:
// the request queue corrects its clock for skew, and tests fix it.
//
// A request it cannot sign safely (no Host header, a line break in a header value, a header the
// signer sets itself) is an Engine::ArgumentException whose text never holds a secret or token.
class SigV4Signer {
  public:
    static constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";
    // The longest a presigned URL may stay valid: seven days.
    static constexpr std::chrono::seconds kMaxPresignExpiry{604800};

    // The rules are those of the service.
    SigV4Signer(std::string region, std::string service);
    SigV4Signer(std::string region, std::string service, SigningRules rules);

    const std::string& Region() const { return _region; }
    const std::string& Service() const { return _service; }
    const SigningRules& Rules() const { return _rules; }

    // Signs in the Authorization header.
    SigningResult Sign(const HttpRequestToSign& request, const Credentials& credentials,
                       std::chrono::system_clock::time_point signingTime) const;

    // Signs in the query string: a URL that anyone who holds it may use until it expires, after
    // 1 s to kMaxPresignExpiry, such as an S3 GetObject URL handed to a download tool.
    SigningResult Presign(const HttpRequestToSign& request, const Credentials& credentials,
                          std::chrono::system_clock::time_point signingTime,
                          std::chrono::seconds expiresIn) const;

  private:
    std::string _region;
    std::string _service;
    SigningRules _rules;
};

}  // namespace CloudSdk
