/*
 * Opens model scenes for walking or for the headset and checks what is set up in them once they
 * are active: the rig, the controls, the quality adaptation and the settings read from the model.
 * A test describes a building, changes the part it is about, hands it to run.Open and then
 * alternates injected input with frames. Motion is judged by where the camera or the rig stands
 * after a known number of frames. Other tests break the set-up at different points and check that
 * the back key still leaves the scene and releases the bundle, or that the next model is set up
 * normally.
 */
#include "viewing/AssetBoundleManager.h"

#include <gtest/gtest.h>

#include <functional>

#include "ModelSceneFixture.h"
#include "ObjectTemplates.h"
#include "executioncontext/QuillmereExecutionContext.h"
#include "input/PlayerController.h"
#include "input/VirtualJoystick.h"
#include "platform/audio/AudioSource.h"
#include "platform/characters/FirstPersonController.h"
#include "platform/engine/Application.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/XRSettings.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/input/HeadTracker.h"
#include "platform/input/Input.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "quality/QualityAdaption.h"
#include "shell/ActionsBackButtonManager.h"
#include "support/LogCapture.h"
#include "viewing/ModelSceneFit.h"

namespace {

using Corvane::Core::QualityAdaption;
using Corvane::Quillmere::AssetBoundleManager;
using Corvane::Quillmere::ModelSceneFit;
using Corvane::Quillmere::PlayerController;
using Corvane::Quillmere::QuillmereExecutionContext;
using Engine::Input;
using Engine::SceneObject;
using Engine::Vector3;
using TestSupport::Building;
using TestSupport::ModelSceneContents;
using TestSupport::ModelSceneRun;

// Looks at direct children only and gives the first match. The tests use nullptr to show that an
// object was not created, so it is a normal result; the parent itself must not be null.
SceneObject* ChildNamed(const SceneObject* parent, const std::string& name) {
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        if (parent->Child(i)->Name() == name)
            return parent->Child(i);
    }
    return nullptr;
}

class ModelSceneSetUpTest : public testing::Test {
  protected:
    // Keeps the mouse from counting as a finger, so the touches in these tests are the ones they
    // inject by index.
    void SetUp() override { Input::SetMouseAsTouch(false); }

    // Gives the walk-mode controller, or nullptr when the scene has no rig or the set-up stopped
    // before adding one. It is looked up anew on each call, because opening another scene brings
    // other objects.
    SceneObject* Walker() const {
        SceneObject* rig = run.Root("CameraContainer");
        return rig ? ChildNamed(rig, "MobileFPSController") : nullptr;
    }
    // World position of the walk camera. Walker() is not checked here, so this is for scenes whose
    // walk set-up has succeeded.
    Vector3 WalkerEyes() const {
        return Walker()->GetComponentInChildren<Engine::Camera>()->GetTransform().Position();
    }
    // A finger on the walking pad (lower left) pushed up, and held there.
    void PushWalkingPadUp() {
        // Touch and move fall in separate frames, so the pad first sees where the finger lands and
        // then a push of 190 - 130 = 60 pixels. Finger 0 stays down until a test lifts it.
        Input::InjectTouchDown(0, {130, 130});
        run.Frames(1);
        Input::InjectTouchMove(0, {130, 190});
        run.Frames(1);
    }

    ModelSceneRun run;
};

TEST_F(ModelSceneSetUpTest, AWalkModelSceneIsSetUpOnceItIsActive) {
    // Starting in portrait makes the landscape check below show a real change.
    Engine::Screen::SetOrientation(Engine::ScreenOrientation::Portrait);
    run.Open(Building(), false);
    SceneObject* container = run.Root("Container");
    SceneObject* rig = run.Root("CameraContainer");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(rig, nullptr);

    EXPECT_EQ(Engine::Screen::Orientation(), Engine::ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(Engine::RenderSettings::GetAmbientMode(), Engine::AmbientMode::Trilight);
    EXPECT_NE(ChildNamed(container, "AlwaysActiveObject"), nullptr);
    EXPECT_NE(ChildNamed(container, "MobileDualTouchControls"), nullptr);
    EXPECT_EQ(ChildNamed(container, "MobileDualTouchControlsTablet"), nullptr);
    ASSERT_NE(Walker(), nullptr);
    // The settings object was read and is gone, as is the scene's own camera.
    run.Frames(1);
    EXPECT_EQ(run.Root("SettingsTextGameObject"), nullptr);
    EXPECT_EQ(ChildNamed(rig, "Camera"), nullptr);
    const auto cameras = rig->GetComponentsInChildren<Engine::Camera>();
    // Exactly one camera means that the walker's has come and the scene's own has gone.
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_NE(cameras.front()->GetComponent<Engine::Light>(), nullptr) << "no head light";

    const auto* quality = container->GetComponentInChildren<QualityAdaption>();
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->CurrentQualityConfigurationIndex(),
              QuillmereExecutionContext::DefaultFpsQualityConfigurationIndex());
    // Walk mode keeps the adaptation's own band.
    EXPECT_FLOAT_EQ(quality->LowerFPSThreshold, 25);
    EXPECT_FLOAT_EQ(quality->UpperFPSThreshold, 40);

    const auto& settings = AssetBoundleManager::Instance()->ModelSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->version, "1.0.0");
    EXPECT_TRUE(rig->GetComponent<Engine::Rigidbody>()->UseGravity());
    EXPECT_FALSE(Engine::XRSettings::Enabled());
}

