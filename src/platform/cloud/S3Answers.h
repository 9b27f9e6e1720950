#pragma once

#include "platform/cloud/HttpResponseData.h"
#include "platform/cloud/S3Client.h"

namespace CloudSdk::S3Answers {

// How the client reads the service's successful answers: on their own so that damaged answers
// can be fed to them directly. An answer that cannot be read is an Engine::FormatException; an
// object's time beyond the system clock's range (a server's year 9999) is the clock's nearest end.

// A ListObjectsV2 page (<ListBucketResult>).
ListObjectsV2Response ReadListing(const HttpResponseData& response);
// A GetObject answer: its headers, and the body, which is moved out of `response`.
GetObjectResponse ReadObject(HttpResponseData& response);

}  // namespace CloudSdk::S3Answers
