/*
 * Draws small scenes through a real graphics device and reads the pixels back. SetUp opens the
 * device, plugs it into the engine and places the camera; tests then build objects with Quad,
 * MaterialOf, Place and AddLight, call Render for a frame's image and compare what At reads with
 * Near or Brightness. The engine holds a plain pointer to the device, so TearDown must unplug it
 * before the fixture's members are destroyed.
 */
#include "RenderFixture.h"

#include <cmath>

#include "platform/engine/Screen.h"
#include "platform/graphics/Shader.h"

namespace RenderTests {

using namespace Engine;

void RenderTest::SetUp() {
    try {
        device = OpenHeadlessDevice(kSize, kSize);
    } catch (const std::exception& error) {
        // Skipping returns from SetUp and the test body does not run, but TearDown still does,
        // with no device.
        GTEST_SKIP() << "No headless OpenGL context can be made here: " << error.what();
    }
    engine.Runtime().AddSubsystem(device.get());
    QualitySettings::SetQualityLevel(4);
    RenderSettings::SetAmbientMode(AmbientMode::Flat);
    RenderSettings::SetAmbientLight(Color::White());
    SceneObject* eye = SceneObject::Create("Camera");
    eye->SetTag("MainCamera");
    eye->GetTransform().SetPosition({0, 0, -1});
    camera = eye->AddComponent<Camera>();
    camera->SetBackgroundColor(Color::Black());
    // With the camera at z = -1, what lies between z = -0.9 and z = 19 is drawn; a quad at the
    // origin is one unit away.
    camera->SetNearClipPlane(0.1f);
    camera->SetFarClipPlane(20);
}

void RenderTest::TearDown() {
    // The device is declared after the engine and so is destroyed before it; left registered, it
    // would leave the engine a dangling pointer. It is null when SetUp skipped.
    if (device)
        engine.Runtime().RemoveSubsystem(device.get());
}

std::shared_ptr<Mesh> RenderTest::Quad(float h) {
    auto mesh = std::make_shared<Mesh>("Quad");
    // Corners run clockwise from the lower left as the camera sees them, and the uv list follows
    // the same order. Quad(kFill) at the origin covers the whole frame.
    mesh->SetVertices({{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}});
    mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh->SetUv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->SetTangents({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}});
    mesh->SetSubMeshes({{0, 1, 2, 0, 2, 3}});
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<Material> RenderTest::MaterialOf(const std::string& shader, Color color) {
    auto found = Shader::Find(shader);
    EXPECT_TRUE(found) << shader;
    auto material = std::make_shared<Material>(found, shader);
    material->SetColor(color);
    return material;
}

SceneObject* RenderTest::Place(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material,
                               Vector3 position, Quaternion rotation) {
    // The name is read here because the mesh pointer is moved away below.
    SceneObject* object = SceneObject::Create(mesh->Name());
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(rotation);
    object->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
    object->AddComponent<MeshRenderer>()->SetSharedMaterials({std::move(material)});
    return object;
}

Light* RenderTest::AddLight(LightType type, Vector3 position, Quaternion rotation,
                            float intensity) {
    SceneObject* object = SceneObject::Create("Light");
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(rotation);
    Light* light = object->AddComponent<Light>();
    light->SetType(type);
    light->SetIntensity(intensity);
    return light;
}

FrameImage RenderTest::Render() {
    engine.Frame();
    std::optional<FrameImage> image = device->CaptureFrame();
    EXPECT_TRUE(image);
    // A missing capture is recorded as a failure and answered with an empty image, since a
    // function that returns a value cannot use ASSERT.
    return image ? *image : FrameImage{};
}

Color RenderTest::At(const FrameImage& image, float fx, float fy) {
    // On a 64-pixel frame 0.5 gives pixel 32, while 1.0 gives 64 and is clamped to the last pixel,
    // 63.
    const int x = std::clamp(static_cast<int>(fx * image.width), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>(fy * image.height), 0, image.height - 1);
    return image.Pixel(x, y);
}

::testing::AssertionResult Near(Color actual, Color expected, float tolerance) {
    // The largest difference of the three channels decides, so one channel that is off is not
    // averaged away. Alpha is not compared. The default tolerance is three steps of an 8-bit
    // channel, about 0.012.
    const float worst =
        std::max({std::fabs(actual.r - expected.r), std::fabs(actual.g - expected.g),
                  std::fabs(actual.b - expected.b)});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") is not (" << expected.r
           << ", " << expected.g << ", " << expected.b << ")";
}

float Brightness(Color color) {
    // A plain unweighted sum, 0 for black and 3 for white, meant for comparing one pixel with
    // another.
    return color.r + color.g + color.b;
}

}  // namespace RenderTests
