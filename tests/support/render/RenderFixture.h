#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/graphics/Renderer.h"
#include "platform/render/GraphicsDevice.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace RenderTests {

// tan(30 degrees): a quad of this half size one unit in front of the default 60-degree camera
// fills a square frame exactly.
inline constexpr float kFill = 0.57735027f;
inline constexpr int kSize = 64;

// A real headless OpenGL context with a camera one unit in front of the origin looking along +z
// onto a black background, flat white ambient light and quality level 4 (two samples, three
// pixel lights, full resolution). Fixture scenes are built in code.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A square in the z = 0 plane of its object, facing -z (towards the camera), its front
    // wound clockwise; uv 0..1 across it.
    static std::shared_ptr<Engine::Mesh> Quad(float halfSize);
    static std::shared_ptr<Engine::Material> MaterialOf(const std::string& shader,
                                                        Engine::Color color);
    // An object drawing `mesh` with `material` at `position`, turned by `rotation`.
    Engine::SceneObject* Place(std::shared_ptr<Engine::Mesh> mesh,
                               std::shared_ptr<Engine::Material> material, Engine::Vector3 position,
                               Engine::Quaternion rotation = Engine::Quaternion::Identity());
    Engine::Light* AddLight(Engine::LightType type, Engine::Vector3 position,
                            Engine::Quaternion rotation, float intensity);

    // Runs one frame and answers what it drew.
    Engine::FrameImage Render();
    // The pixel at fractions of the frame's width and height, from the top left.
    static Engine::Color At(const Engine::FrameImage& image, float fx, float fy);
    // The frame's fraction across at which a point of the z = 0 plane appears.
    static float ScreenX(float worldX) { return (worldX / kFill + 1) / 2; }
    static float ScreenY(float worldY) { return (1 - worldY / kFill) / 2; }

    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
    std::unique_ptr<Engine::GraphicsDevice> device;
    Engine::Camera* camera = nullptr;
};

::testing::AssertionResult Near(Engine::Color actual, Engine::Color expected,
                                float tolerance = 3.0f / 255);
float Brightness(Engine::Color color);

}  // namespace RenderTests
