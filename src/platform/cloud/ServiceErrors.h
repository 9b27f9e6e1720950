#pragma once

#include <exception>
#include <string>

#include "platform/cloud/HttpResponseData.h"
#include "platform/engine/Errors.h"

namespace CloudSdk {

// A request the server answered with a failure status, before the answer is read as a service
// error.
class HttpErrorException : public Engine::Exception {
  public:
    explicit HttpErrorException(HttpResponseData response)
        : Engine::Exception("The server answered " + std::to_string(response.statusCode) + "."),
          _response(std::move(response)) {}
    const HttpResponseData& Response() const { return _response; }

  private:
    HttpResponseData _response;
};

// A request that never reached the server, such as one made while the device is offline, or
// whose answer was no longer waited for (RequestCanceled: the SDK's workers are stopping).
class WebException : public Engine::Exception {
  public:
    enum class Status { ConnectFailure, ReceiveFailure, Timeout, RequestCanceled };
    WebException(const std::string& message, Status status)
        : Engine::Exception(message), _status(status) {}
    Status GetStatus() const { return _status; }

  private:
    Status _status;
};

// A service's answer to a call it refused: its error code ("NotAuthorizedException",
// "NoSuchKey"...), its message, the HTTP status, and whether trying again may help.
class ServiceError : public Engine::Exception {
  public:
    ServiceError(std::string errorCode, const std::string& message, long statusCode, bool retryable)
        : Engine::Exception(message),
          _errorCode(std::move(errorCode)),
          _statusCode(statusCode),
          _retryable(retryable) {}
    const std::string& ErrorCode() const { return _errorCode; }
    long StatusCode() const { return _statusCode; }
    bool Retryable() const { return _retryable; }

  private:
    std::string _errorCode;
    long _statusCode;
    bool _retryable;
};

// A call answered with a redirect (3xx), which the SDK never follows: the request's signature,
// session token and body (a password, say) are for the endpoint it was made for alone. The
// message names the status and where the answer pointed: Location() is its Location header or,
// for S3, the <Endpoint> of its error; BucketRegion() is the region S3 names for a bucket that
// lives in another one. Either may be empty when the answer did not say.
class RedirectError : public ServiceError {
  public:
    RedirectError(std::string errorCode, const std::string& message, long statusCode,
                  std::string location, std::string bucketRegion)
        : ServiceError(std::move(errorCode), message, statusCode, false),
          _location(std::move(location)),
          _bucketRegion(std::move(bucketRegion)) {}
    const std::string& Location() const { return _location; }
    const std::string& BucketRegion() const { return _bucketRegion; }

  private:
    std::string _location;
    std::string _bucketRegion;
};

// What a failed call says to a person: a service's refusal with its code first, which says more
// than some services' messages; any other failure by its own text.
inline std::string FailureMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& refusal) {
        return refusal.ErrorCode() + ": " + refusal.what();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace CloudSdk
