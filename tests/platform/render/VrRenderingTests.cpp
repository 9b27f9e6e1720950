#include <cmath>
#include <functional>
#include <string>

#include "RenderFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/XRSettings.h"
#include "platform/input/HeadTracker.h"
#include "platform/input/Input.h"

namespace RenderTests {
namespace {

using namespace Engine;

constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 128;

// Where the bright pixels of one column range lie.
struct Blob {
    int pixels = 0;
    float centre = 0;  // the mean column, as a fraction of the range's width
};

Blob FindBlob(const FrameImage& image, int fromColumn, int toColumn,
              const std::function<bool(Color)>& matches) {
    Blob blob;
    double sum = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = fromColumn; x < toColumn; ++x) {
            if (matches(image.Pixel(x, y))) {
                ++blob.pixels;
                sum += x - fromColumn + 0.5;
            }
        }
    }
    if (blob.pixels > 0)
        blob.centre = static_cast<float>(sum / blob.pixels / (toColumn - fromColumn));
    return blob;
}

bool IsWhite(Color c) {
    return Brightness(c) > 2.4f;
}
bool IsRed(Color c) {
    return c.r > 0.8f && c.g < 0.2f && c.b < 0.2f;
}

// Loads its device in the middle of the frame it first runs in.
class DeviceLoader final : public Behaviour {
  public:
    std::string device;

  protected:
    void Update() override {
        if (!device.empty())
            XRSettings::LoadDeviceByName(std::exchange(device, {}));
    }
};

// The render fixture on a wide screen, so that each eye gets a square half of 128 x 128, with
// VR switched off around each test (the headset settings live as long as the process).
class VrRenderTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped())
            return;
        engine.Runtime().RemoveSubsystem(device.get());
        device.reset();
        device = OpenHeadlessDevice(kScreenWidth, kScreenHeight);
        engine.Runtime().AddSubsystem(device.get());
        XRSettings::SetEnabled(false);
        XRSettings::SetEyeTextureResolutionScale(1.0f);
    }
    void TearDown() override {
        XRSettings::SetEnabled(false);
        XRSettings::SetEyeTextureResolutionScale(1.0f);
        RenderTest::TearDown();
    }

    // The cardboard device loaded (by the frame loop, at the next frame's start) and VR on.
    void UseCardboard(const std::string& name = "Cardboard") {
        XRSettings::LoadDeviceByName(name);
        XRSettings::SetEnabled(true);
    }
    // A small white square half a unit in front of the camera.
    void PlaceSquareAhead() {
        Place(Quad(0.05f), MaterialOf("Mobile/DiffuseBaseX", Color::White()), {0, 0, -0.5f});
    }
    // A white wall that fills any view of it.
    void PlaceWall() { Place(Quad(5), MaterialOf("Mobile/DiffuseBaseX", Color::White()), {}); }
};

TEST_F(VrRenderTest, EachHalfShowsItsEyesViewOfTheObjectAhead) {
    PlaceSquareAhead();
    UseCardboard("CARDBOARD");  // the device's name matches in any case
    const FrameImage frame = Render();
    ASSERT_EQ(frame.width, kScreenWidth);
    const Blob left = FindBlob(frame, 0, kScreenWidth / 2, IsWhite);
    const Blob right = FindBlob(frame, kScreenWidth / 2, kScreenWidth, IsWhite);
    ASSERT_GT(left.pixels, 50);
    ASSERT_GT(right.pixels, 50);
    EXPECT_NEAR(left.pixels, right.pixels, left.pixels / 5);
    // The left eye sits 0.032 to the left, so it sees the square to the right of its centre:
    // 0.032 / (0.5 * tan 30) of the half-width in clip space, half that as a fraction.
    const float shift = 0.032f / (0.5f * kFill) / 2;
    EXPECT_NEAR(left.centre, 0.5f + shift, 0.015f);
    EXPECT_NEAR(right.centre, 0.5f - shift, 0.015f);
    EXPECT_EQ(device->LastFrameStats().cameras, 1);
}

TEST_F(VrRenderTest, TheLensBlacksOutTheCornersOfEachHalf) {
    PlaceWall();
    UseCardboard();
    const FrameImage frame = Render();
    for (float half : {0.0f, 0.5f}) {
        SCOPED_TRACE(half == 0 ? "left half" : "right half");
        auto at = [&](float fx, float fy) { return At(frame, half + fx / 2, fy); };
        EXPECT_TRUE(Near(at(0.5f, 0.5f), Color::White()));
        for (float fx : {0.02f, 0.98f}) {
            for (float fy : {0.02f, 0.98f})
                EXPECT_TRUE(Near(at(fx, fy), Color::Black())) << fx << ", " << fy;
        }
        // Barrel distortion: the middle of a side edge samples beyond the texture too.
        EXPECT_TRUE(Near(at(0.02f, 0.5f), Color::Black()));
    }
}

