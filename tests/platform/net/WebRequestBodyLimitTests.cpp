/*
 * Checks that a response body over the request's limit ends the transfer with an error, and that
 * the handler then holds no more than the limit. Each limit is tried on the same body sent with
 * its length and sent in chunks, because only the first tells the size in advance. The last step
 * shows that the limit has to be set before the send.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/net/WebRequest.h"
#include "support/HttpServer.h"
#include "support/WaitUntil.h"

namespace {

using Engine::WebRequest;
using Engine::WebRequestResult;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;

constexpr size_t kBodyBytes = 1u << 20;

// The same body, announced by its length or sent in chunks of no announced total.
HttpResponse Body(bool chunked) {
    const std::string body(kBodyBytes, 'x');
    if (!chunked)
        return HttpResponse(200, body);
    std::string pieces;
    constexpr size_t kPiece = 64u << 10;
    // Chunk sizes are written in hexadecimal: 10000 is 65536, the value of kPiece, so the two must
    // change together. The 1 MiB body makes 16 chunks, and a chunk of size 0 ends it.
    for (size_t at = 0; at < body.size(); at += kPiece)
        pieces += "10000\r\n" + body.substr(at, kPiece) + "\r\n";
    return HttpResponse(200, pieces + "0\r\n\r\n", {{"Transfer-Encoding", "chunked"}});
}

TEST(NetWebRequestBodyLimit, ABodyPastTheLimitIsRefusedBeforeMoreThanTheLimitIsHeld) {
    TestSupport::HttpServer server;
    for (bool chunked : {false, true}) {
        server.Route("/body", [chunked](const HttpRequest&) { return Body(chunked); });
        struct Case {
            uint64_t limit;
            bool refused;
        };
        // A limit of 0 means no limit. A limit equal to the body passes, and one byte less is
        // refused.
        for (const Case c : {Case{0, false}, Case{kBodyBytes, false}, Case{kBodyBytes - 1, true},
                             Case{1000, true}}) {
            SCOPED_TRACE((chunked ? "chunked, limit " : "announced, limit ") +
                         std::to_string(c.limit));
            auto request = WebRequest::Get(server.Url("/body"));
            request->SetMaximumBodyBytes(c.limit);
            request->SendWebRequest();
            ASSERT_TRUE(
                TestSupport::WaitUntil("the request to end", [&] { return request->IsDone(); }));
            if (!c.refused) {
                EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
                EXPECT_EQ(request->GetDownloadHandler()->Data().size(), kBodyBytes);
                continue;
            }
            EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
            EXPECT_EQ(request->Error(), "The response body is larger than the " +
                                            std::to_string(c.limit) + " bytes allowed.");
            EXPECT_LE(request->GetDownloadHandler()->Data().size(), c.limit);
            EXPECT_EQ(request->ResponseCode(), 200);
        }
    }
    auto sent = WebRequest::Get(server.Url("/body"));
    sent->SendWebRequest();
    EXPECT_THROW(sent->SetMaximumBodyBytes(1), Engine::InvalidOperationException);
}

}  // namespace
