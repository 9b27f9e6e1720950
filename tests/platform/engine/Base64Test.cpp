/*
 * Checks the Base64 encoder and decoder against known pairs, against each other on random bytes,
 * and on malformed text, which must throw a FormatException.
 */
#include "platform/engine/Base64.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/engine/Errors.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64Test, PublishedVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Engine::Base64::Encode(Bytes(plain)), encoded);
        EXPECT_EQ(Engine::Base64::Decode(encoded), Bytes(plain));
    }
    // The 24 bits split into the values 62, 63, 63 and 62, which covers both characters that are
    // neither letters nor digits.
    const std::vector<uint8_t> high = {0xFB, 0xFF, 0xFE};
    EXPECT_EQ(Engine::Base64::Encode(high), "+//+");
}

TEST(Base64Test, RoundTripsEveryLengthOfRandomBytes) {
    // The fixed seed gives the same bytes on every run, so a failing length can be repeated.
    std::mt19937 random(7);
    for (size_t length = 0; length < 300; ++length) {
        std::vector<uint8_t> bytes(length);
        for (auto& byte : bytes)
            byte = static_cast<uint8_t>(random());
        EXPECT_EQ(Engine::Base64::Decode(Engine::Base64::Encode(bytes)), bytes) << length;
    }
}

// The decoder is strict: missing, excess or misplaced padding, foreign characters and a trailing
// newline are all errors.
TEST(Base64Test, TextThatIsNotBase64IsAFormatError) {
    for (const char* bad :
         {"Zg=", "Zg", "Z===", "====", "Zm9v!A==", "Zg==Zg==", "Zm=v", "Zm9v\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Engine::Base64::Decode(bad), Engine::FormatException);
    }
}

}  // namespace
