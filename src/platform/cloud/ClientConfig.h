#pragma once

#include <atomic>
#include <string>

namespace CloudSdk {

// Settings that hold for the whole SDK, set once by the app at start-up.
struct AwsConfig {
    // Sign with the server's clock when a call is refused as too far from it.
    static inline bool correctForClockSkew = true;
    // The endpoint every client uses unless its own configuration names one.
    static inline std::string endpointOverride;
    // Log each call's outcome, tries and time ("CloudSdk: GetObject http://host succeeded after
    // 1 try in 12 ms"). Never the answers: the sign-in service's carry tokens.
    static inline std::atomic<bool> logMetrics = false;
};

// Where a client sends its calls and how hard it tries. With no endpoint override the regional
// AWS endpoint of the service is used (TLS, peers verified); an override names one endpoint for
// every service, such as the local cloud, and S3 is then addressed path-style.
struct ClientConfig {
    std::string region = "eu-west-1";
    // "http://127.0.0.1:4566"; empty for AWS. A configuration made after the app set the SDK's
    // override starts with it.
    std::string endpointOverride = AwsConfig::endpointOverride;
    int maxErrorRetry = 3;
    int baseRetryDelayMilliseconds = 100;

    // "https://dynamodb.eu-west-1.amazonaws.com", or the override.
    std::string EndpointFor(const std::string& service) const {
        if (!endpointOverride.empty())
            return OverrideEndpoint();
        return "https://" + service + "." + region + ".amazonaws.com";
    }
    // The override without the trailing '/' a settings file may give it, which would double the
    // first slash of every path.
    std::string OverrideEndpoint() const {
        std::string endpoint = endpointOverride;
        while (endpoint.ends_with('/'))
            endpoint.pop_back();
        return endpoint;
    }
};

}  // namespace CloudSdk
