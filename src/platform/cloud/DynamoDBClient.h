#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/AttributeValue.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/CredentialsProvider.h"
#include "platform/cloud/Outcome.h"
#include "platform/cloud/ServiceClient.h"

namespace CloudSdk {

struct GetItemResponse {
    // Absent when the table has no item with the key.
    std::optional<AttributeValue::Map> item;
};

// The key-value database (DynamoDB JSON 1.0), signed with the credentials given. Every call ends
// in its callback on the main thread, with the result or the error: a ServiceError for a refusal
// ("ResourceNotFoundException" for a table that does not exist), a WebException when no answer
// came, an Engine::FormatException for an answer that cannot be read (among them an attribute of
// a kind AttributeValue does not hold).
class DynamoDBClient : public ServiceClient {
  public:
    DynamoDBClient(std::shared_ptr<CredentialsProvider> credentials, ClientConfig config);

    // The item whose primary key attributes are `key`.
    void GetItemAsync(const std::string& tableName, AttributeValue::Map key,
                      OutcomeCallback<GetItemResponse> callback);
};

}  // namespace CloudSdk
