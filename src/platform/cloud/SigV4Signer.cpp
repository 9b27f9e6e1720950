/*
 * Turns a request and a set of credentials into an AWS Signature Version 4 signature, placed
 * either in headers (Sign) or in the query string (Presign). Both check the credentials, fix one
 * time text and one payload hash, and reduce the headers to their canonical form. They then meet
 * in Finish, which builds the canonical request, hashes it into the string to sign and derives the
 * signing key from the secret. The time text must be the same in the date field, the scope and the
 * key, so it is made once per call and passed down. Unusable input ends in an exception, not in a
 * partial result.
 */
#include "platform/cloud/SigV4Signer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "platform/engine/Errors.h"
#include "platform/engine/Hex.h"

namespace CloudSdk {
namespace {

using Engine::ArgumentException;

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
// The length in bytes of a SHA-256 digest and also of an HMAC-SHA256 result; both helpers below
// treat any other length as a failure.
constexpr size_t kDigestSize = 32;

// Written by the signer itself. One already on the request would be signed next to, or sent
// beside, the fresh one, so it is refused rather than guessed about.
constexpr std::array<std::string_view, 4> kSignerHeaders = {
    "authorization", "x-amz-date", "x-amz-security-token", "x-amz-content-sha256"};

// Sent but not signed: hop-by-hop headers, which a proxy may rewrite or drop (RFC 2616, 13.5.1),
// and headers that HTTP clients, proxies and load balancers set or change on their own.
constexpr std::array<std::string_view, 11> kUnsignedHeaders = {
    "connection", "expect",  "keep-alive", "proxy-authenticate", "proxy-authorization", "te",
    "trailer",    "upgrade", "user-agent", "transfer-encoding",  "x-amzn-trace-id"};

// The query parameters of a presigned URL.
constexpr std::array<std::string_view, 7> kPresignParameters = {
    "x-amz-algorithm",     "x-amz-credential",     "x-amz-date",     "x-amz-expires",
    "x-amz-signedheaders", "x-amz-security-token", "x-amz-signature"};

// The comparison is exact and the lists are in lower case, so a caller must pass a name that has
// been through Lower; otherwise "Host" and "host" would count as different names.
template <size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Changes only ASCII letters and ignores the locale, so the same name gives the same signed bytes
// on every machine.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool IsAlphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// RFC 7230 token: header names and methods.
bool IsToken(std::string_view text) {
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return IsAlphanumeric(static_cast<unsigned char>(c)) ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

// No control character but the tab: a line break would end the header on the wire and add a
// line of the caller's choosing to the canonical request.
bool IsSafeFieldValue(std::string_view value) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // compare below 0x20 and be refused as a control character.
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// Region and service names go into the credential scope, between '/'.
bool IsScopeName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// RFC 3986 percent-encoding of the UTF-8 bytes: every byte but the unreserved characters, with
// upper-case hex digits, so a space is "%20" and never '+'. The '/' between path segments stays.
std::string Encoded(std::string_view text, bool keepSlash) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // Each byte is encoded by itself: "é" is C3 A9 in UTF-8 and becomes "%C3%A9". A '%' is not
        // spared either, so encoding "%20" again gives "%2520", which the double encoding in
        // Finish relies on.
        const auto byte = static_cast<unsigned char>(c);
        if (IsAlphanumeric(byte) || c == '-' || c == '.' || c == '_' || c == '~' ||
            (keepSlash && c == '/')) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0xf];
        }
    }
    return encoded;
}

// Drops empty and "." segments and lets ".." take back the segment before it, as RFC 3986
// (5.2.4) removes dot segments; a path that ends in a folder keeps its trailing '/'.
std::string NormalizedPath(std::string_view path) {
    // Views into the argument, not copies, so the text behind path must stay alive and unchanged
    // until the result is built.
    std::vector<std::string_view> kept;
    bool endsInFolder = false;
    // The bound is <=, not <, so that the empty segment after a final '/' is visited too.
    // "/a/./b/../c/" splits into "", "a", ".", "b", "..", "c" and "", keeps "a" and "c", and comes
    // out as "/a/c/".
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        // Assumed for each segment and withdrawn only by a real name, so a path ending in "." or
        // ".." counts as a folder as well: "/a/b/.." becomes "/a/".
        endsInFolder = true;
        if (segment == "..") {
            // A ".." with nothing left to take back is dropped, so "/../a" becomes "/a" and the
            // path cannot climb above the root.
            if (!kept.empty())
                kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
            endsInFolder = false;
        }
        start = end + 1;
    }
    std::string normalized = "/";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            normalized += '/';
        normalized += kept[i];
    }
    // With nothing kept the result is already "/", and a second slash would make it "//".
    if (endsInFolder && !kept.empty())
        normalized += '/';
    return normalized;
}