TEST_F(ModelSceneSetUpTest, TheWalkerLandsClimbsTheStairsAndStopsAtTheWall) {
    run.Open(Building(), false);
    // Dropped from 2.5: the eyes come to rest 1.5 above the floor, and the skin the controller
    // keeps between itself and what it stands on.
    run.Frames(120);
    // The resting height includes this gap, so it is read from the controller instead of being
    // written into the expected heights.
    const float skin = Walker()->GetComponent<Engine::CharacterController>()->SkinWidth();
    EXPECT_NEAR(WalkerEyes().y, 1.5f + skin, 0.01f);
    EXPECT_TRUE(Walker()->GetComponent<Engine::CharacterController>()->IsGrounded());

    // The finger is not lifted again, so the walker is pushed forward through all 900 frames, up
    // the stairs and on against the wall.
    PushWalkingPadUp();
    float highest = 0;
    for (int frame = 0; frame < 900; ++frame) {
        run.Frames(1);
        // The final height alone would miss a hop on the way up, so the highest point of the whole
        // walk is kept. The upper floor puts the eyes at 4.5, which is 3 above their height on the
        // lower one.
        highest = std::max(highest, WalkerEyes().y);
    }
    const Vector3 eyes = WalkerEyes();
    EXPECT_NEAR(eyes.y, 4.5f + skin, 0.01f) << "not on the upper floor";
    EXPECT_LE(highest, 4.5f + skin + 0.05f) << "flew above the upper floor";
    // Both bounds are needed: the eyes must end between 13.5 and 13.8, close to the wall at 14 but
    // not in it.
    EXPECT_GT(eyes.z, 13.5f) << "did not reach the wall";
    EXPECT_LT(eyes.z, 14.0f - 0.2f) << "went into or through the wall";
    EXPECT_NEAR(eyes.x, 0, 0.01f) << "drifted sideways";
}

TEST_F(ModelSceneSetUpTest, WithoutGravityTheWalkerKeepsItsHeight) {
    ModelSceneContents building = Building();
    building.settings = R"({"quillmereSettings":{"useGravity":false}})";
    run.Open(building, false);
    run.Frames(30);
    // Checked once at rest and again after walking, since a fall could start in either state; 2.5
    // is the height the walker starts from.
    EXPECT_NEAR(WalkerEyes().y, 2.5f, 1e-4f);
    PushWalkingPadUp();
    run.Frames(60);
    EXPECT_NEAR(WalkerEyes().y, 2.5f, 1e-4f);
    EXPECT_GT(WalkerEyes().z, 1.0f) << "did not walk";
    EXPECT_FALSE(run.Root("CameraContainer")->GetComponent<Engine::Rigidbody>()->UseGravity());
}

TEST_F(ModelSceneSetUpTest, LiftingTheFingerStopsTheWalker) {
    run.Open(Building(), false);
    run.Frames(60);
    PushWalkingPadUp();
    run.Frames(20);
    Input::InjectTouchUp(0, {130, 190});
    // Lets the release take effect before the resting place is noted.
    run.Frames(2);
    const float stoppedAt = WalkerEyes().z;
    run.Frames(30);
    // Without this check a walker that never moved would pass the comparison below.
    EXPECT_GT(stoppedAt, 0.3f);
    EXPECT_NEAR(WalkerEyes().z, stoppedAt, 1e-4f);
}

