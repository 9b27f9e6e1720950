/*
 * Builds the credentials and the database client in ConfigureSettings and puts off the persistence
 * context until DynamoContext is first called. The context always belongs to the current client:
 * replacing or releasing the client drops it too.
 */
#include "cloud/DynamoDataManager.h"

#include "platform/cloud/ClientConfig.h"
#include "platform/engine/Errors.h"

namespace Corvane::Quillmere {

void DynamoDataManager::ConfigureSettings(const std::string& identityPoolId,
                                          const std::string& region) {
    _region = region;
    CloudSdk::ClientConfig config;
    config.region = region;
    _credentials = std::make_shared<CloudSdk::CognitoAWSCredentials>(identityPoolId, config);
    _dynamoDbClient = std::make_shared<CloudSdk::DynamoDBClient>(_credentials, config);
    // A context over the earlier client would keep using the earlier credentials.
    _dynamoDBContext.reset();
}

// Do not keep the returned reference: the next ConfigureSettings or disposal destroys the context
// behind it.
CloudSdk::DynamoDBContext& DynamoDataManager::DynamoContext() {
    if (!_dynamoDbClient)
        throw Engine::InvalidOperationException("The database client is not configured.");
    if (!_dynamoDBContext)
        _dynamoDBContext = std::make_unique<CloudSdk::DynamoDBContext>(_dynamoDbClient);
    return *_dynamoDBContext;
}

void DynamoDataManager::DisposeManagedObjects() {
    // With the client gone, a later DynamoContext call throws instead of building a new context,
    // until ConfigureSettings is called again.
    _dynamoDbClient.reset();
    _dynamoDBContext.reset();
}

}  // namespace Corvane::Quillmere
