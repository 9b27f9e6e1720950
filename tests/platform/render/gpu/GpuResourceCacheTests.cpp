/*
 * Checks how the GPU resource cache puts textures and meshes on the device, counts their bytes,
 * lets go of the arrays in main memory and drops what nothing uses any more. Each test gets a
 * cache of its own, binds a texture through it and asks GL about whatever is then bound. Workers
 * decode file images, so the tests that look at the result run Bind, AwaitDecodes and Bind again:
 * the first submits the image, the sweeps take the decode and the last puts the real texture in
 * place for the queries.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RenderFixture.h"
#include "TestImages.h"
#include "platform/graphics/Texture2D.h"
#include "platform/render/internal/GpuResourceCache.h"

namespace GpuTests {
namespace {

using namespace Engine;

// A cache of its own on the headless device's context, its textures looked at through GL.
class GpuCache : public RenderTests::RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (device)
            cache = std::make_unique<GpuResourceCache>(GpuResourceCache::SceneTextures::LeftAlone);
    }
    void TearDown() override {
        // The cache goes first, while the base fixture's context is still there to delete its GL
        // objects in.
        cache.reset();
        RenderTest::TearDown();
    }
    // Binds the texture and answers the device texture it bound.
    GLuint Bind(const std::shared_ptr<const Texture2D>& texture, int limit = 0) {
        // The id comes from GL and not from the cache, so equal ids from two calls mean the same
        // device texture. It stays bound, which Parameter and LevelWidth rely on.
        cache->Bind(texture, limit, 0);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        return static_cast<GLuint>(bound);
    }
    // Sweeps until the workers have handed every decode over and it is up.
    void AwaitDecodes() {
        // Each round sleeps at least a millisecond, so the wait gives up after twenty seconds or
        // more instead of hanging the run.
        for (int i = 0; i < 20000 && cache->UploadsPending(); ++i) {
            cache->Sweep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        cache->Sweep();
        ASSERT_FALSE(cache->UploadsPending()) << "the decodes never finished";
    }
    // Answers for the texture bound at the moment. After a decode that is still the earlier Bind's
    // placeholder, so a test binds again before it asks.
    static GLint Parameter(GLenum name) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }
    static GLint LevelWidth(int level) {
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        return width;
    }
    // Not readable means that the cache may release the image's bytes once they are uploaded.
    static std::shared_ptr<Texture2D> Unreadable(std::shared_ptr<TextureImage> image) {
        auto texture = std::make_shared<Texture2D>("Texture", std::move(image));
        texture->SetReadable(false);
        return texture;
    }

    std::unique_ptr<GpuResourceCache> cache;
};

struct ChainCase {
    std::string name;
    // A function and not an image: the test makes the cache release the bytes, and the parameters
    // are built before any test has set up its device.
    std::function<std::shared_ptr<TextureImage>()> image;
    TextureFormat stored;  // as the device holds it
};

class EachChain : public GpuCache, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(EachChain, GoesUpOnceAndTheLimitMovesTheBaseLevel) {
    auto texture = Unreadable(GetParam().image());
    // For the PNG this only submits the decode; the id to compare with is taken once it is up.
    Bind(texture);
    AwaitDecodes();
    const GLuint id = Bind(texture);
    EXPECT_EQ(LevelWidth(0), 16);
    // 16, 8, 4, 2 and 1 make five levels, so the last is 4. They take 184 bytes as BC1, 368 as BC3
    // and 1364 as RGBA8.
    EXPECT_EQ(Parameter(GL_TEXTURE_MAX_LEVEL), 4);
    EXPECT_EQ(cache->TextureBytes(), ChainBytes(GetParam().stored, 16, 5));
    EXPECT_FALSE(texture->Image()->HasCpuData());
    // A limit counts halvings from the full size and is clamped to the last level: 3 gives a width
    // of 2, while 4 and 7 both give 1. Ending on 0 shows that the full size comes back without a
    // new upload, though the image's own bytes are gone by now.
    for (int limit : {1, 3, 4, 7, 0}) {
        EXPECT_EQ(Bind(texture, limit), id) << "uploaded again at limit " << limit;
        const int base = std::min(limit, 4);
        EXPECT_EQ(Parameter(GL_TEXTURE_BASE_LEVEL), base);
        EXPECT_EQ(LevelWidth(base), 16 >> base);
    }
    EXPECT_EQ(cache->TextureBytes(), ChainBytes(GetParam().stored, 16, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Chains, EachChain,
    ::testing::Values(ChainCase{"Rgba8",
                                [] {
                                    return RgbaChain(16, 5, {{9, 9, 9, 255}});
                                },
                                TextureFormat::RGBA8},
                      ChainCase{"Bc1",
                                [] {
                                    return BcChain(TextureFormat::BC1, 16, 5, {{1, 2, 3}});
                                },
                                TextureFormat::BC1},
                      ChainCase{"Bc3",
                                [] {
                                    return BcChain(TextureFormat::BC3, 16, 5, {{1, 2, 3}});
                                },
                                TextureFormat::BC3},
                      // Decoded with a chain down to one pixel, stored as RGBA8.
                      ChainCase{"Png",
                                [] {
                                    return FileImage(TextureFormat::PNG, 16, 16, {1, 2, 3, 255});
                                },
                                TextureFormat::RGBA8}),
    [](const auto& info) { return info.param.name; });

TEST_F(GpuCache, SkippedLevelsNeverReachTheDevice) {
    const struct {
        std::shared_ptr<TextureImage> image;
        TextureFormat stored;
    } cases[] = {{BcChain(TextureFormat::BC1, 16, 5, {{1, 2, 3}}), TextureFormat::BC1},
                 {FileImage(TextureFormat::PNG, 16, 16, {1, 2, 3, 255}), TextureFormat::RGBA8}};
    for (const auto& c : cases) {
        const std::string name(TextureFormatName(c.image->Format()));
        // Set before the first Bind, so that the upload starts at the third level: 16 >> 2 leaves
        // 4, 2 and 1.
        c.image->SetSkippedLevels(2);
        auto texture = Unreadable(c.image);
        // `cases` keeps the first image alive, so the cache still counts it in the second round
        // and only the growth is compared: 24 bytes for BC1, one block per level, and 84 for
        // RGBA8.
        const size_t before = cache->TextureBytes();
        Bind(texture);
        AwaitDecodes();
        Bind(texture);
        EXPECT_EQ(LevelWidth(0), 4) << name;
        EXPECT_EQ(Parameter(GL_TEXTURE_MAX_LEVEL), 2) << name;
        EXPECT_EQ(Parameter(GL_TEXTURE_BASE_LEVEL), 0) << name;
        EXPECT_EQ(cache->TextureBytes() - before, ChainBytes(c.stored, 4, 3)) << name;
        // The quality's limit counts from the full size: halving it again is the next level.
        Bind(texture, 3);
        // Limit 3 less the two skipped levels is base level 1, which is 2 pixels wide, just as
        // limit 3 gives with nothing skipped.
        EXPECT_EQ(Parameter(GL_TEXTURE_BASE_LEVEL), 1) << name;
        EXPECT_EQ(cache->TextureBytes() - before, ChainBytes(c.stored, 4, 3)) << name;
    }
}

TEST_F(GpuCache, ASingleRgbaLevelGetsItsChainFromTheDeviceOnlyWhenItNeedsOne) {
    std::vector<uint8_t> pixels(8 * 8 * 4, 200);
    auto texture = std::make_shared<Texture2D>("Code", 8, 8, pixels);
    // Without mip maps level 0 is enough, so only 8 * 8 * 4 = 256 bytes go up.
    texture->SetMipMaps(false);
    Bind(texture);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(cache->TextureBytes(), 8u * 8 * 4);
    // A limit samples a smaller level: the device makes the chain from what it holds.
    Bind(texture, 2);
    // The levels are now 8, 4, 2 and 1 wide, and the total grows from 256 to 340 bytes.
    EXPECT_EQ(Parameter(GL_TEXTURE_MAX_LEVEL), 3);
    EXPECT_EQ(Parameter(GL_TEXTURE_BASE_LEVEL), 2);
    EXPECT_EQ(LevelWidth(2), 2);
    EXPECT_EQ(cache->TextureBytes(), ChainBytes(TextureFormat::RGBA8, 8, 4));
    // Made in code, readable: the pixels stay.
    EXPECT_EQ(texture->Pixels().size(), pixels.size());
}

TEST_F(GpuCache, OnlyUnreadableAssetsGiveTheirBytesUp) {
    for (bool readable : {true, false}) {
        // Made anew in each round, as the unreadable round empties both the image and the mesh.
        auto image = BcChain(TextureFormat::BC1, 16, 5, {{1, 2, 3}});
        auto texture = std::make_shared<Texture2D>("Texture", image);
        texture->SetReadable(readable);
        Bind(texture);
        EXPECT_EQ(image->HasCpuData(), readable);
        EXPECT_EQ(image->CpuBytes(), readable ? ChainBytes(TextureFormat::BC1, 16, 5) : 0u);

        auto mesh = Quad(1);
        mesh->SetReadable(readable);
        cache->Get(mesh);
        EXPECT_EQ(mesh->HasCpuData(), readable);
        EXPECT_EQ(mesh->Vertices().size(), readable ? 4u : 0u);
        // The counts outlive the arrays: they stay right after Vertices() has become empty.
        EXPECT_EQ(mesh->VertexCount(), 4u);
        EXPECT_EQ(mesh->IndexCount(0), 6u);
    }
}

TEST_F(GpuCache, AReleasedMeshKeepsItsDeviceCopy) {
    auto mesh = Quad(0.5f);
    // Copied before the first Get, which empties the mesh's own array.
    const std::vector<Vector3> vertices(mesh->Vertices().begin(), mesh->Vertices().end());
    mesh->SetReadable(false);
    const GpuMesh& first = cache->Get(mesh);
    // Copied out, as both Gets may answer with the same entry, and comparing that with itself
    // would prove nothing.
    const GLuint vertexArray = first.vertexArray;
    ASSERT_FALSE(mesh->HasCpuData());
    // Asked for again, frame after frame: the same copy, with every vertex and index.
    const GpuMesh& again = cache->Get(mesh);
    EXPECT_EQ(again.vertexArray, vertexArray);
    ASSERT_EQ(again.subMeshes.size(), 1u);
    EXPECT_EQ(again.subMeshes[0].count, 6);
    std::vector<Vector3> onDevice(vertices.size());
    glBindBuffer(GL_ARRAY_BUFFER, again.buffers.front());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0,
                       static_cast<GLsizeiptr>(onDevice.size() * sizeof(Vector3)), onDevice.data());
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(onDevice[i], vertices[i]) << i;
}

TEST_F(GpuCache, TheTotalsFollowUploadsAndSweeps) {
    // The fixture's quad: positions, normals, tangents, uv and six indices.
    const size_t quadBytes = 4 * (12 + 12 + 16 + 8) + 6 * 4;
    auto image = BcChain(TextureFormat::BC3, 16, 5, {{1, 2, 3}});
    auto a = std::make_shared<Texture2D>("A", image), b = std::make_shared<Texture2D>("B", image);
    auto astc = Unreadable(AstcImage(TextureFormat::ASTC8x8, 16, 16, {1, 2, 3, 255}));
    auto mesh = Quad(1), other = Quad(2);
    // From here on only A and B hold the image, so dropping both of them lets it go.
    image.reset();

    Bind(a);
    Bind(b);  // the same image: one device copy
    EXPECT_EQ(cache->TextureCount(), 1u);
    EXPECT_EQ(cache->TextureBytes(), ChainBytes(TextureFormat::BC3, 16, 5));
    Bind(astc);
    AwaitDecodes();
    // Four blocks of 16 bytes, 64 in all, where the device samples ASTC; otherwise 1024 bytes,
    // decoded to RGBA8.
    const size_t astcBytes = cache->Formats().astc
                                 ? TextureLevelBytes(TextureFormat::ASTC8x8, 16, 16)
                                 : TextureLevelBytes(TextureFormat::RGBA8, 16, 16);
    EXPECT_EQ(cache->TextureBytes(), ChainBytes(TextureFormat::BC3, 16, 5) + astcBytes);
    cache->Get(mesh);
    cache->Get(other);
    EXPECT_EQ(cache->MeshBytes(), 2 * quadBytes);
    // A changed mesh goes up again in place of its old copy.
    mesh->SetSubMeshes({{0, 1, 2}});
    cache->Get(mesh);
    EXPECT_EQ(cache->MeshBytes(), 2 * quadBytes - 3 * 4);

    a.reset();
    cache->Sweep();
    EXPECT_EQ(cache->TextureCount(), 2u) << "b still samples the image";
    b.reset();
    other.reset();
    cache->Sweep();
    EXPECT_EQ(cache->TextureBytes(), astcBytes);
    EXPECT_EQ(cache->MeshBytes(), quadBytes - 3 * 4);
    astc.reset();
    mesh.reset();
    cache->Sweep();
    EXPECT_EQ(cache->TextureBytes(), 0u);
    EXPECT_EQ(cache->MeshBytes(), 0u);
}

TEST_F(GpuCache, AnImageDroppedWhileDecodedIsForgotten) {
    // Its width of 64 differs from the later image's 8 and the placeholder's 1, so the width of
    // level 0 tells which of them is bound.
    auto texture = Unreadable(FileImage(TextureFormat::PNG, 64, 64, {1, 2, 3, 255}));
    Bind(texture);
    // Pending from the submission until the cache takes the decode, and white meanwhile.
    EXPECT_TRUE(cache->UploadsPending());
    EXPECT_EQ(LevelWidth(0), 1);
    // The test's last reference goes while the decode is out, so the cache has to take the result
    // and throw it away.
    texture.reset();
    AwaitDecodes();
    EXPECT_EQ(cache->TextureCount(), 0u);
    EXPECT_EQ(cache->TextureBytes(), 0u);
    // An image made afterwards, maybe at the same address, is not given the dropped one's pixels.
    auto next = Unreadable(FileImage(TextureFormat::PNG, 8, 8, {1, 2, 3, 255}));
    Bind(next);
    AwaitDecodes();
    Bind(next);
    EXPECT_EQ(LevelWidth(0), 8);
}

TEST_F(GpuCache, ACacheGoneWhileDecodingLeavesNothingPending) {
    std::vector<std::shared_ptr<Texture2D>> textures;
    // No Sweep follows the Binds, so the decodes stay pending however fast the workers are.
    for (int i = 0; i < 6; ++i) {
        textures.push_back(Unreadable(FileImage(TextureFormat::PNG, 256, 256, {1, 2, 3, 255})));
        Bind(textures.back());
    }
    EXPECT_TRUE(GpuResourceCache::AnyUploadsPending());
    cache.reset();
    // The device would otherwise wait for uploads that never come.
    EXPECT_FALSE(GpuResourceCache::AnyUploadsPending());
    for (const auto& texture : textures)
        EXPECT_TRUE(texture->Image()->HasCpuData()) << "never uploaded, so still held";
}

}  // namespace
}  // namespace GpuTests