TEST_F(ModelSceneSetUpTest, InTheHeadsetTheTriggerTogglesWalkingAlongTheGaze) {
    ModelSceneContents building = Building();
    // Starts the rig just above its resting height, so it has little to fall before the position
    // checks.
    building.cameraContainer = {0, 0.6f, 0};
    run.Open(building, true);
    SceneObject* rig = run.Root("CameraContainer");
    SceneObject* container = run.Root("Container");
    // In the headset the walking component sits on the rig itself, not on a child as the walk-mode
    // controller does.
    auto* walker = rig->GetComponent<PlayerController>();
    ASSERT_NE(walker, nullptr);
    EXPECT_NE(ChildNamed(container, "VrComponents"), nullptr);
    const auto* quality = container->GetComponentInChildren<QualityAdaption>();
    // The headset has a higher band than walk mode: 38 to 59 here against 25 to 40 there.
    EXPECT_FLOAT_EQ(quality->LowerFPSThreshold, 38);
    EXPECT_FLOAT_EQ(quality->UpperFPSThreshold, 59);
    EXPECT_EQ(quality->CurrentQualityConfigurationIndex(),
              QuillmereExecutionContext::DefaultVrQualityConfigurationIndex());
    EXPECT_FLOAT_EQ(Engine::XRSettings::EyeTextureResolutionScale(), 0.5f);
    // The rig stands on the floor; the device is there from the next frame, VR on with it.
    run.Frames(30);
    EXPECT_EQ(Engine::XRSettings::LoadedDeviceName(), "cardboard");
    EXPECT_TRUE(Engine::XRSettings::Enabled());
    // A reticle in the middle of each eye's half.
    std::vector<Engine::Rect> reticle;
    for (const auto& command : Engine::GUI::Commands()) {
        if (command.kind == Engine::GUI::Command::Kind::Texture)
            reticle.push_back(command.position);
    }
    ASSERT_EQ(reticle.size(), 2u);
    // The screen is 1280 by 720, so each eye has 640 pixels across and the centres lie at 320 and
    // 960, both at height 360.
    EXPECT_FLOAT_EQ(reticle[0].x + reticle[0].width / 2, 1280 * 0.25f);
    EXPECT_FLOAT_EQ(reticle[1].x + reticle[1].width / 2, 1280 * 0.75f);
    EXPECT_FLOAT_EQ(reticle[0].y + reticle[0].height / 2, 360);
    const auto* controller = rig->GetComponent<Engine::CharacterController>();
    EXPECT_FLOAT_EQ(controller->Radius(), 0.2f);
    EXPECT_FLOAT_EQ(controller->Height(), 1.0f);
    EXPECT_FLOAT_EQ(controller->StepOffset(), 0.45f);
    const auto* body = rig->GetComponent<Engine::Rigidbody>();
    EXPECT_TRUE(body->UseGravity());
    // Forces do not move a kinematic body, so the gravity flag above shows what the settings asked
    // for and not what carries the rig.
    EXPECT_TRUE(body->IsKinematic());
    // Half of the controller's height of 1.0, plus its skin, is where the rig comes to rest.
    EXPECT_NEAR(rig->GetTransform().Position().y, 0.5f + controller->SkinWidth(), 0.01f);
    auto* eyes = rig->GetComponentInChildren<Engine::Camera>();
    // Relative to the rig: resting at 0.5, it has its eyes 1.75 above the floor, the skin aside.
    EXPECT_EQ(eyes->GetTransform().LocalPosition(), (Vector3{0, 1.25f, 0}));
    // Clipping planes from the model: near enough to come up to a wall, far enough for the whole
    // building from twice as far away.
    const Engine::Bounds model = ModelSceneFit::ModelBounds(*container);
    EXPECT_LE(eyes->NearClipPlane(), ModelSceneFit::MAX_NEAR_PLANE);
    // A perspective projection needs a near plane greater than zero.
    EXPECT_GT(eyes->NearClipPlane(), 0);
    const Vector3 eye = eyes->GetTransform().Position();
    // Distance to the centre plus the length of the extents reaches past the farthest corner of
    // the bounds. With a distance of 10 and extents of length 8, the far plane must lie beyond 2 *
    // 18 = 36.
    EXPECT_GT(eyes->FarClipPlane(),
              2 * (Vector3::Distance(eye, model.center) + model.extents.Magnitude()));

    // One press starts walking: 0.04 a frame along the gaze; holding does nothing more.
    Input::InjectKey(Engine::KeyCode::Return, true);
    run.Frames(1);
    EXPECT_TRUE(walker->IsWalking());
    const float start = rig->GetTransform().Position().z;
    run.Frames(10);
    // Ten frames at 0.04 each make 0.4.
    EXPECT_NEAR(rig->GetTransform().Position().z - start, 0.4f, 1e-3f);
    Input::InjectKey(Engine::KeyCode::Return, false);
    run.Frames(1);
    // Letting the key go is no toggle either; only a new press stops the walk.
    EXPECT_TRUE(walker->IsWalking());
    // The next press, here from a controller's return key (code 10), stops it.
    Input::InjectKeyPress(PlayerController::BluetoothReturn);
    run.Frames(1);
    EXPECT_FALSE(walker->IsWalking());
    const float stopped = rig->GetTransform().Position().z;
    run.Frames(10);
    EXPECT_FLOAT_EQ(rig->GetTransform().Position().z, stopped);
}

