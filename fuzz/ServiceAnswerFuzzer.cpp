// Feeds arbitrary bytes to the readers of the cloud services' answers, as a server or whatever
// stands between it and the app might send them: the object-storage listing and object answers,
// the XML and JSON error bodies, and the JSON answers of the other services. A FormatException
// is the expected answer to damaged bytes; anything else (a crash, a sanitizer report, another
// exception) is a fault. The input's first line also serves as the object answer's headers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cloud/HttpResponseData.h"
#include "platform/cloud/S3Answers.h"
#include "platform/cloud/ServiceClient.h"
#include "platform/cloud/internal/JsonProtocol.h"
#include "platform/engine/Errors.h"

namespace {

using CloudSdk::HttpResponseData;

HttpResponseData AnswerOf(const uint8_t* data, size_t size, long statusCode) {
    HttpResponseData response;
    response.statusCode = statusCode;
    response.isSuccess = statusCode / 100 == 2;
    response.body.assign(data, data + size);
    return response;
}

void ReadListing(const HttpResponseData& response) {
    try {
        CloudSdk::S3Answers::ReadListing(response);
    } catch (const Engine::FormatException&) {
    }
}

void ReadObject(std::string_view text, const uint8_t* data, size_t size) {
    const std::string firstLine(text.substr(0, text.find('\n')));
    HttpResponseData response = AnswerOf(data, size, 200);
    response.headers = {{"Content-Length", firstLine}, {"Last-Modified", firstLine}};
    try {
        CloudSdk::S3Answers::ReadObject(response);
    } catch (const Engine::FormatException&) {
    }
}

void ReadJson(const HttpResponseData& response) {
    try {
        const nlohmann::json answer = CloudSdk::JsonProtocol::Read(response);
        CloudSdk::JsonProtocol::OptionalText(answer, "IdentityId");
    } catch (const Engine::FormatException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadListing(AnswerOf(data, size, 200));
    ReadObject(text, data, size);
    ReadJson(AnswerOf(data, size, 200));
    // Every refusal is read, whatever its body; one with a body of another kind keeps its status.
    CloudSdk::ReadServiceError(AnswerOf(data, size, 400));
    return 0;
}