// Trimmed, with each inner run of spaces and tabs made one space.
std::string Folded(std::string_view value) {
    std::string folded;
    bool blankPending = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written once another character follows. Blanks
            // at the start are not remembered, as folded is still empty, and blanks at the end are
            // never written: "  a \t b " becomes "a b".
            blankPending = !folded.empty();
            continue;
        }
        if (blankPending)
            folded += ' ';
        blankPending = false;
        folded += c;
    }
    return folded;
}

// "20150830T123600Z": the UTC second the time falls in.
std::string AmzDateTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounds down instead of towards zero, so the time of day below is never negative, even for a
    // time before 1970.
    const auto second = floor<seconds>(time);
    const auto day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss clock{second - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string Hex(std::span<const uint8_t> bytes) {
    return Engine::HexText(bytes);
}

// Gives the same memory as bytes without copying it, so the text must outlive the span.
std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Sha256Hex(std::span<const uint8_t> data) {
    std::array<uint8_t, kDigestSize> digest{};
    unsigned int length = 0;
    // EVP_Digest reports success as exactly 1. Empty data is valid input and has a digest of its
    // own, which is what a request without a body is signed with.
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw Engine::CryptographicException("SHA-256 failed.");
    return Hex(digest);
}

// Key material taken from the secret. It is wiped when it goes, so that no freed memory of this
// process holds a key that signs for the account.
class Key {
  public:
    // The buffer gets its final size at once and is never grown, since a reallocation would leave
    // an unwiped copy of the key behind.
    explicit Key(size_t size) : _bytes(size) {}
    // A plain memset just before the memory is freed could be optimised away; OPENSSL_cleanse is
    // not.
    ~Key() { OPENSSL_cleanse(_bytes.data(), _bytes.size()); }
    // Moving hands over the buffer and leaves the source empty, so the bytes are wiped once, by
    // the last owner. Copies are forbidden to keep the key material in one place.
    Key(Key&&) = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    std::span<uint8_t> Bytes() { return _bytes; }
    std::span<const uint8_t> Bytes() const { return _bytes; }

  private:
    std::vector<uint8_t> _bytes;
};

// The result is a Key as well, because each step of the derivation in Finish feeds its output in
// as the next key; the intermediate keys are thereby wiped like the secret.
Key HmacSha256(const Key& key, std::string_view data) {
    Key mac(kDigestSize);
    size_t length = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.Bytes().data(),
                  key.Bytes().size(), BytesOf(data).data(), data.size(), mac.Bytes().data(),
                  mac.Bytes().size(), &length) == nullptr ||
        length != kDigestSize)
        throw Engine::CryptographicException("HMAC-SHA256 failed.");
    return mac;
}

// The texts below name what is wrong, never the value: it is a secret or sits beside one.
void RequireUsable(const Credentials& credentials) {
    // The id is written as "Credential=id/scope, SignedHeaders=...", where '/' and ',' are
    // separators, so an id holding one would shift the fields after it.
    const std::string& id = credentials.accessKeyId;
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) {
            return c > ' ' && c < 0x7f && c != '/' && c != ',';
        }))
        throw ArgumentException("The access key id is empty or holds a character it cannot.",
                                "credentials");
    if (credentials.secretAccessKey.empty())
        throw ArgumentException("The secret access key is empty.", "credentials");
    // An empty token passes, since it means there is none to send. The check has to be made here:
    // CanonicalHeadersOf checks the caller's headers but not the ones the signer adds.
    if (!IsSafeFieldValue(credentials.sessionToken))
        throw ArgumentException("The session token holds a control character.", "credentials");
}