// The head turns the rig's camera itself, so gaze walking goes where the user looks: a head
// turned right walks right, a head looking down walks down (without gravity).
void WalksAlongTheTurnedHead(ModelSceneRun& run, const std::function<void()>& turn,
                             Vector3 direction) {
    ModelSceneContents building = Building();
    // Gravity is off so that a walk downward is not mixed with falling or stopped by the floor.
    building.settings = R"({"version":"1.0.0","quillmereSettings":{"useGravity":false}})";
    run.Open(building, true);
    run.Frames(2);  // the headset is on
    ASSERT_TRUE(Engine::HeadTracker::HeadsetActive());
    turn();
    run.Frames(1);
    SceneObject* rig = run.Root("CameraContainer");
    const Vector3 gaze = rig->GetComponentInChildren<Engine::Camera>()->GetTransform().Forward();
    // The dot product of two unit vectors is the cosine of the angle between them, so a tolerance
    // of 0.001 allows about 2.6 degrees.
    EXPECT_NEAR(Vector3::Dot(gaze, direction), 1, 1e-3f);
    Input::InjectKeyPress(Engine::KeyCode::Return);
    run.Frames(1);
    // Taken after the frame that handles the press, so exactly ten steps of 0.04 follow.
    const Vector3 start = rig->GetTransform().Position();
    run.Frames(10);
    const Vector3 walked = rig->GetTransform().Position() - start;
    EXPECT_NEAR(walked.Magnitude(), 0.4f, 1e-3f);
    EXPECT_NEAR(Vector3::Dot(walked.Normalized(), direction), 1, 1e-3f);
}

TEST_F(ModelSceneSetUpTest, InTheHeadsetAHeadTurnedByTheGyroscopeWalksThatWay) {
    // A quarter turn about the up axis takes the forward direction, +z, to +x, the direction
    // expected below.
    WalksAlongTheTurnedHead(
        run, [] { Input::InjectGyroAttitude(Engine::Quaternion::AngleAxis(90, Vector3::Up())); },
        {1, 0, 0});
}

TEST_F(ModelSceneSetUpTest, InTheHeadsetAHeadDraggedDownWalksDownward) {
    WalksAlongTheTurnedHead(
        run,
        [] {
            // Dividing by the degrees per pixel gives the drag that turns the head 45 degrees; at
            // half a degree a pixel it would be 90 pixels. The direction (0, -1, 1) expected below
            // is 45 degrees down.
            Input::InjectMouseDrag({0, 45 / Engine::HeadTracker::kDegreesPerPixel});
        },
        Vector3{0, -1, 1}.Normalized());
}

TEST_F(ModelSceneSetUpTest, InTheHeadsetWithoutGravityTheRigStaysAtItsHeight) {
    ModelSceneContents building = Building();
    building.settings = R"({"version":"1.0.0","quillmereSettings":{"useGravity":false}})";
    run.Open(building, true);
    SceneObject* rig = run.Root("CameraContainer");
    const auto* body = rig->GetComponent<Engine::Rigidbody>();
    EXPECT_FALSE(body->UseGravity());
    EXPECT_FLOAT_EQ(body->Mass(), 0);
    EXPECT_EQ(body->Constraints(), Engine::RigidbodyConstraints::FreezePosition);
    Input::InjectKeyPress(Engine::KeyCode::Return);
    run.Frames(30);
    EXPECT_NEAR(rig->GetTransform().Position().y, 2.5f, 1e-4f);
    // Thirty steps in thirty frames: the frame that handles the press already moves the rig. It
    // moves although its body is frozen, so the steps do not come from the physics body.
    EXPECT_NEAR(rig->GetTransform().Position().z, 30 * 0.04f, 1e-3f);
}

TEST_F(ModelSceneSetUpTest, BackReturnsToThePreviousSceneOncePerPressAndReleasesTheBundle) {
    int startLoads = 0;
    // The handler refers to a local variable, so it has to be unsubscribed before the test ends.
    // The same object serves for adding and removing.
    auto counter = Engine::Handler<Engine::Scene, Engine::LoadSceneMode>(
        &startLoads, [&startLoads](Engine::Scene scene, Engine::LoadSceneMode) {
            // Loading the model scene raises this event too, so only the scene to go back to is
            // counted.
            startLoads += scene.Name() == "Start" ? 1 : 0;
        });
    Engine::SceneManager::SceneLoaded() += counter;
    run.Open(Building(), false);
    ASSERT_EQ(QuillmereExecutionContext::PreviousSceneName(), "Start");
    run.Frames(2);

    Input::InjectKey(Engine::KeyCode::Escape, true);
    run.Frames(5);  // held for several frames: one press
    Input::InjectKey(Engine::KeyCode::Escape, false);
    run.Frames(2);
    EXPECT_EQ(startLoads, 1);
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().Name(), "Start");
    EXPECT_EQ(AssetBoundleManager::Instance()->LoadedAssetBundle(), nullptr);
    EXPECT_EQ(AssetBoundleManager::Instance()->ModelSettings(), nullptr);
    EXPECT_FALSE(run.Bundle()->IsLoaded());
    Engine::SceneManager::SceneLoaded() -= counter;

    // A second model is set up again: the hand-over subscribes the set-up anew.
    run.Open(Building(), false, "Second");
    EXPECT_NE(Walker(), nullptr);
}

TEST_F(ModelSceneSetUpTest, ASceneWithoutACameraContainerIsLeftAloneAndTheNextOneIsSetUp) {
    ModelSceneContents noRig = Building();
    noRig.hasCameraContainer = false;
    run.Open(noRig, false, "NoRig");
    SceneObject* container = run.Root("Container");
    EXPECT_EQ(ChildNamed(container, "AlwaysActiveObject"), nullptr);
    // The settings object is still there, so the set-up stopped before reading it.
    EXPECT_NE(run.Root("SettingsTextGameObject"), nullptr);
    EXPECT_EQ(AssetBoundleManager::Instance()->ModelSettings(), nullptr);

    run.Open(Building(), false, "WithRig");
    EXPECT_NE(ChildNamed(run.Root("Container"), "AlwaysActiveObject"), nullptr);
}

TEST_F(ModelSceneSetUpTest, SettingsDecideTheGravity) {
    // No settings at all and settings without the flag differ: both give version 0.0.0, but the
    // first leaves gravity on and the second, an empty object, turns it off.
    const struct {
        std::optional<std::string> settings;
        const char* version;
        bool gravity;
    } cases[] = {
        {std::nullopt, "0.0.0", true},
        {"{}", "0.0.0", false},
        {R"({"version":"2.1","quillmereSettings":{"useGravity":false}})", "2.1", false},
        // A value of the wrong kind reads as missing: the model opens with what is left.
        {R"({"version":1,"quillmereSettings":{"useGravity":"true"}})", "0.0.0", false},
    };
    int scene = 0;
    for (const auto& settingsCase : cases) {
        SCOPED_TRACE(settingsCase.settings.value_or("(none)"));
        // A fresh capture for each case keeps the messages of an earlier scene out of the check
        // below.
        TestSupport::LogCapture log;
        ModelSceneContents building = Building();
        building.settings = settingsCase.settings;
        run.Open(building, false, "Scene" + std::to_string(scene++));
        const auto& settings = AssetBoundleManager::Instance()->ModelSettings();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->version, settingsCase.version);
        EXPECT_EQ(run.Root("CameraContainer")->GetComponent<Engine::Rigidbody>()->UseGravity(),
                  settingsCase.gravity);
        if (Engine::Application::IsDevelopmentBuild() && !settingsCase.settings) {
            EXPECT_TRUE(log.Contains("Missing settings for current model")) << log.All();
        }
    }
}

