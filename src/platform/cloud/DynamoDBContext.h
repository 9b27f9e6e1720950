#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/cloud/DynamoDBClient.h"
#include "platform/cloud/DynamoDBTable.h"
#include "platform/cloud/Outcome.h"
#include "platform/engine/Errors.h"

namespace CloudSdk {

// Loads records of types that declare their table (DynamoDBTable) through a DynamoDBClient.
class DynamoDBContext {
  public:
    explicit DynamoDBContext(std::shared_ptr<DynamoDBClient> client) : _client(std::move(client)) {}

    // The record whose hash key is `hashKey`, or an empty optional when the table has none; in
    // the callback on the main thread. An attribute of the record that is not a text is an
    // Engine::FormatException; one that is missing leaves its member empty.
    template <DynamoDBRecord T>
    void LoadAsync(const std::string& hashKey, OutcomeCallback<std::optional<T>> callback) const {
        const DynamoDBTable<T>& table = T::kTable;
        _client->GetItemAsync(
            std::string(table.name), {{std::string(table.hashKey), hashKey}},
            [callback = std::move(callback)](const Outcome<GetItemResponse>& outcome) {
                if (!outcome.IsSuccess()) {
                    callback(Outcome<std::optional<T>>::Failure(outcome.error));
                    return;
                }
                std::optional<T> record;
                try {
                    if (outcome.result->item)
                        record = FromItem<T>(*outcome.result->item);
                } catch (const Engine::FormatException&) {
                    callback(Outcome<std::optional<T>>::Failure(std::current_exception()));
                    return;
                }
                callback(Outcome<std::optional<T>>::Success(std::move(record)));
            });
    }

  private:
    template <DynamoDBRecord T>
    static T FromItem(const AttributeValue::Map& item) {
        T record;
        for (const auto& [attribute, member] : T::kTable.properties) {
            auto found = item.find(std::string(attribute));
            if (found == item.end())
                continue;
            const std::string* text = found->second.template GetIf<std::string>();
            if (!text)
                throw Engine::FormatException("The attribute " + std::string(attribute) + " of a " +
                                              std::string(T::kTable.name) +
                                              " record is not a text.");
            record.*member = *text;
        }
        return record;
    }

    std::shared_ptr<DynamoDBClient> _client;
};

}  // namespace CloudSdk
