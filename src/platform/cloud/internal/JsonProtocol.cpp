/*
 * Turns a service operation into an HTTP call and reads the members of its JSON answer. The
 * constructor fixes the target prefix and content type; Call only reads them, so one object serves
 * many operations. On the way back, Read yields an object from which Text and OptionalText take
 * members.
 */
#include "platform/cloud/internal/JsonProtocol.h"

#include "platform/engine/Errors.h"

namespace CloudSdk {

JsonProtocol::JsonProtocol(std::string targetPrefix, std::string_view jsonVersion)
    : _targetPrefix(std::move(targetPrefix)),
      _contentType("application/x-amz-json-" + std::string(jsonVersion)) {}

ServiceCall JsonProtocol::Call(std::string endpoint, const std::string& operation,
                               const nlohmann::json& body) const {
    std::string text;
    try {
        // With its default error handler, dump() checks the encoding as it writes and throws on
        // invalid UTF-8.
        text = body.dump();
    } catch (const nlohmann::json::exception&) {
        // The library's message quotes the offending bytes.
        throw Engine::FormatException("A text of the " + operation + " request is not UTF-8.");
    }
    ServiceCall call;
    call.operationName = operation;
    call.endpoint = std::move(endpoint);
    call.request.method = "POST";
    call.request.path = "/";
    call.request.headers = {{"X-Amz-Target", _targetPrefix + "." + operation},
                            {"Content-Type", _contentType}};
    call.body.assign(text.begin(), text.end());
    return call;
}

nlohmann::json JsonProtocol::Read(const HttpResponseData& response) {
    // With exceptions turned off, malformed or empty input gives a discarded value, which is not
    // an object, so the one check below covers both.
    auto json = nlohmann::json::parse(response.body.begin(), response.body.end(), nullptr, false);
    if (!json.is_object())
        throw Engine::FormatException("The answer is not a JSON object.");
    return json;
}

std::string JsonProtocol::Text(const nlohmann::json& object, std::string_view name) {
    auto member = object.find(name);
    if (member == object.end() || !member->is_string())
        throw Engine::FormatException("The answer has no text \"" + std::string(name) + "\".");
    return member->get<std::string>();
}

std::string JsonProtocol::OptionalText(const nlohmann::json& object, std::string_view name) {
    // Only absence gives the empty text: a member that is null or a number still fails in Text.
    return object.contains(name) ? Text(object, name) : std::string();
}

}  // namespace CloudSdk
