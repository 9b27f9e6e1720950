#include "cloud/HttpRequest.h"

#include "net/WebRequest.h"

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

}  // namespace CloudSdk
