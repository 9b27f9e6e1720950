/*
 * Turns a mesh filter's mesh and its renderer's materials into Wavefront OBJ text and a companion
 * material library. The text is built in memory by small append helpers once the mesh and material
 * checks have passed, so a mesh that fails them raises its error before a file is opened.
 * Materials are matched to sub-meshes by position and tied to the library by name. MeshToFile
 * writes the library first, then the OBJ that refers to it.
 */
#include "utilities/ObjExporter.h"

#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "utilities/MaterialExstension.h"

namespace Corvane::Core {
namespace {

void Append(std::string& text, float value) {
    // A float's shortest form needs at most 9 significant digits, so with sign, point and exponent
    // it takes at most 15 characters. The conversion cannot run out of room, and its error code
    // needs no check.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, written.ptr);
}

void Append(std::string& text, uint64_t value) {
    // The largest value, 18446744073709551615, has 20 digits and fits.
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, written.ptr);
}

// One line of the file: the tag "v" with 1, 0.5 and -2 gives "v 1 0.5 -2".
void AppendVector(std::string& text, const char* tag, std::initializer_list<float> values) {
    text += tag;
    for (float value : values) {
        text += ' ';
        Append(text, value);
    }
    text += '\n';
}

const Engine::MeshRenderer& RendererOf(const Engine::MeshFilter& mf) {
    const auto* renderer = mf.Owner()->GetComponent<Engine::MeshRenderer>();
    if (!renderer)
        throw Engine::InvalidOperationException("The object '" + mf.Owner()->Name() +
                                                "' has no mesh renderer to take materials from.");
    return *renderer;
}

const Engine::Mesh& MeshOf(const Engine::MeshFilter& mf) {
    const std::shared_ptr<Engine::Mesh>& mesh = mf.SharedMesh();
    if (!mesh)
        throw Engine::InvalidOperationException("The object '" + mf.Owner()->Name() +
                                                "' has no mesh to export.");
    // A bundle's mesh keeps only its counts once the device holds it: writing it would make an
    // empty file that looks like a success.
    if (mesh->VertexCount() > 0 && !mesh->HasCpuData())
        throw Engine::InvalidOperationException("The mesh of '" + mf.Owner()->Name() +
                                                "' cannot be read: its arrays went to the device.");
    return *mesh;
}

// The material of each sub-mesh, checked before anything is written.
std::vector<const Engine::Material*> SubMeshMaterials(const Engine::MeshFilter& mf,
                                                      const Engine::Mesh& mesh) {
    const auto& materials = RendererOf(mf).SharedMaterials();
    // Spare materials are allowed and ignored; 3 sub-meshes with 2 materials are not, because the
    // loop below reads one material for each sub-mesh.
    if (mesh.SubMeshCount() > materials.size())
        throw Engine::ArgumentOutOfRangeException(
            "mf", "The mesh of '" + mf.Owner()->Name() + "' has " +
                      std::to_string(mesh.SubMeshCount()) + " sub-meshes but its renderer " +
                      std::to_string(materials.size()) + " materials.");
    // These pointers own nothing, so the materials must stay alive while the list is in use.
    std::vector<const Engine::Material*> chosen;
    for (size_t s = 0; s < mesh.SubMeshCount(); ++s) {
        if (!materials[s])
            throw Engine::InvalidOperationException("The renderer of '" + mf.Owner()->Name() +
                                                    "' has no material " + std::to_string(s) + ".");
        chosen.push_back(materials[s].get());
    }
    return chosen;
}

std::string MaterialLibrary(const std::vector<const Engine::Material*>& materials) {
    std::string text;
    std::set<std::string> written;
    for (const Engine::Material* material : materials) {
        // Faces refer to a material by name, so a name is defined once. When two materials share a
        // name, the colour of the first one stands for both.
        if (!written.insert(material->Name()).second)
            continue;
        const Engine::Color color =
            MaterialExstension::GetBlendedColor(*material).value_or(Engine::Color::White());
        text += "newmtl " + material->Name() + "\n";
        AppendVector(text, "Kd", {color.r, color.g, color.b});
        AppendVector(text, "d", {color.a});
        text += "\n";
    }
    return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the line ends as "\n" on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file)
        throw Engine::IOException("Could not write " + path.string());
}

}  // namespace

std::string ObjExporter::MeshToString(const Engine::MeshFilter& mf) {
    const Engine::Mesh& mesh = MeshOf(mf);
    // One entry for each sub-mesh, so the position in this list also selects the sub-mesh's
    // indices below.
    const std::vector<const Engine::Material*> materials = SubMeshMaterials(mf, mesh);

    std::string text = "g " + mf.Owner()->Name() + "\n";
    for (const Engine::Vector3& v : mesh.Vertices())
        AppendVector(text, "v", {v.x, v.y, v.z});
    text += "\n";
    for (const Engine::Vector3& n : mesh.Normals())
        AppendVector(text, "vn", {n.x, n.y, n.z});
    text += "\n";
    for (const Engine::Vector2& uv : mesh.Uv())
        AppendVector(text, "vt", {uv.x, uv.y});
    for (size_t s = 0; s < materials.size(); ++s) {
        const std::string& name = materials[s]->Name();
        text += "\nusemtl " + name + "\nusemap " + name + "\n";
        const std::span<const uint32_t> indices = mesh.Indices(s);
        // Testing i + 2 instead of size - 2 keeps the unsigned arithmetic from wrapping on an
        // empty list. One or two indices left over after the last whole triangle are dropped: 7
        // indices give 2 faces.
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            text += 'f';
            for (size_t corner = 0; corner < 3; ++corner) {
                // OBJ counts from 1, so the triangle 0, 1, 2 becomes "f 1/1/1 2/2/2 3/3/3". The
                // same number serves position, texture coordinate and normal because the mesh
                // keeps them by vertex. Widening before the addition keeps 4294967295 from
                // wrapping to 0.
                const uint64_t index = uint64_t{indices[i + corner]} + 1;
                text += ' ';
                Append(text, index);
                text += '/';
                Append(text, index);
                text += '/';
                Append(text, index);
            }
            text += '\n';
        }
    }
    return text;
}

void ObjExporter::MeshToFile(const Engine::MeshFilter& mf, const std::filesystem::path& filename) {
    // Built before either file is opened, so a failed check leaves existing files as they were.
    const std::string obj = MeshToString(mf);
    std::filesystem::path library = filename;
    library.replace_extension(".mtl");
    WriteFile(library, MaterialLibrary(SubMeshMaterials(mf, MeshOf(mf))));
    // The library is named without its folder, so the two files can be moved together.
    WriteFile(filename, "mtllib " + library.filename().string() + "\n" + obj);
}

}  // namespace Corvane::Core
