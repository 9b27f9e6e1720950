// Models of every kind a user packs, packed with the packer's defaults and opened as the player
// opens them, in walk mode and in the headset, drawn by a real OpenGL context: after 60 frames
// the model is in view, near the middle, neither lost nor filling the frame, and a rolled camera's
// horizon stays rolled as the camera was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GltfBuilder.h"
#include "GltfImporter.h"
#include "ModelSceneFixture.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/physics/CharacterController.h"
#include "platform/render/GraphicsDevice.h"
#include "support/TempFolder.h"

namespace {

using Engine::FrameImage;
using Engine::Vector3;
using PackTests::GltfBuilder;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::array<double, 4> kRed{0.9, 0.05, 0.05, 1};
constexpr std::array<double, 4> kGreen{0.1, 0.7, 0.1, 1};

// What of a frame's region shows the model's red: its share of the region, its centre (fractions
// of the region from the top left) and the direction of its long axis (degrees, counter-clockwise
// from the right, as the eye sees it).
struct Coverage {
    double share = 0;
    double x = 0, y = 0;
    double angle = 0;
};

bool IsRed(const FrameImage& frame, int x, int y) {
    const Engine::Color c = frame.Pixel(x, y);
    return c.r > 0.2f && c.r > c.g * 1.8f && c.r > c.b * 1.8f;
}

Coverage Measure(const FrameImage& frame, int left, int right,
                 bool (*inModel)(const FrameImage&, int, int) = IsRed) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = left; x < right; ++x) {
            if (!inModel(frame, x, y))
                continue;
            const double u = x - left, v = frame.height - 1 - y;  // y up, as angles are read
            n += 1;
            sx += u;
            sy += v;
            sxx += u * u;
            syy += v * v;
            sxy += u * v;
        }
    }
    Coverage c;
    const double area = double(right - left) * frame.height;
    c.share = n / area;
    if (n == 0)
        return c;
    const double mx = sx / n, my = sy / n;
    c.x = mx / (right - left);
    c.y = 1 - my / frame.height;
    const double vxx = sxx / n - mx * mx, vyy = syy / n - my * my, vxy = sxy / n - mx * my;
    c.angle = 0.5 * std::atan2(2 * vxy, vxx - vyy) * 180 / 3.14159265358979;
    return c;
}

// One kind of model: how it is built, what the packer should choose for it, and the roll its
// camera gives the view.
struct ModelKind {
    const char* name;
    std::function<void(GltfBuilder&)> build;
    bool gravity;
    std::optional<double> viewAngle;  // of the red bar in the image, when the model is a bar
};

void OneObject(GltfBuilder& model, GltfBuilder::Vec3 size, GltfBuilder::Node camera) {
    const int box = model.AddNode({.mesh = model.AddBox(size, kRed)});
    const int eye = model.AddNode(camera);
    model.SetRoots({box, eye});
}

