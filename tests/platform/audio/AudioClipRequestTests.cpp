/*
 * Sends audio clip requests to a file URL and to a local HTTP server, and checks what they end
 * with: a decoded clip, or an error result and a null clip. Each test names the audio type it
 * claims, sends the request, waits for IsDone and reads Result before it asks for the final clip.
 * That order matters, because GetContent gives null while the request is still running. The good
 * sounds come from kTone, whose known length, channels and wave are what the decoded clip is held
 * against.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <semaphore>
#include <string>

#include "support/audio/SoundFiles.h"
#include "platform/net/DownloadHandlerAudioClip.h"
#include "support/Bytes.h"
#include "support/HttpServer.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using Engine::AudioType;
using Engine::DownloadHandlerAudioClip;
using Engine::GetAudioClipRequest;
using Engine::WebRequestResult;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::WaitUntil;

// Two channels at 8000 Hz for 0.5 s make 0.5 x 8000 = 4000 sample frames, the count the HTTP test
// expects.
const AudioTests::Tone kTone{2, 8000, 0.5, 440, 0.5f};

// Built from an iterator range, so zero bytes inside the audio do not end the string early.
std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Nothing is escaped here, so the path must hold no characters that a URL reads specially.
std::string FileUrl(const std::filesystem::path& path) {
    return "file://" + path.string();
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a request opens it. Binary mode keeps newline bytes in the audio as they are.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(AudioClipRequest, DecodesAFileUrlAndLetsTheEncodedBytesGo) {
    TestSupport::TempFolder folder;
    WriteFile(folder / "loop.ogg", AudioTests::ToneFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, kTone));
    auto request = GetAudioClipRequest(FileUrl(folder / "loop.ogg"), AudioType::OGGVORBIS);
    request->SendWebRequest();
    ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));

    ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(request->Progress(), 1.0f);
    auto clip = DownloadHandlerAudioClip::GetContent(*request);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Name(), "loop");
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 8000);
    // Vorbis is lossy and may not keep the exact frame count, hence a tolerance instead of 4000
    // frames.
    EXPECT_NEAR(clip->Length(), 0.5f, 0.06f);
    EXPECT_TRUE(request->GetDownloadHandler()->Data().empty());
}

// The body comes in pieces the test lets through one by one: the request reports its progress
// as any other does, is not done before the clip is decoded, and then holds the clip.
TEST(AudioClipRequest, DownloadsOverHttpWithProgress) {
    std::vector<uint8_t> wav = AudioTests::ToneFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, kTone);
    auto nextPiece = std::make_shared<std::counting_semaphore<>>(0);
    struct ReleaseAll {
        std::shared_ptr<std::counting_semaphore<>> pieces;
        ~ReleaseAll() { pieces->release(64); }
    } releaseOnExit{nextPiece};
    TestSupport::HttpServer server;
    // The added 1 rounds the quarter up, so the body makes four pieces and not a short fifth:
    // 16044 bytes would go as three of 4012 and one of 4008.
    const size_t piece = wav.size() / 4 + 1;
    server.Route("/sounds/tone.wav", [&](const HttpRequest&) {
        HttpResponse response(200, Text(wav));
        response.chunkSize = piece;
        // The hook shares ownership of the semaphore, which therefore lives as long as the hook
        // does. The wait is bounded, so a missing release delays the next piece by 30 seconds at
        // most.
        response.betweenChunks = [nextPiece](size_t) { (void)nextPiece->try_acquire_for(30s); };
        return response;
    });
    auto request = GetAudioClipRequest(server.Url("/sounds/tone.wav?v=2"), AudioType::WAV);
    request->SendWebRequest();

    // The semaphore starts at zero, so the server stops after the first piece and the checks below
    // see a download that is really partial.
    ASSERT_TRUE(WaitUntil("the first piece", [&] { return request->DownloadedBytes() >= piece; }));
    EXPECT_GT(request->Progress(), 0.0f);
    EXPECT_LT(request->Progress(), 1.0f);
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(DownloadHandlerAudioClip::GetContent(*request), nullptr);
    // Four pieces have three gaps between them, so three permits let the rest of the body through.
    nextPiece->release(3);
    ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));

    ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    auto clip = DownloadHandlerAudioClip::GetContent(*request);
    ASSERT_NE(clip, nullptr);
    // The clip's name is the last part of the URL's path, without the extension or the query.
    EXPECT_EQ(clip->Name(), "tone");
    EXPECT_EQ(clip->SampleFrames(), 4000u);
    // Samples are interleaved, so with two channels index 2 * 10 is the first channel of frame 10.
    EXPECT_NEAR(clip->Samples()[2 * 10], AudioTests::ToneSample(kTone, 10), 1e-3);
}

TEST(AudioClipRequest, BytesThatDoNotDecodeAreADataProcessingError) {
    TestSupport::HttpServer server;
    std::vector<uint8_t> wav = AudioTests::ToneFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, kTone);
    server.Route("/noise.wav", [](const HttpRequest&) {
        return HttpResponse(200, Text(TestSupport::RandomBytes(2048, 7)));
    });
    // These bytes are a sound WAV file, so it is the requested type that makes this case fail.
    server.Route("/voice.vag", [&](const HttpRequest&) { return HttpResponse(200, Text(wav)); });
    struct Case {
        const char* path;
        AudioType type;
        const char* reason;
    };
    for (Case sent : {Case{"/noise.wav", AudioType::WAV, "the bytes are not WAV audio"},
                      Case{"/voice.vag", AudioType::VAG, "the VAG format has no decoder"}}) {
        SCOPED_TRACE(sent.path);
        auto request = GetAudioClipRequest(server.Url(sent.path), sent.type);
        request->SendWebRequest();
        ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));
        EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
        EXPECT_NE(request->Error().find(sent.reason), std::string::npos) << request->Error();
        EXPECT_EQ(DownloadHandlerAudioClip::GetContent(*request), nullptr);
    }
}

// No route is set on this server, so the answer is a 404. ProtocolError, where undecodable bytes
// give DataProcessingError, shows that the HTTP failure is what the caller gets to see.
TEST(AudioClipRequest, AnHttpErrorIsNotDecoded) {
    TestSupport::HttpServer server;
    auto request = GetAudioClipRequest(server.Url("/missing.ogg"), AudioType::OGGVORBIS);
    request->SendWebRequest();
    ASSERT_TRUE(WaitUntil("the request to end", [&] { return request->IsDone(); }));
    EXPECT_EQ(request->Result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(request->ResponseCode(), 404);
    EXPECT_EQ(DownloadHandlerAudioClip::GetContent(*request), nullptr);
}

}  // namespace
