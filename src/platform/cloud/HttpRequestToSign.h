#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace CloudSdk {

struct NameValue {
    std::string name;
    std::string value;
};

// What the signer reads of an HTTP request. Path and query are raw, as the caller means them
// (an object key with its spaces and '+'); the signer encodes them and hands back the encoded
// form that must go on the wire, so what is sent is exactly what was signed.
struct HttpRequestToSign {
    std::string method = "GET";
    // Begins with '/'; segments are separated by '/'.
    std::string path = "/";
    // In any order; a name may repeat and a value may be empty.
    std::vector<NameValue> query;
    // Must include Host. A repeated name is signed as one header with the values in this order.
    std::vector<NameValue> headers;
    // Read only while signing; the caller keeps the bytes alive.
    std::span<const uint8_t> body;
    // Empty: the SHA-256 of body, or UNSIGNED-PAYLOAD in an S3 presigned URL. Otherwise body is
    // not read: its lower-case hex SHA-256 computed ahead (a large upload hashed once as it is
    // read), or SigV4Signer::kUnsignedPayload.
    std::string payloadHash;
};

}  // namespace CloudSdk