std::string PayloadHashOf(const HttpRequestToSign& request, bool unsignedByDefault) {
    // A hash given by the caller wins, and the body is then not read. Otherwise the choice is
    // between the unsigned marker and hashing the body as it stands.
    if (request.payloadHash.empty())
        return unsignedByDefault ? std::string(SigV4Signer::kUnsignedPayload)
                                 : Sha256Hex(request.body);
    // The value becomes the last line of the canonical request and may be sent as a header, so no
    // character that could break a line is let through. Its length is not checked, as payload
    // kinds are words and not digests.
    if (!std::all_of(request.payloadHash.begin(), request.payloadHash.end(), [](char c) {
            return IsAlphanumeric(static_cast<unsigned char>(c)) || c == '-';
        }))
        throw ArgumentException("The payload hash is neither a hex digest nor a payload kind.",
                                "request");
    return request.payloadHash;
}

std::string CanonicalQuery(const std::vector<NameValue>& query) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(query.size());
    // Encoding comes before sorting because the order is that of the encoded bytes. "a:" becomes
    // "a%3A" and sorts before "a1", although ':' itself is greater than '1'.
    for (const NameValue& parameter : query)
        encoded.emplace_back(Encoded(parameter.name, false), Encoded(parameter.value, false));
    // Pairs compare by name and then by value, so a repeated parameter has a fixed order too:
    // "a=2" and "a=1" come out as "a=1&a=2".
    std::sort(encoded.begin(), encoded.end());
    std::string canonical;
    for (const auto& [name, value] : encoded) {
        if (!canonical.empty())
            canonical += '&';
        canonical += name;
        // Written even when the value is empty, so a bare "acl" is signed and sent as "acl=".
        canonical += '=';
        canonical += value;
    }
    return canonical;
}

// Both texts are filled in one pass over the same sorted list, so the names announced as signed
// match the lines that were signed.
struct CanonicalHeaders {
    std::string lines;        // "name:value\n" for each signed header, sorted by name
    std::string signedNames;  // "host;x-amz-date"
};

// The first list is the caller's and is checked; the second is what the signer itself adds, taken
// as given apart from lower-casing the names. The result covers both, sorted together.
CanonicalHeaders CanonicalHeadersOf(const std::vector<NameValue>& headers,
                                    const std::vector<NameValue>& added) {
    std::vector<NameValue> signedHeaders;
    bool hasHost = false;
    for (const NameValue& header : headers) {
        if (!IsToken(header.name))
            throw ArgumentException("A header name is empty or not an HTTP token.", "request");
        std::string name = Lower(header.name);
        if (Contains(kSignerHeaders, name))
            throw ArgumentException(
                "The request already has a " + header.name + " header; the signer sets it.",
                "request");
        if (!IsSafeFieldValue(header.value))
            throw ArgumentException(
                "The " + header.name + " header holds a line break or another control character.",
                "request");
        hasHost = hasHost || name == "host";
        // The unsigned headers have passed the same checks by now and are only left out of the
        // signature; the caller still sends them.
        if (!Contains(kUnsignedHeaders, name))
            signedHeaders.push_back({std::move(name), Folded(header.value)});
    }
    // The signature has to cover the host, or the same signed request would be valid for another
    // one.
    if (!hasHost)
        throw ArgumentException("The request has no Host header.", "request");
    for (const NameValue& header : added)
        signedHeaders.push_back({Lower(header.name), header.value});

    // Stable, so that the values of a repeated header keep their order.
    std::stable_sort(signedHeaders.begin(), signedHeaders.end(),
                     [](const NameValue& a, const NameValue& b) { return a.name < b.name; });
    CanonicalHeaders canonical;
    for (size_t i = 0; i < signedHeaders.size(); ++i) {
        const std::string& name = signedHeaders[i].name;
        const bool repeatsPrevious = i > 0 && signedHeaders[i - 1].name == name;
        if (repeatsPrevious) {
            // The previous line ended in '\n'; turning that into a comma continues it. "x-a: 1"
            // and "x-a: 2" become "x-a:1,2", and the name stands once in signedNames.
            canonical.lines.back() = ',';
        } else {
            if (!canonical.signedNames.empty())
                canonical.signedNames += ';';
            canonical.signedNames += name;
            canonical.lines += name;
            canonical.lines += ':';
        }
        canonical.lines += signedHeaders[i].value;
        canonical.lines += '\n';
    }
    return canonical;
}