TEST_F(VrRenderTest, WithVrOffTheFrameIsOneViewOfAllCameras) {
    PlaceSquareAhead();
    PlaceWall();  // behind the square, so the frame's corners show it
    // A second camera drawn after the main one, over a red square of its own.
    SceneObject* second = SceneObject::Create("Second camera");
    second->GetTransform().SetPosition({20, 0, -1});
    second->AddComponent<Camera>()->SetDepth(1);
    Place(Quad(2), MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1}), {20, 0, 0});

    XRSettings::LoadDeviceByName("cardboard");
    XRSettings::SetEnabled(false);
    FrameImage frame = Render();
    EXPECT_TRUE(Near(At(frame, 0.01f, 0.01f), {1, 0, 0, 1})) << "the second camera draws over";
    EXPECT_EQ(device->Targets().eyeWidth, 0);
    EXPECT_EQ(device->Targets().width, kScreenWidth);
    EXPECT_EQ(device->LastFrameStats().cameras, 2);

    // In VR only the main camera is drawn: no red anywhere, the wall lit in each half's centre.
    XRSettings::SetEnabled(true);
    frame = Render();
    EXPECT_EQ(FindBlob(frame, 0, kScreenWidth, IsRed).pixels, 0);
    EXPECT_TRUE(Near(At(frame, 0.25f, 0.2f), Color::White()));
    EXPECT_TRUE(Near(At(frame, 0.75f, 0.2f), Color::White()));
    EXPECT_EQ(device->LastFrameStats().cameras, 1);
}

TEST_F(VrRenderTest, EyeTexturesAreHalfTheScreenAtTheResolutionScale) {
    PlaceSquareAhead();
    UseCardboard();
    const struct {
        float scale;
        int width, height;
    } cases[] = {{1.0f, 128, 128}, {0.5f, 64, 64}, {1.5f, 192, 192}, {0.3f, 38, 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        XRSettings::SetEyeTextureResolutionScale(c.scale);
        const FrameImage frame = Render();
        const RenderTargetInfo targets = device->Targets();
        EXPECT_EQ(targets.eyeWidth, c.width);
        EXPECT_EQ(targets.eyeHeight, c.height);
        // The driver may round the level's two samples up.
        EXPECT_GE(targets.samples, 2) << "quality level 4 multisamples the eyes too";
        // Whatever the eyes' size, the screen shows both of them.
        EXPECT_EQ(frame.width, kScreenWidth);
        EXPECT_GT(FindBlob(frame, 0, kScreenWidth / 2, IsWhite).pixels, 20);
        EXPECT_GT(FindBlob(frame, kScreenWidth / 2, kScreenWidth, IsWhite).pixels, 20);
    }
}

// The head turned a quarter to the right, by the phone's gyroscope or by dragging the mouse.
struct HeadTurn {
    const char* by;
    void (*turn)();
};

class VrHeadTurnTest : public VrRenderTest, public ::testing::WithParamInterface<HeadTurn> {};

TEST_P(VrHeadTurnTest, LooksAtWhatIsToTheRight) {
    PlaceSquareAhead();
    // A red square half a unit to the camera's right, facing it.
    Place(Quad(0.05f), MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1}), {0.5f, 0, -1},
          Quaternion::AngleAxis(90, Vector3::Up()));
    UseCardboard();
    FrameImage frame = Render();
    ASSERT_GT(FindBlob(frame, 0, kScreenWidth / 2, IsWhite).pixels, 50);
    ASSERT_EQ(FindBlob(frame, 0, kScreenWidth, IsRed).pixels, 0);

    GetParam().turn();
    frame = Render();
    EXPECT_EQ(FindBlob(frame, 0, kScreenWidth, IsWhite).pixels, 0);
    for (int half = 0; half < 2; ++half) {
        const Blob red =
            FindBlob(frame, half * kScreenWidth / 2, (half + 1) * kScreenWidth / 2, IsRed);
        EXPECT_GT(red.pixels, 50) << "half " << half;
        EXPECT_NEAR(red.centre, 0.5f, 0.1f) << "half " << half;
    }
    // The head turns the camera itself, so whatever reads where it looks follows the gaze.
    const Vector3 gaze = camera->GetTransform().Forward();
    EXPECT_NEAR(gaze.x, 1, 1e-3f);
    EXPECT_NEAR(gaze.z, 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Vr, VrHeadTurnTest,
    ::testing::Values(
        HeadTurn{"Gyroscope",
                 [] { Input::InjectGyroAttitude(Quaternion::AngleAxis(90, Vector3::Up())); }},
        HeadTurn{"MouseDrag",
                 [] {
                     Input::InjectMouseDrag({90 / HeadTracker::kDegreesPerPixel, 0});
                 }}),
    [](const ::testing::TestParamInfo<HeadTurn>& info) { return std::string(info.param.by); });

TEST_F(VrRenderTest, ADeviceLoadedDuringAFrameTakesEffectTheNextFrame) {
    PlaceSquareAhead();
    XRSettings::LoadDeviceByName("None");
    XRSettings::SetEnabled(true);
    engine.Frame();
    ASSERT_EQ(XRSettings::LoadedDeviceName(), "None");
    SceneObject::Create("Loader")->AddComponent<DeviceLoader>()->device = "cardboard";

    // The frame that asks for the device is still a single view: one square in the middle.
    FrameImage frame = Render();
    EXPECT_EQ(XRSettings::LoadedDeviceName(), "None");
    EXPECT_EQ(XRSettings::PendingDeviceName(), "cardboard");
    EXPECT_EQ(device->Targets().eyeWidth, 0);
    const Blob single = FindBlob(frame, 0, kScreenWidth, IsWhite);
    EXPECT_GT(single.pixels, 50);
    EXPECT_NEAR(single.centre, 0.5f, 0.01f);

    frame = Render();
    EXPECT_EQ(XRSettings::LoadedDeviceName(), "cardboard");
    EXPECT_EQ(device->Targets().eyeWidth, kScreenWidth / 2);
    EXPECT_GT(FindBlob(frame, 0, kScreenWidth / 2, IsWhite).pixels, 50);
    EXPECT_GT(FindBlob(frame, kScreenWidth / 2, kScreenWidth, IsWhite).pixels, 50);
}

}  // namespace
}  // namespace RenderTests