const ModelKind kKinds[] = {
    {"ObjectFloatingInSpace",
     [](GltfBuilder& model) {
         OneObject(model, {1, 1, 1}, {.translation = {0, 0, 3}, .camera = model.AddCamera(0.8)});
     },
     false, std::nullopt},
    {"BuildingWithAFloorUnderTheCamera",
     [](GltfBuilder& model) {
         const int floor = model.AddNode(
             {.translation = {0, -0.1, -5}, .mesh = model.AddBox({20, 0.2, 30}, kGreen)});
         const int pillar =
             model.AddNode({.translation = {0, 1, -5}, .mesh = model.AddBox({1, 2, 1}, kRed)});
         const int eye =
             model.AddNode({.translation = {0, 1.6, 0}, .camera = model.AddCamera(0.8)});
         model.SetRoots({floor, pillar, eye});
     },
     true, std::nullopt},
    {"SixCentimetreModel",
     [](GltfBuilder& model) {
         OneObject(model, {0.06, 0.06, 0.06},
                   {.translation = {0, 0, 0.15}, .camera = model.AddCamera(0.7)});
     },
     false, std::nullopt},
    {"TwoThousandUnitsAcrossSeenFrom1600",
     [](GltfBuilder& model) {
         OneObject(model, {2000, 600, 600},
                   {.translation = {0, 0, 1900}, .camera = model.AddCamera(0.8)});
     },
     false, std::nullopt},
    {"CameraLookingDown40Degrees",
     [](GltfBuilder& model) {
         const double pitch = 40 * 3.14159265358979 / 180;
         OneObject(model, {1, 1, 1},
                   {.translation = {0, 3 * std::sin(pitch), 3 * std::cos(pitch)},
                    .rotation = GltfBuilder::AngleAxis(-40, {1, 0, 0}),
                    .camera = model.AddCamera(0.8)});
     },
     false, std::nullopt},
    {"CameraUnderAParentScaledAndRolled",
     [](GltfBuilder& model) {
         // A bar across the view; the camera 3 units in front of it, under a parent that scales
         // inches to metres and rolls 30 degrees about the line of sight.
         const int bar = model.AddNode({.mesh = model.AddBox({2, 0.2, 0.2}, kRed)});
         const int eye =
             model.AddNode({.translation = {0, 0, 3 / 0.0254}, .camera = model.AddCamera(0.8)});
         const int parent = model.AddNode({.rotation = GltfBuilder::AngleAxis(30, {0, 0, 1}),
                                           .scale = {0.0254, 0.0254, 0.0254},
                                           .children = {eye}});
         model.SetRoots({bar, parent});
     },
     // Rolled counter-clockwise, the camera sees the bar turned clockwise.
     false, -30.0},
    {"SkinnedFigure",
     [](GltfBuilder& model) {
         // glTF places a skinned mesh by its joints, whatever its own node says: the figure
         // stands at the origin, its upper half raised by the upper joint, not 50 units aside.
         const int upper = model.AddNode({.translation = {0, 0.5, 0}});
         const int lower = model.AddNode({.children = {upper}});
         const int figure = model.AddNode({.translation = {50, 0, 0},
                                           .mesh = model.AddSkinnedBox({0.6, 1, 0.6}, kRed),
                                           .skin = model.AddSkin({lower, upper})});
         const int eye =
             model.AddNode({.translation = {0, 0.25, 4}, .camera = model.AddCamera(0.8)});
         model.SetRoots({lower, figure, eye});
     },
     // Upright and half again as tall as it is wide seen from the side.
     false, 90.0},
};

// A headless OpenGL context drawing the player's model scene path.
class PackedModelTest : public testing::Test {
  protected:
    void SetUp() override {
        run.emplace();
        try {
            device = Engine::OpenHeadlessDevice(kWidth, kHeight);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "No headless OpenGL context can be made here: " << error.what();
        }
        Engine::Screen::SetSize(kWidth, kHeight);
        run->Engine().Runtime().AddSubsystem(device.get());
    }
    void TearDown() override {
        if (device)
            run->Engine().Runtime().RemoveSubsystem(device.get());
        device.reset();
        run.reset();
    }

    // Packs the model with the packer's defaults and opens it; answers the packer's choice.
    Quillmere::Pack::ImportedScene PackAndOpen(const std::function<void(GltfBuilder&)>& build,
                                               bool vr) {
        GltfBuilder model;
        build(model);
        model.Save(folder / "model.gltf");
        auto scene = Quillmere::Pack::ImportGltf(folder / "model.gltf", {});
        run->OpenRoots(scene.Roots(), vr, "Model");
        return scene;
    }

    FrameImage FrameAfter(int frames) {
        run->Frames(frames);
        std::optional<FrameImage> frame = device->CaptureFrame();
        EXPECT_TRUE(frame);
        return frame ? *frame : FrameImage{};
    }

    TestSupport::TempFolder folder;
    std::optional<TestSupport::ModelSceneRun> run;
    std::unique_ptr<Engine::GraphicsDevice> device;
};

class ModelInViewTest : public PackedModelTest,
                        public testing::WithParamInterface<std::tuple<ModelKind, bool>> {};

