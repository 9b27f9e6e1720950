/*
 * Checks the OBJ text and the material library written for a mesh, first as exact strings and then
 * by having the assimp program read the files back. Object puts a mesh and its materials on a
 * scene object whose name becomes the group name, and Square supplies the mesh in variants with
 * one or two sub-meshes, with or without normals and texture coordinates. Tests of MeshToString
 * work in memory; those of MeshToFile write below a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "support/ChildProcess.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"
#include "utilities/ObjExporter.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::ObjExporter;

std::shared_ptr<Engine::Material> NamedMaterial(const std::string& name, Engine::Color color) {
    auto material =
        std::make_shared<Engine::Material>(Engine::Shader::Find("Mobile/DiffuseBaseX"), name);
    material->SetColor(color);
    return material;
}

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ObjExport : public ::testing::Test {
  protected:
    // The object "Tile" drawing `mesh` with `materials`.
    Engine::MeshFilter& Object(std::shared_ptr<Engine::Mesh> mesh,
                               std::vector<std::shared_ptr<Engine::Material>> materials) {
        Engine::SceneObject* object = Engine::SceneObject::Create("Tile");
        auto* filter = object->AddComponent<Engine::MeshFilter>();
        filter->SetSharedMesh(std::move(mesh));
        object->AddComponent<Engine::MeshRenderer>()->SetSharedMaterials(std::move(materials));
        return *filter;
    }

    // A unit square of two triangles, one a sub-mesh when `split`.
    static std::shared_ptr<Engine::Mesh> Square(bool split, bool attributes) {
        auto mesh = std::make_shared<Engine::Mesh>("square");
        // The height 1.5 and the depth -0.25 are there to have fractions and a minus sign in the
        // output; whole numbers alone would not show a wrong decimal sign.
        mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1.5f, 0}, {1, 1.5f, -0.25f}});
        if (attributes) {
            mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
            mesh->SetUv({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
        }
        // Both variants hold the same two triangles in the same order, so just the division into
        // sub-meshes, and with it the number of materials needed, differs.
        if (split)
            mesh->SetSubMeshes({{0, 1, 2}, {1, 3, 2}});
        else
            mesh->SetSubMeshes({{0, 1, 2, 1, 3, 2}});
        return mesh;
    }

    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder folder;
};

TEST_F(ObjExport, TextOfATwoSubMeshObject) {
    auto& filter = Object(Square(true, true), {NamedMaterial("Red", {1, 0, 0, 1}),
                                               NamedMaterial("Blue", {0, 0, 1, 1})});
    // OBJ counts from 1, so the second triangle 1, 3, 2 is written as 2, 4, 3. The same number
    // serves position, texture coordinate and normal, as a mesh keeps these arrays in step. Each
    // sub-mesh takes the material at its own position in the list.
    EXPECT_EQ(ObjExporter::MeshToString(filter),
              "g Tile\n"
              "v 0 0 0\nv 1 0 0\nv 0 1.5 0\nv 1 1.5 -0.25\n\n"
              "vn 0 0 -1\nvn 0 0 -1\nvn 0 0 -1\nvn 0 0 -1\n\n"
              "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
              "\nusemtl Red\nusemap Red\nf 1/1/1 2/2/2 3/3/3\n"
              "\nusemtl Blue\nusemap Blue\nf 2/2/2 4/4/4 3/3/3\n");
}

TEST_F(ObjExport, WithoutNormalsOrUvTheSeparatorsStay) {
    auto mesh = std::make_shared<Engine::Mesh>("triangle");
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->SetSubMeshes({{0, 1, 2}});
    // Each empty block still writes its closing line break, which makes the three blank lines
    // before the material, and faces keep their three-part form.
    EXPECT_EQ(ObjExporter::MeshToString(Object(mesh, {NamedMaterial("M", {1, 1, 1, 1})})),
              "g Tile\nv 0 0 0\nv 1 0 0\nv 0 1 0\n\n\n\nusemtl M\nusemap M\nf 1/1/1 2/2/2 3/3/3\n");
}

// A device whose locale writes decimal commas still writes numbers a reader takes.
TEST_F(ObjExport, NumbersIgnoreTheLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale owns the new facet and deletes it. It has to be global before the export starts,
    // because a stream takes the global locale when it is created.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    const std::string text =
        ObjExporter::MeshToString(Object(Square(false, true), {NamedMaterial("M", {1, 1, 1, 1})}));
    // Put back before the checks, so that their messages and later tests are not written with
    // commas.
    std::locale::global(previous);
    EXPECT_NE(text.find("v 0 1.5 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("v 1 1.5 -0.25\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;
}

TEST_F(ObjExport, FaultsAreRaised) {
    // Two sub-meshes with one material: the second sub-mesh has no entry to take its name from,
    // and this raises an error instead of leaving the part out.
    EXPECT_THROW(
        ObjExporter::MeshToString(Object(Square(true, false), {NamedMaterial("Only", {})})),
        Engine::ArgumentOutOfRangeException);
    Engine::SceneObject* bare = Engine::SceneObject::Create("Bare");
    auto* filter = bare->AddComponent<Engine::MeshFilter>();
    filter->SetSharedMesh(Square(false, false));
    // Materials are read from the renderer, so a filter alone is not enough for an export.
    EXPECT_THROW(ObjExporter::MeshToString(*filter), Engine::InvalidOperationException);
    // A mesh whose arrays went to the device would be written as an empty object.
    auto uploaded = Square(false, false);
    uploaded->ReleaseCpuData();
    EXPECT_THROW(ObjExporter::MeshToString(Object(uploaded, {NamedMaterial("M", {})})),
                 Engine::InvalidOperationException);
    EXPECT_FALSE(std::filesystem::exists(folder / "never.obj"));
}

// The value -1 marks a line that was not found in the program's output, which keeps it apart from
// a real count of 0.
struct AssimpCounts {
    int meshes = -1, vertices = -1, faces = -1;
};

// What `assimp info` reads of the file, its identical vertices joined again (the OBJ reader makes
// one a face corner).
AssimpCounts ReadBack(const std::filesystem::path& path) {
    const std::string info = TestSupport::RunProgram({"assimp", "info", path.string(), "-jiv"});
    AssimpCounts counts;
    // Looks for the label directly after a line break and followed by a colon, so the same word
    // inside another line is not taken. The first match counts, and its digits are captured past
    // the padding.
    auto number = [&info](const std::string& label) {
        std::smatch match;
        const std::regex line("\\n" + label + ":\\s+(\\d+)");
        return std::regex_search(info, match, line) ? std::stoi(match[1]) : -1;
    };
    counts.meshes = number("Meshes");
    counts.vertices = number("Vertices");
    counts.faces = number("Faces");
    return counts;
}

TEST_F(ObjExport, AFileWithItsMaterialLibraryReadsBack) {
    const auto path = folder / "tile.obj";
    ObjExporter::MeshToFile(Object(Square(false, true), {NamedMaterial("Red", {1, 0, 0, 1})}),
                            path);
    const std::string text = FileText(path);
    // Searching backwards from position 0 can match at the start alone, so this tests the prefix
    // without scanning the rest of the text. The library is named without its folder.
    EXPECT_EQ(text.rfind("mtllib tile.mtl\ng Tile\n", 0), 0u) << text;
    // The colour's red, green and blue go into Kd and its alpha into d.
    EXPECT_EQ(FileText(folder / "tile.mtl"), "newmtl Red\nKd 1 0 0\nd 1\n\n");
    const AssimpCounts counts = ReadBack(path);
    EXPECT_EQ(counts.meshes, 1);
    // Two triangles have six corners, two of them shared, so joining identical ones gives back the
    // square's four vertices.
    EXPECT_EQ(counts.vertices, 4);
    EXPECT_EQ(counts.faces, 2);

    // Two sub-meshes: a mesh each, all their faces; the file is overwritten.
    ObjExporter::MeshToFile(Object(Square(true, true), {NamedMaterial("Red", {1, 0, 0, 1}),
                                                        NamedMaterial("Blue", {0, 0, 1, 1})}),
                            path);
    // The same path is used again: counts of 2 and 2 show that the new text replaced the old one,
    // since appended text would add faces.
    const AssimpCounts split = ReadBack(path);
    EXPECT_EQ(split.meshes, 2);
    EXPECT_EQ(split.faces, 2);
    EXPECT_NE(FileText(folder / "tile.mtl").find("newmtl Blue\nKd 0 0 1\n"), std::string::npos);
}

TEST_F(ObjExport, AFileThatCannotBeWrittenIsAnIOError) {
    // The folder in between does not exist, and the exporter is expected to report that rather
    // than create it.
    EXPECT_THROW(ObjExporter::MeshToFile(Object(Square(false, false), {NamedMaterial("M", {})}),
                                         folder / "missing" / "tile.obj"),
                 Engine::IOException);
}

}  // namespace
}  // namespace UtilitiesTests
