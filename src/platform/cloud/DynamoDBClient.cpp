/*
 * Fetches single items from DynamoDB and translates attribute values to and from the service's
 * JSON. GetItemAsync hands InvokeAsync one function that builds the request, one that reads the
 * answer, and the caller's callback. ValueToJson and MapToJson call each other to write nested
 * values, and ValueFromJson and MapFromJson mirror them for reading. Answers are checked as they
 * are read, and a shape or kind not known here raises an Engine::FormatException.
 */
#include "platform/cloud/DynamoDBClient.h"

#include "platform/cloud/internal/JsonProtocol.h"
#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"

namespace CloudSdk {
namespace {

using nlohmann::json;

const JsonProtocol kProtocol("DynamoDB_20120810", "1.0");
constexpr const char* kService = "dynamodb";

json ValueToJson(const AttributeValue& value);

json MapToJson(const AttributeValue::Map& map) {
    // Starts as an object because a default json is null: an empty map must be written as {}.
    json object = json::object();
    for (const auto& [name, value] : map)
        object[name] = ValueToJson(value);
    return object;
}

// The wire form: an object with one member named after the kind, {"S": "Sec"}.
json ValueToJson(const AttributeValue& value) {
    struct Visitor {
        json operator()(const AttributeValue::Null&) const { return {{"NULL", true}}; }
        json operator()(const std::string& text) const { return {{"S", text}}; }
        // A number travels as text in both directions, so its digits are never rounded through a
        // double: "3.10" stays "3.10".
        json operator()(const AttributeValue::Number& number) const { return {{"N", number.text}}; }
        json operator()(const AttributeValue::Binary& bytes) const {
            return {{"B", Engine::Base64::Encode(bytes)}};
        }
        json operator()(bool flag) const { return {{"BOOL", flag}}; }
        json operator()(const AttributeValue::List& list) const {
            // Like the object in MapToJson, this makes an empty list [] and not null.
            json array = json::array();
            for (const auto& element : list)
                array.push_back(ValueToJson(element));
            return {{"L", array}};
        }
        json operator()(const AttributeValue::Map& map) const { return {{"M", MapToJson(map)}}; }
    };
    // std::visit needs an overload for each kind the variant holds, so a new kind in
    // AttributeValue also needs one here and a branch in ValueFromJson.
    return std::visit(Visitor{}, value.Get());
}

AttributeValue ValueFromJson(const json& wire);

AttributeValue::Map MapFromJson(const json& object) {
    if (!object.is_object())
        throw Engine::FormatException("An item map is not a JSON object.");
    AttributeValue::Map map;
    for (const auto& [name, value] : object.items())
        map.emplace(name, ValueFromJson(value));
    return map;
}

AttributeValue ValueFromJson(const json& wire) {
    // The size check also makes wire.begin() below valid, since an empty object has no first
    // member.
    if (!wire.is_object() || wire.size() != 1)
        throw Engine::FormatException("An attribute value is not an object of one kind.");
    const std::string& kind = wire.begin().key();
    const json& value = wire.begin().value();
    auto expect = [&](bool ok) {
        if (!ok)
            throw Engine::FormatException("An attribute of kind " + kind + " is malformed.");
    };
    if (kind == "S") {
        expect(value.is_string());
        return value.get<std::string>();
    }
    if (kind == "N") {
        expect(value.is_string());
        return AttributeValue::Number{value.get<std::string>()};
    }
    if (kind == "B") {
        expect(value.is_string());
        return Engine::Base64::Decode(value.get<std::string>());
    }
    if (kind == "BOOL") {
        expect(value.is_boolean());
        return value.get<bool>();
    }
    if (kind == "NULL") {
        // Only the boolean true passes; json compares a false, a text or a number as unequal to
        // it.
        expect(value == true);
        return AttributeValue::Null{};
    }
    if (kind == "L") {
        expect(value.is_array());
        AttributeValue::List list;
        for (const auto& element : value)
            list.push_back(ValueFromJson(element));
        return list;
    }
    if (kind == "M")
        return MapFromJson(value);
    // DynamoDB's set kinds (SS, NS, BS) end here. As the exception leaves the whole recursion, one
    // such attribute fails the entire item.
    throw Engine::FormatException("An attribute is of kind " + kind +
                                  ", which this client does not read.");
}

}  // namespace

DynamoDBClient::DynamoDBClient(std::shared_ptr<CredentialsProvider> credentials,
                               ClientConfig config)
    : ServiceClient(kService, std::move(config), std::move(credentials)) {}

void DynamoDBClient::GetItemAsync(const std::string& tableName, AttributeValue::Map key,
                                  OutcomeCallback<GetItemResponse> callback) {
    std::string endpoint = Config().EndpointFor(kService);
    // The first function owns copies of the endpoint, table name and key, so it does not depend on
    // the caller's arguments or on this client still existing when it runs. For a text key the
    // body is like {"TableName": "KeyTable", "Key": {"Topic": {"S": "Sec"}}}.
    InvokeAsync<GetItemResponse>(
        [endpoint, tableName, key = std::move(key)] {
            return kProtocol.Call(endpoint, "GetItem",
                                  {{"TableName", tableName}, {"Key", MapToJson(key)}});
        },
        [](HttpResponseData& response) {
            json answer = JsonProtocol::Read(response);
            auto item = answer.find("Item");
            // An answer without "Item" is a success with an empty optional, not an error.
            if (item == answer.end())
                return GetItemResponse{};
            return GetItemResponse{MapFromJson(*item)};
        },
        std::move(callback));
}

}  // namespace CloudSdk
