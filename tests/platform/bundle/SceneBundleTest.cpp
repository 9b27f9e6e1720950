/*
 * Builds two small scenes in memory, writes them as one bundle, loads the bytes back and checks
 * that what arrives is what was written. The comparison goes through Describe, which turns object
 * trees into text; WriteSample takes that text before any loading, because opening a scene removes
 * the objects the sample was made of. Other tests follow the bundle's bytes and assets through
 * unloading and check what the writer refuses. The last test applies a list of single damages to a
 * good bundle and looks for given words in each error. Those words quote names, indices and sizes
 * from BuildSample, so the sample and the damage list have to change together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "BundleFile.h"
#include "FrameTest.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/ComponentTypes.h"
#include "platform/bundle/SceneBundleFormat.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/bundle/internal/ChunkCodec.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Hex.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeName.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"
#include "support/Errors.h"
#include "support/FieldText.h"
#include "support/TempFolder.h"

namespace EngineTests {
namespace {

using Engine::AssetBundle;
using Engine::Color;
using Engine::Quaternion;
using Engine::SceneManager;
using Engine::SceneObject;
using Engine::Vector2;
using Engine::Vector3;
using nlohmann::json;
using testing::AllOf;
using testing::HasSubstr;

// An app component with a field of every kind a bundle stores, registered as the app would.
class Settings final : public Engine::Behaviour {
  public:
    // These starting values matter to the round trip: BuildSample sets each field to something
    // else, so a field the loader skipped would keep its default and show up as a difference in
    // the text.
    bool flag = false;
    int count = 0;
    float ratio = 0;
    double precise = 0;
    std::string label;
    Vector2 size;
    Vector3 offset;
    Quaternion turn;
    Color tint;
    std::vector<std::string> names;

    // The names given here are the keys under "fields" in the bundle's table, which is how the
    // damage cases reach "count". Describe walks the same visitor, so a member left out here would
    // be missing from both texts and its loss would go unnoticed.
    void VisitOwnFields(Engine::FieldVisitor& visitor) override {
        visitor.Field("flag", &flag);
        visitor.Field("count", &count);
        visitor.Field("ratio", &ratio);
        visitor.Field("precise", &precise);
        visitor.Field("label", &label);
        visitor.Field("size", &size);
        visitor.Field("offset", &offset);
        visitor.Field("turn", &turn);
        visitor.Field("tint", &tint);
        visitor.Field("names", &names);
    }
};

// A component no bundle knows.
class Unregistered final : public Engine::Component {};

// Gives the number of values, a colon and the hex of their memory, so arrays compare bit for bit:
// 0.0 and -0.0 differ here although they are equal as floats. Four Vector3 vertices give "4:" and
// the hex of 48 bytes. The parameter is deduced only from a span of const values, not from a
// vector.
template <class T>
std::string Join(std::span<const T> values) {
    // Looking at the values as uint8_t is the form of access that C++ aliasing rules allow for
    // objects of another type. It also means that padding inside T would enter the text, so T
    // should be tightly packed.
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    return std::to_string(values.size()) + ":" +
           Engine::HexText(std::span<const uint8_t>(bytes, values.size_bytes()));
}

// Everything a bundle carries about a subtree, one line per object and component, so that a
// round trip compares as one text.
void Describe(const SceneObject& object, std::ostringstream& out, const std::string& indent) {
    // The transform goes into the object's own line, in local values, so a wrong parent shows as a
    // changed place in the tree and not as a changed position.
    const auto& t = object.GetTransform();
    out << indent << object.Name() << " tag=" << object.Tag() << " active=" << object.ActiveSelf()
        << " pos=" << t.LocalPosition().x << "," << t.LocalPosition().y << ","
        << t.LocalPosition().z << " rot=" << t.LocalRotation().x << "," << t.LocalRotation().y
        << "," << t.LocalRotation().z << "," << t.LocalRotation().w << " scale=" << t.LocalScale().x
        << "," << t.LocalScale().y << "," << t.LocalScale().z << "\n";
    // Components are listed in the order the object holds them, so a loader that brought them back
    // in another order would fail the comparison.
    for (const auto& component : object.Components()) {
        // The transform's values are already in the line above.
        if (dynamic_cast<const Engine::Transform*>(component.get()))
            continue;
        TestSupport::FieldText fields;
        component->VisitOwnFields(fields);
        // Applied to a reference to a polymorphic object, typeid gives the type of the actual
        // object, so a Settings component is printed under its own name and not as Component.
        const Engine::Component& written = *component;
        out << indent << "  " << Engine::FullTypeName(typeid(written)) << fields.text.str();
        if (auto* behaviour = dynamic_cast<const Engine::Behaviour*>(component.get()))
            out << " enabled=" << behaviour->Enabled();
        if (auto* filter = dynamic_cast<const Engine::MeshFilter*>(component.get())) {
            // The mesh is dereferenced without a check, so each MeshFilter in a described tree
            // must have one.
            const Engine::Mesh& mesh = *filter->SharedMesh();
            out << " mesh=" << mesh.Name() << " v=" << Join(mesh.Vertices())
                << " n=" << Join(mesh.Normals()) << " t=" << Join(mesh.Tangents())
                << " uv=" << Join(mesh.Uv()) << " c=" << Join(mesh.Colors())
                << " bounds=" << mesh.GetBounds().center.x << "," << mesh.GetBounds().extents.y;
            // Each sub-mesh is written separately with its number, so triangles that moved from
            // one sub-mesh to the other change the text even when the mesh has the same triangles
            // overall.
            for (size_t i = 0; i < mesh.SubMeshCount(); ++i)
                out << " sub" << i << "=" << Join(mesh.Indices(i));
        }
        if (auto* renderer = dynamic_cast<const Engine::MeshRenderer*>(component.get())) {
            out << " castShadows=" << renderer->CastShadows();
            // The order of the materials counts, since each one belongs to a place in the
            // renderer's list. Materials are written out in full by value; that two renderers
            // share one object is not visible here and is checked by
            // LoadedComponentsWorkAsTheEngineReadsThem.
            for (const auto& material : renderer->SharedMaterials()) {
                out << " [" << material->Name() << " shader=" << material->GetShader()->Name();
                for (const auto& [name, c] : material->Colors())
                    out << " " << name << "=" << c.r << "," << c.g << "," << c.b << "," << c.a;
                for (const auto& [name, value] : material->Floats())
                    out << " " << name << "=" << value;
                for (const auto& [name, slot] : material->Textures()) {
                    out << " " << name << "=";
                    // A slot may carry a scale and offset without a texture, as "_BumpMap" of the
                    // sample's Glass does. Those two are printed either way, so losing such a slot
                    // is noticed.
                    if (slot.texture)
                        out << slot.texture->Name() << "/" << slot.texture->Width() << "x"
                            << slot.texture->Height() << "/" << Join(slot.texture->Pixels())
                            << "/wrap" << static_cast<int>(slot.texture->WrapMode()) << "/filter"
                            << static_cast<int>(slot.texture->Filter()) << "/mip"
                            << slot.texture->MipMaps();
                    out << " scale=" << slot.scale.x << "," << slot.scale.y
                        << " offset=" << slot.offset.x << "," << slot.offset.y;
                }
                out << "]";
            }
        }
        out << "\n";
    }
    // Children are visited whether or not they are active, which is how the inactive Attic and the
    // Window below it get into the text. Four more spaces per level keep a child's line distinct
    // from the component lines, which are indented by two.
    for (size_t i = 0; i < object.ChildCount(); ++i)
        Describe(*object.Child(i), out, indent + "    ");
}

// The roots are written in the order given, so their order within the scene is part of the
// comparison.
std::string Describe(const std::vector<SceneObject*>& roots) {
    std::ostringstream out;
    for (const SceneObject* root : roots)
        Describe(*root, out, "");
    return out.str();
}

// Tells whether a pointer refers to a byte of the buffer, and so whether an array is used in place
// or was copied. The range is half open: the address just past the last byte is outside, and an
// empty buffer contains nothing.
bool Inside(const void* pointer, const Bytes& buffer) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    return p >= buffer.data() && p < buffer.data() + buffer.size();
}

// A TOC that is this text rather than JSON.
std::function<void(json&)> TableText(std::string text) {
    // The table becomes a JSON string value. The cases using this expect its bare characters to
    // reach the reader, without quotes: a quoted text would be valid JSON and could not give the
    // error "not valid JSON". The text is captured by copy because the function outlives this call
    // inside the static damage list.
    return [text](json& table) { table = text; };
}

// The sample: "Villa" with a camera, a light, a settings holder and two renderers sharing a
// two-part mesh (one of them inactive, under an inactive object), and "Garden" with one object.
class SceneBundleTest : public FrameTest {
  protected:
    // GoogleTest constructs the fixture anew for each test, so this runs once per test in the same
    // process and Register has to accept the same type and name again. It must come before any
    // sample is written or loaded, since a component type without a registered name is refused.
    SceneBundleTest() { Engine::ComponentTypes::Register<Settings>("Tests.Settings"); }

    // The root objects of each scene, in the order they are written. The pointers do not own the
    // objects and are of no use once another scene has been opened.
    struct Sample {
        std::vector<SceneObject*> villa;
        std::vector<SceneObject*> garden;
    };

    // Creates the objects in the current scene and leaves the mesh in the fixture's member. The
    // order of creation and of the returned roots fixes the indices the damage cases use: Root is
    // object 0, Brick and Glass are materials 0 and 1, and Bricks is the only texture.
    Sample BuildSample() {
        // Two pixels of four bytes each, all of which matter: the second, 0, 128, 255, 64, is read
        // back as a colour by the test for chunks used in place. The single row of 8 bytes is also
        // what the image size damage counts on.
        auto texture = std::make_shared<Engine::Texture2D>("Bricks", 2, 1,
                                                           Bytes{255, 0, 0, 255, 0, 128, 255, 64});
        texture->SetWrapMode(Engine::TextureWrapMode::Clamp);
        texture->SetFilter(Engine::FilterMode::Point);
        texture->SetMipMaps(false);

        auto brick = std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), "Brick");
        brick->SetColor({0.5f, 0.25f, 1.0f, 1.0f});
        brick->SetColor("_EmissionColor", {0.1f, 0.2f, 0.3f, 0.4f});
        brick->SetFloat("_Glossiness", 0.75f);
        brick->SetTexture("_MainTex", texture);
        brick->SetTextureScale("_MainTex", {2, 3});
        brick->SetTextureOffset("_MainTex", {0.5f, 0.25f});
        // Used by both Wall and Window, so the bundle should hold it once and both renderers
        // should get the same object back.
        auto glass =
            std::make_shared<Engine::Material>(Engine::Shader::Find("Mobile/DiffuseX"), "Glass");
        glass->SetColor({1, 1, 1, 0.5f});
        glass->SetTextureScale("_BumpMap", {4, 4});  // a slot without a texture

        mesh = std::make_shared<Engine::Mesh>("Quad");
        // Four vertices are 48 bytes of positions, so the highest valid triangle index is 3. The
        // damage cases rely on both numbers.
        mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}});
        mesh->SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
        mesh->SetTangents({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, -1}, {1, 0, 0, 1}});
        mesh->SetUv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        mesh->SetColors({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}});
        // Two sub-meshes of one triangle each. The last index of the second is 3, the one a damage
        // case overwrites with 4.
        mesh->SetSubMeshes({{0, 1, 2}, {0, 2, 3}});
        // The bounds come from the vertices, so this has to follow SetVertices; Describe prints
        // part of them.
        mesh->RecalculateBounds();

        SceneObject* root = SceneObject::Create("Root");
        root->SetTag("Respawn");
        root->GetTransform().SetLocalPosition({1, 2, 3});
        root->GetTransform().SetLocalRotation(Quaternion::Euler(10, 20, 30));
        root->GetTransform().SetLocalScale({2, 2, 0.5f});
        auto* settings = root->AddComponent<Settings>();
        settings->flag = true;
        settings->count = -7;
        settings->ratio = 0.125f;
        // One third has no exact form in binary, and its nearest double is not a float, so a
        // writer that passed it through a float would change the value.
        settings->precise = 1.0 / 3.0;
        settings->label = "Villa \"Rotonda\"";
        settings->size = {3, 4};
        settings->offset = {5, 6, 7};
        settings->turn = Quaternion::Euler(0, 90, 0);
        settings->tint = {0.1f, 0.2f, 0.3f, 0.4f};
        // An empty string in the middle and quotes inside a name: the list must keep its length
        // and order, and the quotes have to be escaped in the JSON table.
        settings->names = {"linux/a.unity3d", "", "droid/\"b\".unity3d"};

        SceneObject* wall = SceneObject::Create("Wall", root);
        wall->GetTransform().SetLocalPosition({0, 0, -4});
        wall->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
        auto* renderer = wall->AddComponent<Engine::MeshRenderer>();
        renderer->SetSharedMaterials({brick, glass});
        renderer->SetCastShadows(false);

        SceneObject* attic = SceneObject::Create("Attic", root);
        // Only the Attic is switched off. The Window below it stays active itself and is inactive
        // through its parent, so both the stored flag and its effect on children are exercised.
        attic->SetActive(false);
        SceneObject* window = SceneObject::Create("Window", attic);
        window->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
        window->AddComponent<Engine::MeshRenderer>()->SetSharedMaterials({glass});

        SceneObject* eye = SceneObject::Create("Eye");
        eye->SetTag("MainCamera");
        auto* camera = eye->AddComponent<Engine::Camera>();
        camera->SetFieldOfView(75);
        camera->SetNearClipPlane(0.05f);
        camera->SetFarClipPlane(500);
        camera->SetBackgroundColor({0.2f, 0.4f, 0.6f, 1});
        camera->SetDepth(2);
        camera->SetRenderingPath(Engine::RenderingPath::VertexLit);
        // Added after the camera, which makes it component 1 of Eye in the bundle; the transform
        // is not counted there. The unknown component type case expects exactly that number in its
        // message.
        auto* light = eye->AddComponent<Engine::Light>();
        light->SetType(Engine::LightType::Spot);
        light->SetColor({1, 0.9f, 0.8f, 1});
        light->SetIntensity(2.5f);
        light->SetShadows(Engine::LightShadows::Soft);
        light->SetRenderMode(Engine::LightRenderMode::ForcePixel);
        light->SetRange(42);
        light->SetSpotAngle(55);
        light->SetEnabled(false);

        SceneObject* tree = SceneObject::Create("Tree");
        tree->GetTransform().SetLocalPosition({-3, 0, 8});
        return {{root, eye}, {tree}};
    }

    // The sample as a bundle, and its two scenes as text.
    std::shared_ptr<const Bytes> WriteSample() {
        // The texts are taken from the live objects before anything is loaded. Opening a scene
        // takes the sample away: afterwards a search finds two mesh filters, not the four there
        // would be with the sample still present.
        Sample sample = BuildSample();
        villaText = Describe(sample.villa);
        gardenText = Describe(sample.garden);
        return std::make_shared<const Bytes>(
            Engine::WriteSceneBundle({{"Assets/Scenes/Villa.unity", sample.villa},
                                      {"Assets/Scenes/Garden.unity", sample.garden}}));
    }

    // Runs frames until the request is done, at most 100 so that a stuck load fails instead of
    // hanging the test. Progress is noted after each frame, so the last entry belongs to the frame
    // that finished the load. The request is returned on failure too; callers look at its error or
    // its bundle themselves.
    std::shared_ptr<Engine::AssetBundleCreateRequest> LoadAsync(
        std::shared_ptr<const Bytes> bytes, std::vector<float>* progress = nullptr) {
        // Passing the pointer on by move leaves no reference behind in this helper, which the test
        // that watches the buffer's lifetime depends on.
        auto request = AssetBundle::LoadFromMemoryAsync(std::move(bytes));
        for (int frame = 0; frame < 100 && !request->IsDone(); ++frame) {
            Frame();
            if (progress)
                progress->push_back(request->Progress());
        }
        EXPECT_TRUE(request->IsDone());
        return request;
    }

    // Opens a scene by its short name or full path and returns its roots once it is the active
    // one. The scene open before is replaced, so pointers from an earlier call must not be used
    // after the next.
    std::vector<SceneObject*> OpenScene(const std::string& nameOrPath) {
        auto operation = SceneManager::LoadSceneAsync(nameOrPath);
        for (int frame = 0; frame < 100 && !operation->IsDone(); ++frame)
            Frame();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(SceneManager::GetActiveScene(), operation->GetScene());
        return operation->GetScene().GetRootObjects();
    }

    // The sample's mesh, kept so that a test can change it after BuildSample. It is not the mesh a
    // loaded bundle makes, so holding it does not keep loaded assets alive.
    std::shared_ptr<Engine::Mesh> mesh;
    std::string villaText;
    std::string gardenText;
};

TEST_F(SceneBundleTest, ScenesComeBackWholeFromBytesReadOverFrames) {
    std::shared_ptr<const Bytes> bytes = WriteSample();
    std::vector<float> progress;
    auto request = LoadAsync(bytes, &progress);
    ASSERT_FALSE(request->Error()) << TestSupport::MessageOf(request->Error());
    std::shared_ptr<AssetBundle> bundle = request->GetAssetBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetAllScenePaths(), (std::vector<std::string>{"Assets/Scenes/Villa.unity",
                                                                    "Assets/Scenes/Garden.unity"}));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // A value strictly between 0 and 1 shows that the work was spread over several frames; a load
    // done in one step would give nothing but 1.
    EXPECT_TRUE(
        std::any_of(progress.begin(), progress.end(), [](float p) { return p > 0 && p < 1; }));
    EXPECT_EQ(progress.back(), 1.0f);

    std::vector<SceneObject*> villa = OpenScene("Villa");
    EXPECT_EQ(SceneManager::GetActiveScene().Path(), "Assets/Scenes/Villa.unity");
    // Villa has to be described before Garden is opened in the next line, as opening it ends the
    // life of the objects these pointers refer to.
    EXPECT_EQ(Describe(villa), villaText);
    EXPECT_EQ(Describe(OpenScene("Assets/Scenes/Garden.unity")), gardenText);
}

// The text comparison shows that values survive; this checks that the engine can use them: the
// main camera is found, inactive objects are left out of searches, and objects that were shared
// are shared again.
TEST_F(SceneBundleTest, LoadedComponentsWorkAsTheEngineReadsThem) {
    auto bundle = LoadAsync(WriteSample())->GetAssetBundle();
    ASSERT_TRUE(bundle);
    OpenScene("Villa");
    Frame();

    Engine::Camera* camera = Engine::Camera::Main();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->FieldOfView(), 75.0f);
    EXPECT_EQ(camera->GetRenderingPath(), Engine::RenderingPath::VertexLit);
    auto* light = camera->GetComponent<Engine::Light>();
    EXPECT_EQ(light->Type(), Engine::LightType::Spot);
    EXPECT_FALSE(light->Enabled());
    EXPECT_FALSE(light->IsActiveAndEnabled());

    // Only the wall is active; the window under the inactive attic is found only when asked.
    auto renderers = SceneManager::FindObjectsOfType<Engine::MeshRenderer>();
    ASSERT_EQ(renderers.size(), 1u);
    EXPECT_EQ(renderers[0]->Owner()->Name(), "Wall");
    auto filters = SceneManager::FindObjectsOfType<Engine::MeshFilter>(true);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0]->SharedMesh(), filters[1]->SharedMesh());  // one mesh, written once
    // Glass is the second material of Wall and the only one of Window. The comparison is of
    // pointers, so it also needs filters[1] to be the Window; with the Wall there, the first
    // material would be Brick.
    EXPECT_EQ(renderers[0]->SharedMaterials()[1],
              filters[1]->GetComponent<Engine::MeshRenderer>()->SharedMaterial());
    EXPECT_EQ(filters[0]->SharedMesh()->TriangleCount(), 2u);
    // The wall's world position must be its local one taken through the loaded parent, which holds
    // only if the parent link and the parent's own transform came back together.
    EXPECT_EQ(renderers[0]->Owner()->GetTransform().Position(),
              renderers[0]->Owner()->Parent()->GetTransform().TransformPoint({0, 0, -4}));
}

// A chunk stored as it is is used where it lies in the loaded bytes; a decoded one (and 16-bit
// indices, widened for the mesh) lies in a buffer of its own; both aligned for their values.
TEST_F(SceneBundleTest, MeshesAndTexturesUseRawChunksInPlaceAndTheRestInBuffersOfTheirOwn) {
    std::shared_ptr<const Bytes> bytes = WriteSample();
    const BundleFile file = BundleFile::Parse(*bytes);
    auto bundle = LoadAsync(bytes)->GetAssetBundle();
    ASSERT_TRUE(bundle);
    OpenScene("Villa");
    const auto filters = SceneManager::FindObjectsOfType<Engine::MeshFilter>(true);
    ASSERT_FALSE(filters.empty());
    const Engine::Mesh& loaded = *filters[0]->SharedMesh();
    const json& mesh = file.table["meshes"][0];
    // The expectation for the sub-meshes below rests on this: 16-bit indices are widened and so
    // cannot lie in the loaded bytes, whatever their chunk's codec.
    ASSERT_EQ(mesh["indexSize"], 2);
    // Asks the bundle itself whether a mesh array was stored as it is. The mesh record holds a
    // chunk number, and the chunk with that number names its codec. Looking it up keeps the test
    // right when the writer decides differently about compressing an array.
    auto raw = [&](const char* key) {
        return file.table["chunks"][mesh[key].get<size_t>()]["codec"] == "none";
    };
    struct Array {
        const char* name;
        const void* values;
        bool inPlace;
    };
    // The pointers are taken from the loaded mesh and stay valid while the filter holds it. The
    // name is used only to label a failure.
    for (const Array& array :
         std::vector<Array>{{"vertices", loaded.Vertices().data(), raw("vertices")},
                            {"normals", loaded.Normals().data(), raw("normals")},
                            {"tangents", loaded.Tangents().data(), raw("tangents")},
                            {"uv", loaded.Uv().data(), raw("uv")},
                            {"colors", loaded.Colors().data(), raw("colors")},
                            {"sub-mesh 0", loaded.Indices(0).data(), false},
                            {"sub-mesh 1", loaded.Indices(1).data(), false}}) {
        SCOPED_TRACE(array.name);
        EXPECT_EQ(Inside(array.values, *bytes), array.inPlace);
        // For an array used in place the address is the buffer's start plus the offsets of the
        // data section and of the chunk, so the sum has to come out as a multiple of 16. That is
        // why a chunk at offset 52, which leaves a remainder of 4, is among the damages that must
        // be refused.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array.values) % 16, 0u);
    }
    auto texture =
        filters[0]->GetComponent<Engine::MeshRenderer>()->SharedMaterial()->MainTexture();
    ASSERT_TRUE(texture);
    // Unlike the mesh arrays this is expected without asking for the codec: the writer has to
    // leave these 8 pixel bytes uncompressed.
    EXPECT_TRUE(Inside(texture->Pixels().data(), *bytes));
    // Pixel 1 is bytes 4 to 7 of the image, 0, 128, 255 and 64, each divided by 255.
    EXPECT_EQ(texture->GetPixel(1, 0), (Color{0, 128 / 255.0f, 1, 64 / 255.0f}));
}

TEST_F(SceneBundleTest, ReadsFromAFileAtOnce) {
    std::shared_ptr<const Bytes> bytes = WriteSample();
    TestSupport::TempFolder folder;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before it is read.
    std::ofstream(folder / "villa.unity3d", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));

    auto bundle = AssetBundle::LoadFromFile(folder / "villa.unity3d");
    EXPECT_EQ(bundle->GetAllScenePaths().size(), 2u);
    // The scene is asked for here and becomes the active one in the frame that follows, so the
    // checks have to wait for Frame.
    SceneManager::LoadScene("Garden");
    Frame();
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Garden");
    EXPECT_EQ(Describe(SceneManager::GetActiveScene().GetRootObjects()), gardenText);
}

TEST_F(SceneBundleTest, FileErrorsNameTheFile) {
    TestSupport::TempFolder folder;
    EXPECT_THROW(AssetBundle::LoadFromFile(folder / "missing.unity3d"),
                 Engine::FileNotFoundException);

    Bytes damaged = *WriteSample();
    // The file still starts with a good header, so the reader has to notice the missing bytes from
    // the size and not from the content.
    damaged.erase(damaged.end() - 3, damaged.end());  // its last three bytes cut off
    std::ofstream(folder / "short.unity3d", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    try {
        AssetBundle::LoadFromFile(folder / "short.unity3d");
        ADD_FAILURE() << "a truncated file was read";
    } catch (const Engine::FormatException& error) {
        EXPECT_NE(std::string(error.what()).find("short.unity3d"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("truncated"), std::string::npos) << error.what();
    }
    // The failed read must not have made any scene available by name.
    EXPECT_FALSE(SceneManager::CanLoad("Villa"));
}

// The bundle pointer is held to the end of the test, so the assets go because of Unload and not
// because the bundle itself was destroyed.
TEST_F(SceneBundleTest, UnloadingWithItsObjectsDestroysThemAndReleasesTheAssets) {
    auto bundle = LoadAsync(WriteSample())->GetAssetBundle();
    ASSERT_TRUE(bundle);
    std::vector<SceneObject*> villa = OpenScene("Villa");
    // A Ref turns false once its object is destroyed, while the plain pointers in villa would
    // simply dangle.
    Engine::Ref<SceneObject> root(villa.at(0));
    // Only a weak pointer is kept; a shared one would itself keep the mesh alive and make the
    // later check fail.
    std::weak_ptr<Engine::Mesh> loadedMesh =
        SceneManager::FindObjectOfType<Engine::MeshFilter>()->SharedMesh();
    // Made in the loaded scene but not by the bundle, so unloading must leave it as the scene's
    // only root.
    SceneObject* kept = SceneObject::Create("Made by the app");

    bundle->Unload(true);
    Frame();
    EXPECT_FALSE(root);
    EXPECT_TRUE(loadedMesh.expired());
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootObjects(), std::vector<SceneObject*>{kept});
    EXPECT_FALSE(SceneManager::CanLoad("Villa"));
    EXPECT_FALSE(SceneManager::CanLoad("Assets/Scenes/Garden.unity"));
}

TEST_F(SceneBundleTest, UnloadingWithoutItsObjectsLeavesThemWorkingOnTheBytesTheyKeep) {
    auto bytes = WriteSample();
    // The strong pointer is moved into the load in the next line, so from there on the bytes live
    // only as long as the engine needs them.
    std::weak_ptr<const Bytes> buffer = bytes;
    auto bundle = LoadAsync(std::move(bytes))->GetAssetBundle();
    ASSERT_TRUE(bundle);
    std::vector<SceneObject*> villa = OpenScene("Villa");
    bundle->Unload(false);
    // With the bundle gone too, whatever still holds the buffer is the loaded objects, through the
    // arrays and pixels they use in place.
    bundle.reset();
    Frames(2);

    EXPECT_FALSE(SceneManager::CanLoad("Villa"));
    EXPECT_EQ(Describe(SceneManager::GetActiveScene().GetRootObjects()), villaText);
    EXPECT_FALSE(buffer.expired());

    // The objects were the last users of the bytes.
    for (SceneObject* root : villa)
        Engine::Destroy(root);
    Frame();
    EXPECT_TRUE(buffer.expired());
}

TEST_F(SceneBundleTest, WritingRefusesWhatABundleCannotHold) {
    SceneObject* object = SceneObject::Create("Odd");
    object->AddComponent<Unregistered>();
    EXPECT_THROW(Engine::WriteSceneBundle({{"Assets/Odd.unity", {object}}}),
                 Engine::ArgumentException);
    // The component has to be gone before the next attempt, and the frame completes its
    // destruction. Otherwise the second ArgumentException could still be about the component and
    // say nothing about the infinite position.
    Destroy(object->GetComponent<Unregistered>());
    Frame();
    object->GetTransform().SetLocalPosition({std::numeric_limits<float>::infinity(), 0, 0});
    EXPECT_THROW(Engine::WriteSceneBundle({{"Assets/Odd.unity", {object}}}),
                 Engine::ArgumentException);
    // Only the null root is passed here, so the object with the infinite position plays no part in
    // this error.
    EXPECT_THROW(Engine::WriteSceneBundle({{"Assets/Odd.unity", {nullptr}}}),
                 Engine::ArgumentNullException);
}

// Why writing `roots` is refused, or nothing when it is not.
std::string WriteError(const std::vector<SceneObject*>& roots) {
    try {
        Engine::WriteSceneBundle({{"Assets/Written.unity", roots}});
    } catch (const Engine::ArgumentException& error) {
        return error.what();
    }
    return {};
}

// Writing a mesh or an image that let go of its bytes once the device held a copy would store an
// empty asset in place of the real one and call it done; and 16-bit indices would cut an index
// past the vertices down to one in range. Both are refused.
TEST_F(SceneBundleTest, WritingRefusesAssetsItCannotStoreWhole) {
    BuildSample();
    // The vertex count outlives the data, as the next line asserts. The writer therefore cannot
    // tell from the count that there is nothing left to store.
    mesh->ReleaseCpuData();
    ASSERT_GT(mesh->VertexCount(), 0u);
    SceneObject* wall = SceneObject::Create("Wall");
    wall->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
    EXPECT_THAT(WriteError({wall}), HasSubstr("the mesh 'Quad' of"));

    auto wrong = std::make_shared<Engine::Mesh>("Wrong");
    wrong->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Cut to 16 bits, 65538 becomes 65538 - 65536 = 2, a valid index for three vertices. The
    // written bundle would load without complaint and show a different triangle, so the check has
    // to be made on the full index.
    wrong->SetSubMeshes({{0, 1, 65536 + 2}});
    wall->GetComponent<Engine::MeshFilter>()->SetSharedMesh(wrong);
    EXPECT_THAT(WriteError({wall}), AllOf(HasSubstr("Sub-mesh 0 of the mesh 'Wrong' of"),
                                          HasSubstr("has a triangle index past its 3 vertices")));

    auto image = Engine::TextureImage::FromOwnedLevels("Paint", Engine::TextureFormat::RGBA8, 1, 1,
                                                       {{1, 2, 3, 4}});
    auto material = std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), "Paint");
    material->SetTexture("_MainTex", std::make_shared<Engine::Texture2D>("Paint", image));
    SceneObject* sign = SceneObject::Create("Sign");
    sign->AddComponent<Engine::MeshRenderer>()->SetSharedMaterials({material});
    // The same object is accepted while the image still has its pixels, so the refusal after the
    // release below is caused by the release alone.
    EXPECT_EQ(WriteError({sign}), "");
    image->ReleaseCpuData();
    EXPECT_THAT(WriteError({sign}), HasSubstr("The image 'Paint' of the texture 'Paint'"));
}

// One damage to a good bundle and the words the error must contain.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* expected;
};

// Finds the first component of that type on the first object of that name. It throws when there is
// none, because editing a missing key would make the JSON library add it, and the case would then
// test something else. The reference points into the table and holds only until the arrays around
// it change.
json& ComponentOf(json& table, const std::string& object, const std::string& type) {
    for (json& record : table["objects"]) {
        if (record["name"] != object)
            continue;
        for (json& component : record["components"]) {
            if (component["type"] == type)
                return component;
        }
    }
    throw std::logic_error("no " + type + " on " + object);
}

// Gives a reference into the table's list of objects. Appending to that list may move its
// elements, so the cases that add objects work on a copy of the record.
json& ObjectNamed(json& table, const std::string& name) {
    for (json& record : table["objects"]) {
        if (record["name"] == name)
            return record;
    }
    throw std::logic_error("no object " + name);
}

// Edits the table only.
std::function<void(Bytes&)> Table(std::function<void(json&)> edit) {
    // These cases expect the reader's complaint about the table itself and not a checksum
    // mismatch, so the rebuilt file has to be consistent in everything but the edit.
    return [edit](Bytes& bytes) { bytes = Rewritten(bytes, edit); };
}

// Edits the table and the values of a bundle whose chunks are all stored as they are.
std::function<void(Bytes&)> RawData(std::function<void(json&, Bytes&)> edit) {
    return [edit](Bytes& bytes) {
        // With each chunk stored as it is, a chunk's offset leads straight to its values in the
        // data and its size is their length in bytes, so an edit can reach a single vertex or
        // index.
        BundleFile file = BundleFile::Parse(bytes).Uncompressed();
        edit(file.table, file.data);
        bytes = file.Assemble();
    };
}
// For edits that change chunk sizes but no data. On a compressed chunk the size would be the
// length of the encoded form, and shortening it would damage the encoding instead of the number of
// values.
std::function<void(Bytes&)> RawTable(std::function<void(json&)> edit) {
    return RawData([edit](json& table, Bytes&) { edit(table); });
}

// Replaces the stored form of the table of contents, compressed as the writer stores it.
std::function<void(Bytes&)> StoredTable(std::function<void(const BundleFile&, Bytes&)> edit) {
    return [edit](Bytes& bytes) {
        const BundleFile file = BundleFile::Parse(bytes);
        const std::string text = file.table.dump();
        // Encodes the table first and then hands the encoded bytes to the edit, so a case can
        // damage the compressed form itself. Table cannot do that, since it works on the JSON
        // before it is stored.
        Bytes table =
            Engine::EncodeChunk(Bytes(text.begin(), text.end()), Engine::ChunkContent::Bytes, 0)
                ->bytes;
        edit(file, table);
        bytes = file.AssembleWithStoredTable(table, true);
    };
}

// Built once, on the first call, and shared after that; the functions hold their captures by
// value, so nothing in the list refers to a finished call. The cases run roughly from the outside
// in: header, table, chunks, meshes, images, materials, objects, components and scenes.
const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"empty file", [](Bytes& b) { b.clear(); }, "fewer than its header"},
        {"wrong magic", [](Bytes& b) { b[0] ^= 1; }, "magic"},
        {"version of an older packer", [](Bytes& b) { b[8] = 1; },
         "format version 1 was written by an older quillmere-pack and is not supported (only 2); "
         "repack the model with this version's quillmere-pack"},
        {"unknown version", [](Bytes& b) { b[8] = 3; },
         "format version 3 is not supported (only 2); repack the model with this version's "
         "quillmere-pack"},
        {"unknown header flags", [](Bytes& b) { b[12] = 2; }, "flags"},
        {"compressed table damaged",
         StoredTable([](const BundleFile&, Bytes& table) { table[0] ^= 0x5a; }),  // not zstd
         "compressed table of contents cannot be read"},
        {"compressed table past its limit", StoredTable([](const BundleFile&, Bytes& table) {
             // 65 times 1048576 spaces are 68157440 bytes, one mebibyte over the 67108864 allowed.
             // A run of equal bytes compresses to very little, so the stored table is small and
             // the limit has to be applied to the decoded size.
             const Bytes spaces(Bytes::size_type{65} << 20, ' ');
             table = Engine::EncodeChunk(spaces, Engine::ChunkContent::Bytes, 0)->bytes;
         }),
         "decodes to 68157440 bytes, more than the 67108864 allowed"},
        {"truncated", [](Bytes& b) { b.pop_back(); }, "truncated"},
        {"extended", [](Bytes& b) { b.push_back(0); }, "truncated or extended"},
        {"table past the end", [](Bytes& b) { PutUint64(b, 16, b.size()); }, "past the end"},
        {"absurd table size", [](Bytes& b) { PutUint64(b, 16, ~0ull); }, "allowed"},
        {"misaligned data section",
         [](Bytes& b) {
             // The start of the data section is an eight-byte number at byte 24 of the header. It
             // is copied out with memcpy because the bytes are not a uint64_t object; moving it by
             // 4 breaks the alignment.
             uint64_t offset;
             std::memcpy(&offset, &b[24], 8);
             PutUint64(b, 24, offset + 4);
         },
         "data section is not aligned"},
        {"data overlaps the table", [](Bytes& b) { PutUint64(b, 24, 48); }, "overlaps the table"},
        {"damaged data byte", [](Bytes& b) { b.back() ^= 0x40; }, "checksum does not match"},
        {"damaged table byte", [](Bytes& b) { b[60] ^= 0x01; }, "checksum does not match"},
        {"table not JSON", Table(TableText("{\"chunks\": [")), "not valid JSON"},
        {"table not an object", Table(TableText("[1, 2]")), "not a JSON object"},
        {"table nests deeply", Table(TableText(std::string(200, '[') + std::string(200, ']'))),
         "nests deeper"},
        {"section missing", Table([](json& t) { t.erase("meshes"); }), "has no \"meshes\""},
        {"chunk misaligned", Table([](json& t) { t["chunks"][1]["offset"] = 52; }),
         "chunk 1 at offset 52 is not aligned"},
        {"chunk past the end", Table([](json& t) { t["chunks"][0]["size"] = uint64_t{1} << 40; }),
         "chunk 0 (offset 0, 1099511627776 bytes) lies past the end"},
        {"chunk size wraps around", Table([](json& t) {
             // The size is 2^64 - 16, so adding the offset 16 gives 2^64, which wraps to 0 in 64
             // bits. A check that simply compared offset plus size with the end would let this
             // chunk pass.
             t["chunks"][1]["offset"] = 16;
             t["chunks"][1]["size"] = ~uint64_t{0} - 15;
         }),
         "lies past the end"},
        {"chunks overlap",
         Table([](json& t) { t["chunks"][1]["offset"] = t["chunks"][0]["offset"]; }), "overlap"},
        {"chunk offset negative", Table([](json& t) { t["chunks"][0]["offset"] = -16; }),
         "chunk 0 offset is not a size"},
        {"vertex chunk out of range", Table([](json& t) { t["meshes"][0]["vertices"] = 99; }),
         "mesh 0 'Quad' vertices chunk is 99, out of range"},
        {"vertices not whole", RawTable([](json& t) {
             // Four vertices take 48 bytes; 44 is not a multiple of 12. The raw size is changed
             // along with the size, so that the two still agree for a chunk stored as it is and
             // the length is what gets reported.
             json& chunk = t["chunks"][t["meshes"][0]["vertices"].get<size_t>()];
             chunk["size"] = chunk["size"].get<size_t>() - 4;
             chunk["rawSize"] = chunk["size"];
         }),
         "not a whole number of 12-byte values"},
        {"fewer normals than vertices", RawTable([](json& t) {
             // Twelve bytes are exactly one normal, a whole value, so only the comparison with the
             // four vertices can find the fault.
             json& chunk = t["chunks"][t["meshes"][0]["normals"].get<size_t>()];
             chunk["size"] = 12;
             chunk["rawSize"] = 12;
         }),
         "has 1 normals for 4 vertices"},
        {"triangle index past the vertices", RawData([](json& t, Bytes& data) {
             // The second sub-mesh is 0, 2, 3 in 16-bit indices, so its third index starts 4 bytes
             // into the chunk. The new value 4 is one past the highest valid index, the smallest
             // that must be refused.
             const size_t chunk = t["meshes"][0]["subMeshes"][1];
             const uint16_t index = 4;  // the third of three 16-bit indices
             std::memcpy(&data[t["chunks"][chunk]["offset"].get<size_t>() + 4], &index, 2);
         }),
         "mesh 0 'Quad' sub-mesh 1 has the triangle index 4, past its 4 vertices"},
        {"indices not whole triangles",
         Table([](json& t) { t["meshes"][0]["subMeshes"][0] = t["meshes"][0]["uv"]; }),
         "not whole triangles"},
        {"vertex not finite", RawData([](json& t, Bytes& data) {
             // A position is three floats, so byte 16 is the y of vertex 1, since 12 + 4 = 16. The
             // message counts whole vertices and therefore says value 1.
             const size_t chunk = t["meshes"][0]["vertices"];
             const float nan = std::numeric_limits<float>::quiet_NaN();
             std::memcpy(&data[t["chunks"][chunk]["offset"].get<size_t>() + 16], &nan, 4);
         }),
         "mesh 0 'Quad' vertices holds a value that is not finite (value 1)"},
        {"image size does not match its pixels",
         Table([](json& t) { t["images"][0]["width"] = 3; }),
         "image 0 'Bricks' level 0 is 3 x 1 rgba8 and needs 12 bytes, its chunk has 8"},
        {"image absurdly wide", Table([](json& t) { t["images"][0]["width"] = 1 << 30; }),
         "image 0 'Bricks' width is 1073741824, outside 1 to 16384"},
        {"image without pixels", Table([](json& t) { t["images"][0]["height"] = 0; }),
         "image 0 'Bricks' height is 0, outside 1 to 16384"},
        {"texture image out of range", Table([](json& t) { t["textures"][0]["image"] = 1; }),
         "texture 0 'Bricks' image is 1, out of range (there are 1)"},
        {"unknown wrap mode", Table([](json& t) { t["textures"][0]["wrap"] = 7; }), "wrap mode"},
        {"material texture out of range",
         Table([](json& t) { t["materials"][0]["textures"]["_MainTex"]["texture"] = 5; }),
         "material 0 'Brick' texture _MainTex is 5, out of range (there are 1)"},
        {"unknown shader", Table([](json& t) { t["materials"][1]["shader"] = "Nope/Shiny"; }),
         "material 1 'Glass' uses the unknown shader 'Nope/Shiny'"},
        {"renderer material out of range",
         Table([](json& t) { ComponentOf(t, "Wall", "Engine.MeshRenderer")["materials"][1] = 2; }),
         "(Engine.MeshRenderer) materials is 2, out of range (there are 2)"},
        {"filter mesh out of range",
         Table([](json& t) { ComponentOf(t, "Window", "Engine.MeshFilter")["mesh"] = 1; }),
         "(Engine.MeshFilter) mesh is 1, out of range (there are 1)"},
        {"child out of range", Table([](json& t) { ObjectNamed(t, "Attic")["children"][0] = 40; }),
         "'Attic' child is 40, out of range"},
        {"child index negative",
         Table([](json& t) { ObjectNamed(t, "Attic")["children"][0] = -1; }),
         "'Attic' child is not an index"},
        {"object placed twice",
         Table([](json& t) { t["scenes"][1]["roots"].push_back(t["scenes"][0]["roots"][0]); }),
         "object 0 'Root' is placed 2 times"},
        {"object its own child", Table([](json& t) {
             // A copy of Tree's record, appended as a new object. The list's size before the
             // append is the index the copy will get, so it names itself as its child. No scene
             // lists it, so a walk down from the roots would not come across it.
             json loop = ObjectNamed(t, "Tree");
             loop["name"] = "Loop";
             loop["children"] = json::array({t["objects"].size()});
             t["objects"].push_back(loop);
         }),
         "'Loop' belongs to no scene (or is its own ancestor)"},
        {"hierarchy too deep", Table([](json& t) {
             // Appends a chain of 300 objects, each with the next as its only child and the last
             // with none, and makes the first a root of the second scene. The indices are all
             // valid and each link is placed once, so the depth, past the 256 allowed, is the only
             // thing wrong.
             json& objects = t["objects"];
             const size_t first = objects.size();
             for (size_t i = 0; i < 300; ++i) {
                 json link = ObjectNamed(t, "Tree");
                 link["name"] = "Link";
                 link["children"] = i + 1 < 300 ? json::array({first + i + 1}) : json::array();
                 objects.push_back(link);
             }
             t["scenes"][1]["roots"].push_back(first);
         }),
         "nests objects deeper than 256 levels"},
        {"unknown component type",
         Table([](json& t) { ComponentOf(t, "Eye", "Engine.Light")["type"] = "Game.Sprinkler"; }),
         "'Eye' component 1 has the unknown component type 'Game.Sprinkler'"},
        {"field of another type", Table([](json& t) {
             // A field's value is an object whose key names its type. The number 60 would fit a
             // float, but the tag has to match the declared type as well.
             ComponentOf(t, "Eye", "Engine.Camera")["fields"]["fieldOfView"] = {{"int", 60}};
         }),
         "(Engine.Camera) field fieldOfView is not tagged as the float it is declared as"},
        {"field the type does not have", Table([](json& t) {
             ComponentOf(t, "Eye", "Engine.Camera")["fields"]["zoom"] = {{"float", 2}};
         }),
         "field zoom is not a field of that type"},
        {"int field out of range", Table([](json& t) {
             // 2^40 is a fine JSON integer and carries the right tag, but does not fit the int
             // that Settings declares, so the range has to be checked before the value is
             // narrowed.
             ComponentOf(t, "Root",
                         "Tests.Settings")["fields"]["count"] = {{"int", int64_t{1} << 40}};
         }),
         "field count is 1099511627776, outside"},
        {"float too large for a float",
         Table([](json& t) { ObjectNamed(t, "Tree")["position"][1] = 1e39; }),
         "'Tree' position is too large for a float"},
        {"rotation of three numbers", Table([](json& t) {
             // One number short of a quaternion; the reader has to check the length of the list
             // before taking its elements.
             ObjectNamed(t, "Tree")["rotation"] = {0, 0, 1};
         }),
         "'Tree' rotation is not a list of 4 numbers"},
        {"scene path without a name", Table([](json& t) { t["scenes"][1]["path"] = "Assets/"; }),
         "path without a file name"},
        {"scene listed twice",
         Table([](json& t) { t["scenes"][1]["path"] = t["scenes"][0]["path"]; }),
         "is listed twice"},
        {"name not a string", Table([](json& t) { ObjectNamed(t, "Tree")["name"] = 5; }),
         "name is not a string"},
    };
    return damages;
}

// Each case must end in a FormatException with the right words, no bundle, finished progress and
// no scene added or made loadable. The first check that stops the test is the one for the error's
// type, because the lines after it read that error.
TEST_F(SceneBundleTest, DamagedBundlesFailWithTheProblemNamedAndTouchNoScene) {
    const Bytes good = *WriteSample();
    for (const Damage& damage : Damages()) {
        SCOPED_TRACE(damage.name);
        // Each damage works on a fresh copy, so the cases do not build on one another and can be
        // reordered or removed freely.
        Bytes bytes = good;
        damage.apply(bytes);
        const size_t scenesBefore = static_cast<size_t>(SceneManager::SceneCount());
        auto request = LoadAsync(std::make_shared<const Bytes>(std::move(bytes)));
        EXPECT_FALSE(request->GetAssetBundle());
        auto error = TestSupport::ErrorAs<Engine::FormatException>(request->Error());
        ASSERT_TRUE(error) << TestSupport::MessageOf(request->Error());
        EXPECT_NE(std::string(error->what()).find(damage.expected), std::string::npos)
            << error->what();
        // A failed load counts as finished, so code that waits for full progress does not wait
        // forever.
        EXPECT_EQ(request->Progress(), 1.0f);
        EXPECT_FALSE(SceneManager::CanLoad("Villa"));
        EXPECT_EQ(static_cast<size_t>(SceneManager::SceneCount()), scenesBefore);
    }
    // The same bytes undamaged load, so each failure above is the damage's doing.
    EXPECT_TRUE(LoadAsync(std::make_shared<const Bytes>(good))->GetAssetBundle());
    // An empty edit takes the bundle apart and puts it together again unchanged. That this loads
    // shows that the failures of the Table cases come from their edits and not from the
    // rebuilding.
    EXPECT_TRUE(LoadAsync(std::make_shared<const Bytes>(Rewritten(good, {})))->GetAssetBundle());
}

}  // namespace
}  // namespace EngineTests
