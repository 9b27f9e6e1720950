#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/cloud/HttpResponseData.h"
#include "platform/cloud/ServiceClient.h"

namespace CloudSdk {

// The wire form of the services that take JSON: every call a POST to "/" naming its operation in
// "X-Amz-Target: <prefix>.<Operation>", with a JSON body and answer of the service's JSON
// version. Included by the clients' sources only, so nlohmann::json stays out of the SDK's public
// headers.
class JsonProtocol {
  public:
    // ("DynamoDB_20120810", "1.0") or ("AWSCognitoIdentityService", "1.1").
    JsonProtocol(std::string targetPrefix, std::string_view jsonVersion);

    // A FormatException, naming no value, when a text in the body is not UTF-8: request bodies
    // carry passwords and tokens.
    ServiceCall Call(std::string endpoint, const std::string& operation,
                     const nlohmann::json& body) const;

    // The JSON object a successful answer carries; a FormatException for anything else.
    static nlohmann::json Read(const HttpResponseData& response);

    // The text member `name` of an answer's object: a FormatException when it is missing or not
    // text. The optional form answers empty for a missing member.
    static std::string Text(const nlohmann::json& object, std::string_view name);
    static std::string OptionalText(const nlohmann::json& object, std::string_view name);

  private:
    std::string _targetPrefix;
    std::string _contentType;
};

}  // namespace CloudSdk
