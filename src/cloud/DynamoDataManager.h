#pragma once

#include <memory>
#include <string>

#include "core/DisposableEntity.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/DynamoDBClient.h"
#include "platform/cloud/DynamoDBContext.h"

namespace Corvane::Quillmere {

// Owns the identity-pool credentials and the key-value database client of a class that reads
// records, and the object-persistence context over that client.
class DynamoDataManager : public DisposableEntity {
  public:
    // New credentials for the pool in the region, and a new database client with them.
    void ConfigureSettings(const std::string& identityPoolId, const std::string& region);

  protected:
    // Made over the current client on first use and kept until the client changes; configure
    // first (an InvalidOperationException otherwise).
    CloudSdk::DynamoDBContext& DynamoContext();
    // The client, then the context.
    void DisposeManagedObjects() override;

  private:
    std::string _region;
    std::shared_ptr<CloudSdk::CognitoAWSCredentials> _credentials;
    std::shared_ptr<CloudSdk::DynamoDBClient> _dynamoDbClient;
    std::unique_ptr<CloudSdk::DynamoDBContext> _dynamoDBContext;
};

}  // namespace Corvane::Quillmere