TEST_P(ModelInViewTest, TheModelIsInViewAfter60Frames) {
    const auto& [kind, vr] = GetParam();
    const auto packed = PackAndOpen(kind.build, vr);
    EXPECT_EQ(packed.useGravity, kind.gravity) << packed.gravityReason;
    const FrameImage frame = FrameAfter(60);
    ASSERT_EQ(frame.width, kWidth);
    // Walk mode is one view; the headset is one view per half of the screen.
    const int views = vr ? 2 : 1;
    for (int view = 0; view < views; ++view) {
        SCOPED_TRACE(vr ? (view == 0 ? "left eye" : "right eye") : "walk mode");
        const Coverage c = Measure(frame, view * kWidth / views, (view + 1) * kWidth / views);
        EXPECT_GT(c.share, 0.005) << "the model is out of view";
        EXPECT_LT(c.share, 0.9) << "the model fills the view";
        EXPECT_NEAR(c.x, 0.5, 0.2);
        EXPECT_NEAR(c.y, 0.5, 0.25);
        if (kind.viewAngle) {
            // An axis has no direction: 90 and -90 degrees are the same upright line.
            const double apart = std::remainder(c.angle - *kind.viewAngle, 180.0);
            EXPECT_NEAR(apart, 0, 6) << "the long axis lies at " << c.angle << " degrees";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModelInViewTest,
                         testing::Combine(testing::ValuesIn(kKinds), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<ModelKind, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Headset" : "_Walk");
                         });

// A surface a ten-thousandth of the scene's size in front of another: at the planes the scene
// set-up chooses, the nearer one hides the farther one wholly, from as far away as the whole model
// is big. Both colourings, so that whichever the renderer draws last is once the farther one.
class DepthPrecisionTest : public PackedModelTest, public testing::WithParamInterface<bool> {};

TEST_P(DepthPrecisionTest, SurfacesATenThousandthOfTheSceneApartDoNotFight) {
    if (!device)
        return;
    const bool redInFront = GetParam();
    PackAndOpen(
        [redInFront](GltfBuilder& model) {
            const int block =
                model.AddNode({.mesh = model.AddBox({2000, 600, 600}, redInFront ? kGreen : kRed)});
            const int face =
                model.AddNode({.translation = {0, 0, 300 + 0.2},
                               .mesh = model.AddQuad(1200, 400, redInFront ? kRed : kGreen)});
            const int eye =
                model.AddNode({.translation = {0, 0, 1900}, .camera = model.AddCamera(0.8)});
            model.SetRoots({block, face, eye});
        },
        false);
    const FrameImage frame = FrameAfter(3);
    ASSERT_EQ(frame.width, kWidth);
    // The face covers the middle of the view: a third of its width, a fifth of its height.
    int front = 0, behind = 0;
    for (int y = kHeight * 2 / 5; y < kHeight * 3 / 5; ++y) {
        for (int x = kWidth / 3; x < kWidth * 2 / 3; ++x) {
            const bool red = IsRed(frame, x, y);
            const Engine::Color c = frame.Pixel(x, y);
            const bool green = c.g > c.r * 1.8f && c.g > c.b * 1.8f;
            front += redInFront ? red : green;
            behind += redInFront ? green : red;
        }
    }
    EXPECT_EQ(behind, 0) << "the farther surface shows through in " << behind << " pixels";
    EXPECT_EQ(front, (kWidth * 2 / 3 - kWidth / 3) * (kHeight * 3 / 5 - kHeight * 2 / 5));
}

INSTANTIATE_TEST_SUITE_P(Colourings, DepthPrecisionTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "RedInFront" : "GreenInFront");
                         });

// The same bundle gives the same pose at the same frame, however the frames were paced: the viewer
// falls onto the floor and stands there.
TEST(ModelLandingTest, TheViewerLandsInTheSamePoseWhateverTheFramePace) {
    for (bool vr : {false, true}) {
        SCOPED_TRACE(vr ? "headset" : "walk mode");
        std::vector<Vector3> eyes;
        float skin = 0;
        for (const double pace : {1.0 / 60, 1.0 / 23}) {
            TestSupport::TempFolder folder;
            TestSupport::ModelSceneRun run;
            GltfBuilder model;
            kKinds[1].build(model);
            model.Save(folder / "building.gltf");
            auto scene = Quillmere::Pack::ImportGltf(folder / "building.gltf", {});
            ASSERT_TRUE(scene.useGravity);
            run.OpenRoots(scene.Roots(), vr, "Building");
            run.Engine().Frames(60, pace);
            const auto* camera =
                run.Root("CameraContainer")->GetComponentInChildren<Engine::Camera>();
            eyes.push_back(camera->GetTransform().Position());
            skin = run.Root("CameraContainer")
                       ->GetComponentInChildren<Engine::CharacterController>()
                       ->SkinWidth();
        }
        EXPECT_NEAR(Vector3::Distance(eyes[0], eyes[1]), 0, 1e-4f);
        // Standing on the floor (its top at 0): the walker's eye 1.5 above its feet, the
        // headset's 1.75, each plus the body's skin.
        EXPECT_NEAR(eyes[0].y, (vr ? 1.75f : 1.5f) + skin, 0.01f);
    }
}

}  // namespace