// The first eight characters of the time text are the date, giving for example
// "20150830/us-east-1/iam/aws4_request". The string to sign and the credential field both take it
// from here, so they cannot differ.
std::string Scope(const SigV4Signer& signer, std::string_view dateTime) {
    return std::string(dateTime.substr(0, 8)) + '/' + signer.Region() + '/' + signer.Service() +
           "/aws4_request";
}

// Everything after the headers are chosen, alike for both forms of signing.
SigningResult Finish(const SigV4Signer& signer, const HttpRequestToSign& request,
                     const std::string& canonicalQuery, const CanonicalHeaders& headers,
                     const std::string& payloadHash, const Credentials& credentials,
                     const std::string& dateTime) {
    // The method is signed as spelt, so "get" and "GET" give different signatures.
    if (!IsToken(request.method))
        throw ArgumentException("The method is empty or not an HTTP token.", "request");
    if (request.path.empty() || request.path.front() != '/')
        throw ArgumentException("The path does not begin with '/'.", "request");

    // The request's path is taken as plain text and encoded here; one that is already encoded
    // would have its '%' encoded again. This form is what gets sent, while the steps below change
    // only the form that is signed.
    const std::string wirePath = Encoded(request.path, true);
    // With the default rules "/a/../my model.glb" is sent as "/a/../my%20model.glb" but signed as
    // "/my%2520model.glb". With the S3 rules both steps are skipped and the signed path equals the
    // sent one.
    std::string canonicalPath = signer.Rules().normalizePath ? NormalizedPath(wirePath) : wirePath;
    if (signer.Rules().encodePathTwice)
        canonicalPath = Encoded(canonicalPath, true);

    SigningResult result;
    // The query is sent in its canonical order and encoding, so the bytes on the wire are those
    // that were signed.
    result.pathAndQuery = canonicalQuery.empty() ? wirePath : wirePath + '?' + canonicalQuery;
    // The header lines already end in '\n', so the one added after them makes the blank line that
    // the format has between the headers and the list of their names.
    result.canonicalRequest = request.method + '\n' + canonicalPath + '\n' + canonicalQuery + '\n' +
                              headers.lines + '\n' + headers.signedNames + '\n' + payloadHash;
    const std::string scope = Scope(signer, dateTime);
    result.stringToSign = std::string(kAlgorithm) + '\n' + dateTime + '\n' + scope + '\n' +
                          Sha256Hex(BytesOf(result.canonicalRequest));

    const std::string& secret = credentials.secretAccessKey;
    // The prefix and secret are joined directly in a Key. Joining them as strings would leave a
    // temporary copy of the secret in memory that nothing wipes.
    Key secretKey(4 + secret.size());
    std::memcpy(secretKey.Bytes().data(), "AWS4", 4);
    std::memcpy(secretKey.Bytes().data() + 4, secret.data(), secret.size());
    // Each step binds the key to one more part of the scope: day, region, service and the closing
    // word. The order and the values must match Scope, or the service derives another key and
    // refuses the signature.
    const Key dateKey = HmacSha256(secretKey, dateTime.substr(0, 8));
    const Key regionKey = HmacSha256(dateKey, signer.Region());
    const Key serviceKey = HmacSha256(regionKey, signer.Service());
    const Key signingKey = HmacSha256(serviceKey, "aws4_request");
    // The temporary Key lives until the end of this statement, so the bytes are still there while
    // Hex reads them.
    result.signature = Hex(HmacSha256(signingKey, result.stringToSign).Bytes());
    return result;
}

}  // namespace

SigningRules SigningRules::For(std::string_view service) {
    if (service == "s3")
        return {.normalizePath = false,
                .encodePathTwice = false,
                .sendPayloadHash = true,
                .presignUnsignedPayload = true};
    // Any other name gets the defaults: the path is normalised and encoded twice, no payload hash
    // header is added, and a presigned request has its body hashed.
    return {};
}

// The service is copied, not moved, because For reads it in the same argument list and the order
// in which arguments are evaluated is not fixed.
SigV4Signer::SigV4Signer(std::string region, std::string service)
    : SigV4Signer(std::move(region), service, SigningRules::For(service)) {}

