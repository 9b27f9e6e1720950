/*
 * Tests the import of glTF models into scenes that hold a model container, a camera container and
 * a settings object. Sample models are imported in a running engine, and the resulting meshes,
 * materials, cameras and settings text are measured against known values. Further tests cover the
 * scale and gravity options and the errors for files that cannot be imported. Tests that import
 * several models in a loop destroy each scene's roots and run a frame before the next import.
 */
#include "GltfImporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/TextMesh.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"
#include "viewing/ModelSceneFit.h"

namespace {

using Quillmere::Pack::ImportGltf;
using Quillmere::Pack::ImportOptions;

// The name serves as both folder and file: "Duck" gives models/Duck/glTF/Duck.gltf under the
// shared folder.
std::filesystem::path SampleModel(const std::string& name) {
    return std::filesystem::path(QUILLMERE_SHARED_DIR) / "models" / name / "glTF" /
           (name + ".gltf");
}

// Adds up the triangles per filter, so a mesh that two filters share counts twice, as it is drawn.
size_t Triangles(Engine::SceneObject* root) {
    size_t triangles = 0;
    for (auto* filter : root->GetComponentsInChildren<Engine::MeshFilter>(true))
        triangles += filter->SharedMesh()->TriangleCount();
    return triangles;
}

class GltfImporterTest : public testing::Test {
  protected:
    TestSupport::DrivenEngine engine;
};

TEST_F(GltfImporterTest, EachSampleBecomesAModelSceneWithItsGeometryAndMaterials) {
    // The triangle counts are exact, so a lost or repeated primitive shows up. A box has six faces
    // of two triangles, hence 12. The flags say whether a main texture and a bump map must be
    // present or must be absent.
    const struct {
        const char* model;
        size_t triangles;
        bool textured;
        bool bumped;
    } cases[] = {
        {"Box", 12, false, false},
        {"BoxTextured", 12, true, false},
        {"Duck", 4212, true, false},
        {"DamagedHelmet", 15452, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const auto scene = ImportGltf(SampleModel(c.model), {});
        ASSERT_NE(scene.container, nullptr);
        EXPECT_EQ(scene.container->Name(), "Container");
        EXPECT_EQ(scene.cameraContainer->Name(), "CameraContainer");
        EXPECT_EQ(scene.settings->Name(), "SettingsTextGameObject");
        EXPECT_EQ(Triangles(scene.container), c.triangles);
        const auto renderers = scene.container->GetComponentsInChildren<Engine::MeshRenderer>(true);
        ASSERT_FALSE(renderers.empty());
        const auto material = renderers.front()->SharedMaterial();
        // Stops here if either is missing, because the checks below dereference both.
        ASSERT_TRUE(material && material->GetShader());
        EXPECT_EQ(material->GetShader()->Name(), "Standard");
        EXPECT_EQ(material->MainTexture() != nullptr, c.textured);
        EXPECT_EQ(material->GetTexture("_BumpMap") != nullptr, c.bumped);
        for (auto* filter : scene.container->GetComponentsInChildren<Engine::MeshFilter>(true)) {
            const auto mesh = filter->SharedMesh();
            // Normals run parallel to vertices, one for one; the winding test below indexes both
            // with the same number.
            EXPECT_EQ(mesh->Normals().size(), mesh->Vertices().size())
                << "every vertex has a normal";
            for (size_t s = 0; s < mesh->SubMeshCount(); ++s) {
                // Indices of every submesh point into the one vertex array of the mesh, so each
                // must be below its size.
                for (uint32_t index : mesh->Indices(s))
                    ASSERT_LT(index, mesh->Vertices().size());
            }
        }
        Engine::Camera* camera = scene.cameraContainer->GetComponentInChildren<Engine::Camera>();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->Owner()->Tag(), "MainCamera");
        // The next model is imported into the same engine, so this scene is cleared away first.
        for (auto* root : scene.Roots())
            Engine::Destroy(root);
        engine.Frame();
    }
}

// The renderer's front faces: the cross product of a triangle's first two edges points along the
// normals. Mirroring glTF's x axis turns the winding over, so the import turns it back.
TEST_F(GltfImporterTest, TrianglesFaceTheWayTheirNormalsPoint) {
    for (const char* model : {"Box", "Duck"}) {
        SCOPED_TRACE(model);
        const auto scene = ImportGltf(SampleModel(model), {});
        for (auto* filter : scene.container->GetComponentsInChildren<Engine::MeshFilter>(true)) {
            const auto mesh = filter->SharedMesh();
            const auto v = mesh->Vertices();
            const auto n = mesh->Normals();
            // Counted per mesh. The limit below uses whole-number division: a mesh of 12 triangles
            // needs 11 that face the right way, one of 4,212 needs 4,169.
            size_t facing = 0, triangles = 0;
            for (size_t s = 0; s < mesh->SubMeshCount(); ++s) {
                const auto indices = mesh->Indices(s);
                // Three indices make a triangle. The condition i + 2 < size keeps the last read
                // inside the array even if the count is not a multiple of three.
                for (size_t i = 0; i + 2 < indices.size(); i += 3, ++triangles) {
                    const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
                    const Engine::Vector3 face = Engine::Vector3::Cross(v[b] - v[a], v[c] - v[a]);
                    // Only the sign matters, so the three corner normals are added without being
                    // averaged. The comparison adds 1 or 0; a triangle without area has a zero
                    // cross product and counts as not facing.
                    facing += Engine::Vector3::Dot(face, n[a] + n[b] + n[c]) > 0;
                }
            }
            // Real models carry a few slivers whose normals disagree with their faces (the
            // duck has two of 4,212); turned-over winding would fail nearly every triangle.
            EXPECT_GE(facing, triangles * 99 / 100);
        }
        for (auto* root : scene.Roots())
            Engine::Destroy(root);
        engine.Frame();
    }
}

// The number 0.87 is the radius of a sphere around the unit cube: half its diagonal, √3 / 2 ≈
// 0.866, rounded up. Testing against the sphere makes the checks independent of how the box is
// turned.
TEST_F(GltfImporterTest, WithoutACameraOneIsPlacedToSeeTheWholeModel) {
    const auto scene = ImportGltf(SampleModel("Box"), {});
    Engine::Camera* camera = scene.cameraContainer->GetComponentInChildren<Engine::Camera>();
    const Engine::Vector3 eye = camera->GetTransform().Position();
    // The box (a unit cube at the model's origin) lies ahead, inside the field of view and the
    // clip range; the view looks along +z, the model turned to it.
    const Engine::Vector3 box = scene.container->GetTransform().TransformPoint({0, 0, 0});
    const Engine::Vector3 toModel = (box - eye).Normalized();
    // A dot product of unit vectors above 0.99 means the box is within about 8 degrees of the
    // view's centre.
    EXPECT_GT(Engine::Vector3::Dot(camera->GetTransform().Forward(), toModel), 0.99f);
    // No sideways turn is allowed, but y is left unchecked, so the camera may look up or down.
    EXPECT_NEAR(camera->GetTransform().Forward().x, 0, 1e-4f);
    EXPECT_GT(camera->GetTransform().Forward().z, 0);
    const float distance = (box - eye).Magnitude();
    // A sphere of radius r fits in a cone of half angle a when its centre is farther away than r /
    // sin(a). With a field of view of 60 degrees that would be 0.87 / 0.5 = 1.74. The angle is
    // halved and turned from degrees into radians first.
    EXPECT_GT(distance, 0.87f / std::sin(camera->FieldOfView() * 0.5f * 3.14159f / 180.0f));
    // The near plane must lie before the closest point of the sphere and the far plane beyond its
    // farthest.
    EXPECT_LT(camera->NearClipPlane(), distance - 0.87f);
    EXPECT_GT(camera->FarClipPlane(), distance + 0.87f);
}

// glTF gives the angle in radians and the engine's camera holds degrees: 0.6606 × 180 / π ≈ 37.85.
TEST_F(GltfImporterTest, TheModelsOwnCameraIsKept) {
    const auto scene = ImportGltf(SampleModel("Duck"), {});
    Engine::Camera* camera = scene.cameraContainer->GetComponentInChildren<Engine::Camera>();
    ASSERT_NE(camera, nullptr);
    // The sample's camera: a vertical field of view of 0.6606 radians.
    EXPECT_NEAR(camera->FieldOfView(), 37.85f, 0.05f);
    // It looks at the duck, which stands around the model's origin, along +z: the model is
    // turned to the view.
    const Engine::Vector3 duck = scene.container->GetTransform().TransformPoint({0, 0.8f, 0});
    const Engine::Vector3 toDuck = (duck - camera->GetTransform().Position()).Normalized();
    // Looser than for a placed camera, about 26 degrees, since the file decides where its camera
    // points and the target is only roughly the duck's middle.
    EXPECT_GT(Engine::Vector3::Dot(camera->GetTransform().Forward(), toDuck), 0.9f);
    EXPECT_NEAR(camera->GetTransform().Forward().x, 0, 1e-4f);
}

TEST_F(GltfImporterTest, TheSettingsCarryTheGravityChoice) {
    for (bool gravity : {true, false}) {
        const auto scene = ImportGltf(SampleModel("Box"), ImportOptions{gravity});
        const auto* text = scene.settings->GetComponent<Engine::TextMesh>();
        ASSERT_NE(text, nullptr);
        // The text is compared as a whole, so the order of the members and the absence of spaces
        // count too. For true it reads
        // {"version":"1.0.0","quillmereSettings":{"useGravity":true}}.
        EXPECT_EQ(text->Text(),
                  std::string(R"({"version":"1.0.0","quillmereSettings":{"useGravity":)") +
                      (gravity ? "true" : "false") + R"(}})");
    }
}

// A model authored in other units is packed with its scale: the model and the viewer's eye shrink
// together, so the view is the same and the model has its true size.
TEST_F(GltfImporterTest, TheScaleTurnsModelUnitsIntoSceneUnits) {
    const auto metres = ImportGltf(SampleModel("Duck"), {});
    const auto millimetres =
        ImportGltf(SampleModel("Duck"), {.useGravity = std::nullopt, .scale = 0.001f});
    // The length of the extents is half the diagonal of the model's bounds, one number for its
    // size whatever its proportions.
    const auto size = [](const Quillmere::Pack::ImportedScene& scene) {
        return Corvane::Quillmere::ModelSceneFit::ModelBounds(*scene.container).extents.Magnitude();
    };
    // Measured to the centre of the bounds and not to the origin, so it is the distance to the
    // model itself.
    const auto eyeDistance = [](const Quillmere::Pack::ImportedScene& scene) {
        const Engine::Vector3 eye = scene.cameraContainer->GetComponentInChildren<Engine::Camera>()
                                        ->GetTransform()
                                        .Position();
        return Engine::Vector3::Distance(
            eye, Corvane::Quillmere::ModelSceneFit::ModelBounds(*scene.container).center);
    };
    // Ratios are compared, so the duck's real size need not be known. The tolerance of 0.00001 is
    // one percent of the expected 0.001. If only one of the two ratios held, the model would look
    // larger or smaller than before.
    EXPECT_NEAR(size(millimetres) / size(metres), 0.001f, 1e-5f);
    EXPECT_NEAR(eyeDistance(millimetres) / eyeDistance(metres), 0.001f, 1e-5f);
    // A scale of zero would shrink the model to a point, so it is refused with an exception.
    EXPECT_THROW(ImportGltf(SampleModel("Duck"), {.useGravity = std::nullopt, .scale = 0}),
                 Engine::ArgumentOutOfRangeException);
}

// The packer says what it chose and why: forced by the user, or from what is under the camera.
TEST_F(GltfImporterTest, TheGravityChoiceComesWithItsReason) {
    // With no choice given the importer decides by itself, and for the box it decides against
    // gravity.
    const auto chosen = ImportGltf(SampleModel("Box"), {});
    EXPECT_FALSE(chosen.useGravity);
    EXPECT_NE(chosen.gravityReason.find("nothing to stand on"), std::string::npos)
        << chosen.gravityReason;
    const auto forced = ImportGltf(SampleModel("Box"), {.useGravity = true, .scale = 1});
    EXPECT_TRUE(forced.useGravity);
    // A forced choice gives the option the user typed as its reason, not a finding about the
    // model.
    EXPECT_NE(forced.gravityReason.find("--use-gravity true"), std::string::npos)
        << forced.gravityReason;
}

TEST_F(GltfImporterTest, FilesItCannotReadAreClearErrorsNamingThem) {
    TestSupport::TempFolder folder;
    // Writes a file and returns its path, so the table below can create its files while it is
    // being filled in. The folder is declared first and outlives their use.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder.Path() / name) << text;
        return folder.Path() / name;
    };
    // Apart from the plain text files, each case is valid JSON with one thing wrong. The dangling
    // scene asks for node 7 where only node 0 exists. In the buffer case three positions of three
    // four-byte floats make exactly the 36 bytes declared, so the absent missing.bin is the only
    // fault.
    const struct {
        const char* what;
        std::filesystem::path file;
    } cases[] = {
        {"not JSON", write("broken.gltf", "this is not JSON")},
        {"a scene without geometry",
         write("empty.gltf",
               R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{}]})")},
        {"a node that is not there",
         write("dangling.gltf",
               R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[7]}],"nodes":[{}]})")},
        {"a buffer that is not there",
         write("nobuffer.gltf",
               R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
            "bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":"missing.bin"}]})")},
        {"another kind of file", write("model.obj", "v 0 0 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ImportGltf(c.file, {});
            ADD_FAILURE() << "accepted";
        } catch (const Engine::Exception& error) {
            // The message must name the file passed to the import, even when the trouble lies in
            // another file it refers to, such as missing.bin.
            EXPECT_NE(std::string(error.what()).find(c.file.string()), std::string::npos)
                << error.what();
        }
    }
    // A model file that does not exist has an exception type of its own, so callers can tell it
    // from one that is there but cannot be read.
    EXPECT_THROW(ImportGltf(folder.Path() / "nothing.gltf", {}), Engine::FileNotFoundException);
}

}  // namespace
