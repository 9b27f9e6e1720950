#include "utilities/UriUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    for (const Shaping& c : std::vector<Shaping>{
             {"/data/a.mp3", "file:///data/a.mp3"},
             {"data/a.mp3", "file:///data/a.mp3"},
             {"file:///data/a.mp3", "file:///data/a.mp3"},
             // Only a value with all three slashes counts as done already.
             {"file://data/a.mp3", "file:///file://data/a.mp3"},
         }) {
        EXPECT_EQ(UriUtils::GetValidLocalFilePath(c.input), c.expected) << c.input;
    }
}

TEST(UriUtils, LocalUrlsAreThoseStartingWithTheFileScheme) {
    EXPECT_TRUE(UriUtils::IsLocalUrl("file:///sdcard/clip.mp4"));
    EXPECT_TRUE(UriUtils::IsLocalUrl("file:clip.mp4"));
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
