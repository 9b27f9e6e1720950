/*
 * Converts between the SDK's request and the engine's web request that carries it: ToWebRequest
 * before sending, TakeAnswerFrom once the transfer has finished.
 */
#include "platform/cloud/HttpRequest.h"

#include "platform/cloud/ServiceErrors.h"
#include "platform/net/WebRequest.h"

namespace CloudSdk {

std::unique_ptr<Engine::WebRequest> HttpRequest::ToWebRequest() const {
    auto webRequest = std::make_unique<Engine::WebRequest>(uri, method);
    webRequest->SetFollowRedirects(false);
    for (const auto& [name, value] : headers)
        webRequest->SetRequestHeader(name, value);
    if (!content.empty())
        webRequest->SetUploadData(content);
    if (bodyConsumer)
        webRequest->SetDownloadObserver(bodyConsumer);
    return webRequest;
}

void HttpRequest::TakeAnswerFrom(Engine::WebRequest& finished) {
    HttpResponseData answer;
    const Engine::WebRequestResult result = finished.Result();
    // Other results, among them an HTTP error such as 404, keep their status, headers and body, so
    // the error can be built from what the server said.
    if (result != Engine::WebRequestResult::ConnectionError &&
        result != Engine::WebRequestResult::DataProcessingError) {
        answer.statusCode = finished.ResponseCode();
        answer.isSuccess = answer.statusCode >= 200 && answer.statusCode < 300;
        for (const auto& header : finished.ResponseHeaders())
            answer.headers.push_back(header);
        answer.body = finished.GetDownloadHandler()->TakeData();
    }
    // Has to come before the move below, which empties answer. Status 0 also ends up here, because
    // isSuccess is still false.
    if (!answer.isSuccess)
        error = std::make_exception_ptr(HttpErrorException(answer));
    response = std::move(answer);
}

}  // namespace CloudSdk