SigV4Signer::SigV4Signer(std::string region, std::string service, SigningRules rules)
    : _region(std::move(region)), _service(std::move(service)), _rules(rules) {
    // The checks look at the members because the parameters have been moved from by now.
    if (!IsScopeName(_region))
        throw ArgumentException("A region is lower-case letters, digits and '-'.", "region");
    if (!IsScopeName(_service))
        throw ArgumentException("A service name is lower-case letters, digits and '-'.", "service");
}

SigningResult SigV4Signer::Sign(const HttpRequestToSign& request, const Credentials& credentials,
                                std::chrono::system_clock::time_point signingTime) const {
    RequireUsable(credentials);
    const std::string dateTime = AmzDateTime(signingTime);
    const std::string payloadHash = PayloadHashOf(request, false);

    // These names keep the spelling they are sent with; CanonicalHeadersOf lower-cases its own
    // copies for signing.
    std::vector<NameValue> added = {{"X-Amz-Date", dateTime}};
    if (!credentials.sessionToken.empty())
        added.push_back({"X-Amz-Security-Token", credentials.sessionToken});
    if (_rules.sendPayloadHash)
        added.push_back({"x-amz-content-sha256", payloadHash});
    const CanonicalHeaders headers = CanonicalHeadersOf(request.headers, added);

    SigningResult result = Finish(*this, request, CanonicalQuery(request.query), headers,
                                  payloadHash, credentials, dateTime);
    result.headersToAdd = std::move(added);
    // Added last and not signed, since it holds the signature computed over everything else.
    result.headersToAdd.push_back(
        {"Authorization", std::string(kAlgorithm) + " Credential=" + credentials.accessKeyId + '/' +
                              Scope(*this, dateTime) + ", SignedHeaders=" + headers.signedNames +
                              ", Signature=" + result.signature});
    return result;
}

SigningResult SigV4Signer::Presign(const HttpRequestToSign& request, const Credentials& credentials,
                                   std::chrono::system_clock::time_point signingTime,
                                   std::chrono::seconds expiresIn) const {
    if (expiresIn < std::chrono::seconds(1) || expiresIn > kMaxPresignExpiry)
        throw Engine::ArgumentOutOfRangeException("expiresIn",
                                                  "A presigned URL is valid for 1 s to 7 days.");
    RequireUsable(credentials);
    for (const NameValue& parameter : request.query) {
        // Compared in lower case, so "X-AMZ-DATE" is refused as well as "X-Amz-Date".
        if (Contains(kPresignParameters, Lower(parameter.name)))
            throw ArgumentException(
                "The query already has " + parameter.name + "; presigning sets it.", "request");
    }
    const std::string dateTime = AmzDateTime(signingTime);
    const std::string payloadHash = PayloadHashOf(request, _rules.presignUnsignedPayload);
    // Nothing is added here, as date and token travel in the query. Whoever uses the URL must send
    // each header signed here with the same value; with Host alone, that is just the host of the
    // URL.
    const CanonicalHeaders headers = CanonicalHeadersOf(request.headers, {});

    std::vector<NameValue> query = request.query;
    query.push_back({"X-Amz-Algorithm", std::string(kAlgorithm)});
    query.push_back({"X-Amz-Credential", credentials.accessKeyId + '/' + Scope(*this, dateTime)});
    query.push_back({"X-Amz-Date", dateTime});
    query.push_back({"X-Amz-Expires", std::to_string(expiresIn.count())});
    query.push_back({"X-Amz-SignedHeaders", headers.signedNames});
    // The token goes in before the query is made canonical, so the signature covers it.
    if (!credentials.sessionToken.empty())
        query.push_back({"X-Amz-Security-Token", credentials.sessionToken});

    SigningResult result =
        Finish(*this, request, CanonicalQuery(query), headers, payloadHash, credentials, dateTime);
    // The signature cannot cover itself, so it is appended after signing, outside the sorted
    // order. The '&' is right even if the request had no query, because the parameters added above
    // are already there.
    result.pathAndQuery += "&X-Amz-Signature=" + result.signature;
    return result;
}

}  // namespace CloudSdk
