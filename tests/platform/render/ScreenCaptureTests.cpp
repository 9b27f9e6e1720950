/*
 * Checks captured frames by reading pixels back and comparing them with what was drawn or asked
 * for. A screenshot is decoded here with zlib, chunk by chunk, and must match the frame in memory
 * byte for byte. The other tests open devices themselves, add them to the driven engine's runtime,
 * run frames, capture, and remove the device before its owner releases it. Where opening a device
 * throws, those tests skip instead of failing. The last test needs no engine and covers the
 * exceptions for a missing frame and an unwritable path.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "RenderFixture.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/Camera.h"
#include "support/DrivenEngine.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace RenderTests {
namespace {

using namespace Engine;

// The caller keeps at + 3 inside the vector, as nothing is checked here. Each byte is widened
// before its shift, since a plain byte promotes to int and 0x80 << 24 would not fit. Bytes 0, 0,
// 1, 0 give 256.
uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Reads back a PNG as FrameImage::WritePng writes it: one IDAT, filter 0 on every row.
FrameImage ReadPng(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
    FrameImage image;
    std::vector<uint8_t> packed;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes besides
    // its data. After the 8-byte signature, the 13 data bytes of IHDR put the next chunk at 8 + 12
    // + 13 = 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndian(file, at);
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and the 4 extra bytes.
        const uLong crc = crc32(0L, file.data() + at + 4, length + 4);
        EXPECT_EQ(crc, BigEndian(file, at + 8 + length)) << type;
        if (type == "IHDR") {
            image.width = static_cast<int>(BigEndian(file, at + 8));
            image.height = static_cast<int>(BigEndian(file, at + 12));
            EXPECT_EQ(file[at + 16], 8);  // bits
            EXPECT_EQ(file[at + 17], 6);  // RGBA
        } else if (type == "IDAT") {
            packed.insert(packed.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    const size_t row = static_cast<size_t>(image.width) * 4;
    // Each row is preceded by its filter byte: a 2 x 2 image has rows of 8 bytes and unpacks to (8
    // + 1) * 2 = 18.
    std::vector<uint8_t> raw((row + 1) * image.height);
    // Goes in as the buffer's capacity and comes back as the bytes written, so the comparison
    // after the call catches data that is too short.
    uLongf rawSize = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &rawSize, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    for (int y = 0; y < image.height; ++y) {
        EXPECT_EQ(raw[y * (row + 1)], 0) << "row filter";
        // Skips the filter byte. Filter 0 stores pixels unchanged, so the row is copied as it is;
        // with 8-byte rows, row 1 starts at 1 * 9 + 1 = 10.
        auto start = raw.begin() + static_cast<std::ptrdiff_t>(y * (row + 1) + 1);
        image.rgba.insert(image.rgba.end(), start, start + static_cast<std::ptrdiff_t>(row));
    }
    return image;
}

TEST_F(RenderTest, AScreenshotIsThePngOfTheLastFrame) {
    EXPECT_FALSE(device->CaptureFrame()) << "nothing is drawn before the first frame";
    // Top half red, bottom half blue, so a flipped image would show.
    Place(Quad(kFill / 2), MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1}), {0, kFill / 2, 0});
    Place(Quad(kFill / 2), MaterialOf("Mobile/DiffuseBaseX", {0, 0, 1, 1}), {0, -kFill / 2, 0});
    const FrameImage frame = Render();
    // At counts its second fraction from the top, so the quad at positive y is found at 0.25.
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.25f), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.75f), {0, 0, 1, 1}));

    TestSupport::TempFolder folder;
    device->CaptureScreenshot(folder / "frame.png");
    const FrameImage read = ReadPng(folder / "frame.png");
    EXPECT_EQ(read.width, frame.width);
    EXPECT_EQ(read.height, frame.height);
    EXPECT_EQ(read.rgba, frame.rgba);
}

// A device's screen turns as a phone's display does when the app asks for the other orientation
// (the screen's width and height swapped), so the frame has the proportions the scene is laid out
// for; a size the screen is merely told leaves it as it is. The window is one of SDL's offscreen
// driver, which needs no display.
TEST(DeviceScreen, TurnsWithTheOrientationAskedFor) {
    const TestSupport::ScopedEnvironment offscreen{"SDL_VIDEODRIVER", "offscreen"};
    const struct {
        const char* name;
        // A function for each kind, so that a device is made only in its own turn of the loop and
        // a failure is caught there.
        std::unique_ptr<GraphicsDevice> (*open)();
    } devices[] = {
        {"headless", [] { return OpenHeadlessDevice(96, 48); }},
        {"headless, opened in the background", [] { return HeadlessDeviceOpening(96, 48).Take(); }},
        {"window", [] { return OpenWindowDevice("Turns", 96, 48); }},
    };
    // The device opens as 96 x 48. PortraitUpsideDown comes twice because asking again for the
    // current orientation must not swap the sides back.
    const struct {
        ScreenOrientation orientation;
        int width, height;
    } turns[] = {
        {ScreenOrientation::Portrait, 48, 96},
        {ScreenOrientation::LandscapeLeft, 96, 48},
        {ScreenOrientation::PortraitUpsideDown, 48, 96},
        {ScreenOrientation::PortraitUpsideDown, 48, 96},
        {ScreenOrientation::LandscapeRight, 96, 48},
    };
    for (const auto& kind : devices) {
        SCOPED_TRACE(kind.name);
        TestSupport::DrivenEngine engine;
        std::unique_ptr<GraphicsDevice> device;
        try {
            device = kind.open();
        } catch (const std::exception& error) {
            // GTEST_SKIP returns from the whole test, so the kinds after this one are not run
            // either.
            GTEST_SKIP() << "No " << kind.name
                         << " OpenGL context can be made here: " << error.what();
        }
        engine.Runtime().AddSubsystem(device.get());
        for (const auto& turn : turns) {
            Screen::SetOrientation(turn.orientation);
            engine.Frames(2);
            const std::optional<FrameImage> frame = device->CaptureFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->width, turn.width) << static_cast<int>(turn.orientation);
            EXPECT_EQ(frame->height, turn.height) << static_cast<int>(turn.orientation);
            EXPECT_EQ(Screen::Width(), turn.width) << static_cast<int>(turn.orientation);
        }
        // The last turn left the screen at 96 x 48, so the frame stays 96 wide although the screen
        // was told 30.
        if (std::string(kind.name) != "window") {
            Screen::SetSize(30, 20);
            engine.Frame();
            EXPECT_EQ(device->CaptureFrame()->width, 96);
        }
        // The runtime was given a raw pointer, so the device is taken out before the unique_ptr
        // destroys it at the end of this pass.
        engine.Runtime().RemoveSubsystem(device.get());
    }
}

// The context made on another thread draws on the thread that takes it; a device is taken once;
// a size that is not positive fails as OpenHeadlessDevice fails; one never taken is closed.
TEST(HeadlessOpening, TheTakerDrawsWithTheContextMadeMeanwhile) {
    TestSupport::DrivenEngine engine;
    HeadlessDeviceOpening opening(32, 16);
    std::unique_ptr<GraphicsDevice> device;
    try {
        device = opening.Take();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "No headless OpenGL context can be made here: " << error.what();
    }
    EXPECT_THROW(opening.Take(), InvalidOperationException);
    // Taking the device already sets the screen's size, before it joins the runtime or draws a
    // frame.
    EXPECT_EQ(Screen::Width(), 32);
    EXPECT_NE(device->Name(), "");

    SceneObject::Create("Camera")->AddComponent<Camera>()->SetBackgroundColor({0, 1, 0, 1});
    engine.Runtime().AddSubsystem(device.get());
    engine.Frame();
    const std::optional<FrameImage> frame = device->CaptureFrame();
    ASSERT_TRUE(frame);
    // Byte offset of pixel (16, 8), the middle of 32 x 16: (32 * 8 + 16) * 4 = 1088.
    const size_t centre = (static_cast<size_t>(frame->width) * 8 + 16) * 4;
    EXPECT_EQ(std::vector<uint8_t>(frame->rgba.begin() + centre, frame->rgba.begin() + centre + 4),
              (std::vector<uint8_t>{0, 255, 0, 255}));
    engine.Runtime().RemoveSubsystem(device.get());

    EXPECT_THROW(HeadlessDeviceOpening(0, 16).Take(), ArgumentOutOfRangeException);
    // The unnamed temporary is destroyed at the end of this statement, so its destructor runs
    // without Take having been called.
    HeadlessDeviceOpening{32, 16};  // closed without being taken
}

TEST(RenderCapture, FailsWithAReasonWhereThereIsNoFrameOrNoFile) {
    NullGraphicsDevice null;
    TestSupport::TempFolder folder;
    EXPECT_THROW(null.CaptureScreenshot(folder / "frame.png"), InvalidOperationException);
    EXPECT_FALSE(std::filesystem::exists(folder / "frame.png"));

    // A valid image of one pixel, so that only the path can make the write fail: the folder
    // "missing" is never created.
    FrameImage image{1, 1, {1, 2, 3, 4}};
    EXPECT_THROW(image.WritePng(folder / "missing" / "frame.png"), IOException);
}

}  // namespace
}  // namespace RenderTests
