/*
 * Checks the decoding of textures in main memory and the choice of formats that need it. The
 * format table is made from two flags and the renderer's name, the block decoder is compared with
 * the device's own on pseudo-random blocks, and files are encoded by the test helpers and decoded
 * back. Where decoding fails, the test expects an Exception whose message gives the reason.
 */
#include <gtest/gtest.h>

#include <random>

#include "RenderFixture.h"
#include "TestImages.h"
#include "platform/engine/Errors.h"
#include "platform/render/internal/DeviceTextureFormats.h"
#include "platform/render/internal/TextureDecoding.h"

namespace GpuTests {
namespace {

using namespace Engine;

TEST(DeviceTextureFormats, SoftwareAstcCountsAsMissing) {
    // The renderer's name overrules the ASTC flag only: llvmpipe reports both formats and keeps
    // S3TC. A hardware name adds nothing, so a format whose flag is false stays missing.
    const struct {
        bool s3tc, astc;
        const char* renderer;
        bool expectS3tc, expectAstc;
    } cases[] = {
        {true, true, "llvmpipe (LLVM 15.0.6, 256 bits)", true, false},
        {true, true, "Mali-G78 MP14", true, true},
        {false, false, "Mali-G78 MP14", false, false},
        {false, true, "Adreno (TM) 730", false, true},
    };
    for (const auto& c : cases) {
        const DeviceTextureFormats formats = DeviceTextureFormats::From(c.s3tc, c.astc, c.renderer);
        EXPECT_EQ(formats.Samples(TextureFormat::BC1), c.expectS3tc) << c.renderer;
        EXPECT_EQ(formats.Samples(TextureFormat::BC3), c.expectS3tc) << c.renderer;
        EXPECT_EQ(formats.Samples(TextureFormat::ASTC6x6), c.expectAstc) << c.renderer;
        EXPECT_TRUE(formats.Samples(TextureFormat::RGBA8));
        EXPECT_FALSE(formats.Samples(TextureFormat::PNG));
        // What it cannot sample it holds as RGBA8.
        EXPECT_EQ(formats.StoredLevelBytes(TextureFormat::ASTC6x6, 12, 12),
                  c.expectAstc ? 4u * 16 : 12u * 12 * 4)
            << c.renderer;
    }
}

// The blocks decoded here against the same blocks decoded by the device, on any bytes: every
// block mode (BC1's three colours and black, BC3's two alpha ramps) and levels that end inside
// a block.
class BlockDecoding : public RenderTests::RenderTest {};

TEST_F(BlockDecoding, MatchesTheDevice) {
    if (!DeviceTextureFormats::OfCurrentContext().s3tc)
        GTEST_SKIP() << "the device has no S3TC to compare with";
    // A fixed seed, so that every run compares the same blocks and a failure can be repeated.
    std::mt19937 random(7);
    for (TextureFormat format : {TextureFormat::BC1, TextureFormat::BC3}) {
        // 16 x 8 fills whole blocks; 6 x 5 takes 2 x 2 blocks and uses three of them only in part;
        // 1 x 2 uses two pixels of a single block.
        for (auto [width, height] : {std::pair{16, 8}, std::pair{6, 5}, std::pair{1, 2}}) {
            std::vector<uint8_t> blocks(TextureLevelBytes(format, width, height));
            for (uint8_t& byte : blocks)
                byte = static_cast<uint8_t>(random());
            GLuint id = 0;
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            // GL refuses the upload unless the size is exactly that of the blocks covering the
            // level: for 6 x 5 that is 32 bytes in BC1 and 64 in BC3.
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, CompressedInternalFormat(format), width,
                                   height, 0, static_cast<GLsizei>(blocks.size()), blocks.data());
            std::vector<uint8_t> device(static_cast<size_t>(width) * height * 4);
            // No padding at the row ends, so the read fills just the width * height * 4 bytes of
            // the buffer.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, device.data());
            glDeleteTextures(1, &id);
            const std::vector<uint8_t> ours = DecodeBcBlocks(format, blocks, width, height);
            ASSERT_EQ(ours.size(), device.size());
            int worst = 0;
            // Finds the largest difference in any channel. The bytes are widened to int before the
            // subtraction, so it cannot wrap round.
            for (size_t i = 0; i < ours.size(); ++i)
                worst = std::max(worst, std::abs(ours[i] - device[i]));
            // Interpolated colours may round the other way.
            EXPECT_LE(worst, 1) << TextureFormatName(format) << " " << width << "x" << height;
        }
    }
}

TEST(TextureDecoding, AFileComesUpBottomRowFirstWithAWholeChain) {
    // Three columns, two rows: the file's top row red, green, blue; its bottom row black,
    // white, grey.
    const std::vector<uint8_t> topDown{255, 0, 0, 255, 0,   255, 0,   255, 0,   0,   255, 255,
                                       0,   0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255};
    {
        std::vector<std::vector<uint8_t>> levels{EncodedFile(TextureFormat::PNG, 3, 2, topDown)};
        auto image =
            TextureImage::FromOwnedLevels("Six", TextureFormat::PNG, 3, 2, std::move(levels));
        const RgbaLevels decoded = DecodeToRgba(*image);
        // Both sides of 3 x 2 halve to 1, so the chain ends after two levels.
        ASSERT_EQ(decoded.levels.size(), 2u);
        EXPECT_EQ(decoded.width, 3);
        EXPECT_EQ(decoded.height, 2);
        // A row is three pixels of 4 bytes, so byte 12 starts the file's bottom row, which comes
        // first in the decoded level.
        const std::vector<uint8_t> bottomUp(topDown.begin() + 12, topDown.end());
        EXPECT_EQ(std::vector<uint8_t>(decoded.levels[0].begin(), decoded.levels[0].begin() + 12),
                  bottomUp);
        // 1x1: the first two columns of both rows averaged.
        EXPECT_EQ(decoded.levels[1], (std::vector<uint8_t>{127, 127, 63, 255}));
    }
}

TEST(TextureDecoding, SaysWhatCannotBeDecoded) {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 90);
    // Three ways to fail: a file whose real size differs from the claimed one, bytes that are no
    // image file, and a good file whose bytes are released before the decode.
    const struct {
        std::shared_ptr<TextureImage> image;
        bool release;
        std::string reason;
    } cases[] = {
        {TextureImage::FromOwnedLevels("Small", TextureFormat::PNG, 8, 8,
                                       {EncodedFile(TextureFormat::PNG, 4, 4, pixels)}),
         false, "decodes to 4 x 4, not the 8 x 8 it claims"},
        {TextureImage::FromOwnedLevels("Noise", TextureFormat::JPEG, 4, 4, {{1, 2, 3, 4, 5}}),
         false, "'Noise' does not decode"},
        {FileImage(TextureFormat::PNG, 4, 4, {1, 2, 3, 255}), true, "no bytes left"},
    };
    for (const auto& c : cases) {
        if (c.release)
            c.image->ReleaseCpuData();
        try {
            DecodeToRgba(*c.image);
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << c.reason;
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace GpuTests
