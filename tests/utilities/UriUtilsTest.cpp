/*
 * Checks how local paths become file URLs, how paths are escaped and joined, and how video URLs
 * lose their scheme. Most tests compare text with tables; one writes real files and fetches them
 * through the URLs made for them, showing that the escaping agrees with what the request reads.
 */
#include "utilities/UriUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/net/WebRequest.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "utilities/VideoPlayerUtils.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::UriUtils;
using Corvane::Core::VideoPlayerUtils;

struct Shaping {
    std::string input;
    std::string expected;
};

TEST(UriUtils, LocalFilePathsBecomeFileUrlsWithThreeSlashes) {
    // A relative path gains its leading slash, and anything beginning with file: passes through
    // unescaped. Otherwise slashes stay and other bytes outside the unreserved set are escaped one
    // by one: з is D0 B7 in UTF-8, so it becomes %D0%B7.
    for (const Shaping& c : std::vector<Shaping>{
             {"/data/a.mp3", "file:///data/a.mp3"},
             {"data/a.mp3", "file:///data/a.mp3"},
             {"file:///data/a.mp3", "file:///data/a.mp3"},
             // A value that already is a local URL is not prefixed a second time.
             {"file://localhost/data/a.mp3", "file://localhost/data/a.mp3"},
             {"file:data/a.mp3", "file:data/a.mp3"},
             // What a URL would read as a fragment, a query or an escape stays in the name.
             {"/music/My #1.mp3", "file:///music/My%20%231.mp3"},
             {"data/why?.mp3", "file:///data/why%3F.mp3"},
             {"data/100%.mp3", "file:///data/100%25.mp3"},
             {"/data/звук.mp3", "file:///data/%D0%B7%D0%B2%D1%83%D0%BA.mp3"},
             {"/a-b_c.d~e/f", "file:///a-b_c.d~e/f"},
         }) {
        EXPECT_EQ(UriUtils::GetValidLocalFilePath(c.input), c.expected) << c.input;
    }
}

// The URL of a file whose name holds URL characters reads that file, not the one its name
// would otherwise stop at ("My " before the "#", "100%" for "100%25").
TEST(UriUtils, ALocalFileUrlReadsTheFileItWasMadeFor) {
    TestSupport::TempFolder temp;
    const auto write = [&](const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(temp / name, std::ios::binary) << text;
        return (temp / name).string();
    };
    // The decoys make a wrong URL succeed with the wrong text: an unescaped # would end the name
    // at "My ". That is why the text is compared as well as the result.
    write("My ", "decoy");
    write("100%", "decoy");
    for (const std::string& name : {std::string("My #1.mp3"), std::string("100%25"),
                                    std::string("why?.mp3"), std::string("звук.mp3")}) {
        SCOPED_TRACE(name);
        const std::string url = UriUtils::GetValidLocalFilePath(write(name, "the file " + name));
        auto request = Engine::WebRequest::Get(url);
        request->SendWebRequest();
        // Sending does not wait for the answer; the result is read only once the request is done.
        ASSERT_TRUE(
            TestSupport::WaitUntil("the request to end", [&] { return request->IsDone(); }));
        ASSERT_EQ(request->Result(), Engine::WebRequestResult::Success) << request->Error();
        EXPECT_EQ(request->GetDownloadHandler()->Text(), "the file " + name) << url;
    }
}

TEST(UriUtils, PathsAreEscapedAndUnescapedBytewise) {
    const std::string every = [] {
        std::string bytes;
        // An int counter, because an eight-bit one could not reach 256 and the loop would not end.
        for (int c = 1; c < 256; ++c)
            bytes += static_cast<char>(c);
        return bytes;
    }();
    EXPECT_EQ(UriUtils::UnescapePath(UriUtils::EscapePath(every)), every);
    // Hex digits may be of either case. An escaped slash turns into a plain one and can then no
    // longer be told from a separator.
    EXPECT_EQ(UriUtils::UnescapePath("i18n/%2e%2E/x%2Fy"), "i18n/../x/y");
    // A "%" that starts no escape is kept.
    EXPECT_EQ(UriUtils::UnescapePath("50%-off%2"), "50%-off%2");
    EXPECT_EQ(UriUtils::UnescapePath("%zz%"), "%zz%");
}

TEST(UriUtils, LocalUrlsAreThoseStartingWithTheFileScheme) {
    EXPECT_TRUE(UriUtils::IsLocalUrl("file:///sdcard/clip.mp4"));
    EXPECT_TRUE(UriUtils::IsLocalUrl("file:clip.mp4"));
    // Only the start of the text counts, and the comparison is case-sensitive.
    EXPECT_FALSE(UriUtils::IsLocalUrl("https://example.org/file:"));
    EXPECT_FALSE(UriUtils::IsLocalUrl("FILE:///sdcard/clip.mp4"));
    EXPECT_FALSE(UriUtils::IsLocalUrl(""));
}

TEST(UriUtils, CombineJoinsWithExactlyOneSlash) {
    struct Case {
        std::string uri1, uri2, expected;
    };
    for (const Case& c : std::vector<Case>{
             {"protected/", "/user", "protected/user"},
             {"a", "b", "a/b"},
             {"a//", "b", "a/b"},
             {"a", "///b/c/", "a/b/c/"},
             {"a/", "", "a/"},
             {"", "b", "/b"},
             {"https://host/", "/bucket", "https://host/bucket"},
         }) {
        EXPECT_EQ(UriUtils::Combine(c.uri1, c.uri2), c.expected) << c.uri1 << " + " << c.uri2;
    }
}

TEST(VideoPlayerUtils, LocalUrlsLoseTheirSchemePrefixes) {
    // In a local URL the three-slash prefix goes wherever it occurs, before the two-slash one; the
    // other order would leave /sdcard/clip.mp4 in the first row. A URL that does not start with
    // file: is left alone.
    for (const Shaping& c : std::vector<Shaping>{
             {"file:///sdcard/clip.mp4", "sdcard/clip.mp4"},
             {"file://sdcard/clip.mp4", "sdcard/clip.mp4"},
             {"file:///a/file:///b.mp4", "a/b.mp4"},
             {"file:clip.mp4", "file:clip.mp4"},
             {"https://host/file:///clip.mp4", "https://host/file:///clip.mp4"},
             {"/sdcard/clip.mp4", "/sdcard/clip.mp4"},
             {"", ""},
         }) {
        EXPECT_EQ(VideoPlayerUtils::GetFixedVideoUrl(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace UtilitiesTests
