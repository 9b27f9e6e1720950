/*
 * Checks the lighting given to a model scene: a three-colour ambient and a directional light on
 * the camera under the camera container. The first two tests call the two steps separately, and
 * the last applies both through the scene. Each test starts its own driven engine before it
 * touches render settings or scene objects.
 */
#include "viewing/ModelSceneLighting.h"

#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/RenderSettings.h"
#include "support/DrivenEngine.h"

namespace {

using Corvane::Quillmere::ModelSceneLighting;

TEST(ModelSceneLightingTest, ABrightThreeColourAmbient) {
    TestSupport::DrivenEngine engine;
    // Starting from another mode makes the later check prove that the call changed it.
    Engine::RenderSettings::SetAmbientMode(Engine::AmbientMode::Flat);
    ModelSceneLighting::ApplyAmbient();
    EXPECT_EQ(Engine::RenderSettings::GetAmbientMode(), Engine::AmbientMode::Trilight);
    EXPECT_EQ(Engine::RenderSettings::AmbientSkyColor(),
              (Engine::Color{244 / 255.0f, 244 / 255.0f, 244 / 255.0f, 1}));
    EXPECT_EQ(Engine::RenderSettings::AmbientEquatorColor(),
              (Engine::Color{195 / 255.0f, 195 / 255.0f, 195 / 255.0f, 1}));
    EXPECT_EQ(Engine::RenderSettings::AmbientGroundColor(),
              (Engine::Color{156 / 255.0f, 156 / 255.0f, 156 / 255.0f, 1}));
}

TEST(ModelSceneLightingTest, TheHeadLightGoesOnTheFirstCameraUnderTheContainer) {
    TestSupport::DrivenEngine engine;
    auto* container = Engine::SceneObject::Create("CameraContainer");
    // The camera sits two levels below the container, so a search of direct children alone would
    // miss it.
    auto* rig = Engine::SceneObject::Create("Rig", container);
    auto* eye = Engine::SceneObject::Create("Eye", rig);
    eye->AddComponent<Engine::Camera>();
    ModelSceneLighting::AddHeadLight(*container);
    auto* light = eye->GetComponent<Engine::Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Type(), Engine::LightType::Directional);
    EXPECT_EQ(light->Shadows(), Engine::LightShadows::None);
    EXPECT_EQ(light->GetColor(), (Engine::Color{1, 1, 248 / 255.0f, 1}));
    EXPECT_FLOAT_EQ(light->Intensity(), 0.2f);
    EXPECT_FLOAT_EQ(light->BounceIntensity(), 1.0f);

    // Without a camera beneath it, a container gets no light, and the call must still return
    // normally.
    auto* empty = Engine::SceneObject::Create("CameraContainer");
    ModelSceneLighting::AddHeadLight(*empty);
    EXPECT_TRUE(empty->GetComponentsInChildren<Engine::Light>(true).empty());
}

TEST(ModelSceneLightingTest, AModelSceneGetsBothOnItsCameraContainer) {
    TestSupport::DrivenEngine engine;
    // This camera is created first and lies outside the camera container, so taking the scene's
    // first camera would light the wrong one.
    auto* other = Engine::SceneObject::Create("Container");
    other->AddComponent<Engine::Camera>();
    auto* container = Engine::SceneObject::Create("CameraContainer");
    auto* eye = Engine::SceneObject::Create("Eye", container);
    eye->AddComponent<Engine::Camera>();
    Engine::RenderSettings::SetAmbientMode(Engine::AmbientMode::Flat);
    // Only the scene is passed in; the container has to be found in it by name.
    ModelSceneLighting::Apply(container->GetScene());
    EXPECT_EQ(Engine::RenderSettings::GetAmbientMode(), Engine::AmbientMode::Trilight);
    EXPECT_NE(eye->GetComponent<Engine::Light>(), nullptr);
    EXPECT_EQ(other->GetComponent<Engine::Light>(), nullptr)
        << "only the camera container's camera";
}

}  // namespace