TEST_F(ModelSceneSetUpTest, SettingsThatAreNotJsonEndTheSetUpThereAndSayWhy) {
    TestSupport::LogCapture log;
    ModelSceneContents building = Building();
    building.settings = "{not json";
    run.Open(building, false, "Broken");
    EXPECT_TRUE(log.Contains("not JSON")) << log.All();
    EXPECT_EQ(ChildNamed(run.Root("Container"), "AlwaysActiveObject"), nullptr);
    EXPECT_EQ(Walker(), nullptr);
    // Still armed: the next model is set up.
    run.Open(Building(), false, "Fine");
    EXPECT_NE(Walker(), nullptr);
}

// However far the set-up gets, back leaves the model scene and lets its bundle go; a quality
// adaptation that the failure left without its stack says so once and otherwise does nothing.
TEST_F(ModelSceneSetUpTest, AFailedSetUpStillLeavesAWayBack) {
    // The damage is a function because some cases change the scene's contents and others remove a
    // registered template. The last field tells whether the failure leaves an adaptation that has
    // no configuration stack.
    const struct {
        const char* what;
        bool vrMode;
        std::function<void(ModelSceneContents&)> damage;
        bool adaptationWithoutStack;
    } cases[] = {
        {"settings that are not JSON", false,
         [](ModelSceneContents& scene) { scene.settings = "{not json"; }, false},
        {"no camera, walking", false,
         [](ModelSceneContents& scene) { scene.cameraContainerHasCamera = false; }, true},
        {"no camera, in the headset", true,
         [](ModelSceneContents& scene) { scene.cameraContainerHasCamera = false; }, false},
        {"no joystick template", false,
         [](ModelSceneContents&) {
             Engine::Resources::UnregisterTemplate("Prefabs/MobileDualTouchControls");
         },
         true},
        {"no always-present template", false,
         [](ModelSceneContents&) {
             Engine::Resources::UnregisterTemplate("Prefabs/AlwaysActiveObject");
         },
         false},
    };
    int scene = 0;
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.what);
        // An earlier case may have removed a template, so they are registered again first, before
        // this case does its own damage.
        Quillmere::Player::RegisterObjectTemplates();
        TestSupport::LogCapture log;
        ModelSceneContents building = Building();
        failure.damage(building);
        run.Open(building, failure.vrMode, "Failed" + std::to_string(scene++));
        run.Frames(11 * 60);  // past two intervals of an adaptation
        // The message must come once although two intervals have passed, and not at all where no
        // such adaptation was left.
        EXPECT_EQ(log.Count("QLT - No quality configuration stack: quality is not adapted"),
                  failure.adaptationWithoutStack ? 1u : 0u);

        Input::InjectKeyPress(Engine::KeyCode::Escape);
        run.Frames(2);
        EXPECT_EQ(Engine::SceneManager::GetActiveScene().Name(), "Start");
        EXPECT_EQ(AssetBoundleManager::Instance()->LoadedAssetBundle(), nullptr);
        EXPECT_FALSE(run.Bundle()->IsLoaded());
    }
}

TEST_F(ModelSceneSetUpTest, OnATabletTheWalkRigUsesTheTabletControls) {
    // Platform and resolution are set before the scene opens, because the controls are chosen
    // while it is being set up.
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    Engine::Screen::SetDpi(160);  // 1280 x 720 at 160 dpi: 9.2 inches across
    run.Open(Building(), false);
    SceneObject* container = run.Root("Container");
    EXPECT_NE(ChildNamed(container, "MobileDualTouchControlsTablet"), nullptr);
    EXPECT_EQ(ChildNamed(container, "MobileDualTouchControls"), nullptr);
}

TEST_F(ModelSceneSetUpTest, TheSceneCamerasSoundMovesToTheWalkCamera) {
    for (bool withSound : {true, false}) {
        SCOPED_TRACE(withSound ? "with a sound" : "without");
        ModelSceneContents building = Building();
        building.sceneCameraHasSound = withSound;
        run.Open(building, false, withSound ? "Sound" : "Silent");
        const auto* eyes = Walker()->GetComponentInChildren<Engine::Camera>()->Owner();
        const auto* source = eyes->GetComponent<Engine::AudioSource>();
        // The walk camera has an enabled source in both cases, so looping is what tells whether
        // the scene camera's sound was carried over.
        EXPECT_EQ(source->Enabled(), true);
        EXPECT_EQ(source->Loop(), withSound);
        EXPECT_TRUE(eyes->GetComponent<Engine::AudioListener>()->Enabled());
    }
}

}  // namespace
