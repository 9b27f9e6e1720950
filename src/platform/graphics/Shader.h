#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// How a shader lights and blends, which the graphics device turns into its program.
enum class ShadingModel {
    StandardMetallic,  // physically based, metallic-roughness
    StandardSpecular,  // physically based, specular-glossiness
    Diffuse,           // Lambert
    DiffuseSpecular,   // Lambert with a Blinn-Phong highlight
};

// How a surface is drawn: opaque; cut out, discarded where its alpha is below "_Cutoff"; faded
// by its alpha; or transparent, its highlights kept. The numbers are the standard shaders'
// "_Mode" values.
enum class BlendMode { Opaque = 0, CutOut = 1, Fade = 2, Transparent = 3 };

// "_Mode" as the standard shaders read it: truncated toward zero, so 1.9 is cut-out; empty for a
// value that names no blend mode (5, -1, not a number).
std::optional<BlendMode> BlendModeFromProperty(float mode);

// A registered shader: its name, the resource path it is packaged under (if any), what it reads
// and how it is drawn. Shaders are found by name or resource path and live for the process.
class Shader {
  public:
    struct Description {
        std::string name;
        std::string resourcePath;  // "Shader/DiffuseX", empty for the engine's own
        ShadingModel model = ShadingModel::Diffuse;
        bool readsColor = true;               // multiplies by "_Color"
        bool readsTexture = true;             // samples "_MainTex"
        bool readsBump = false;               // samples "_BumpMap"
        BlendMode blend = BlendMode::Opaque;  // how it draws, unless blendModeProperty
        // The "_Mode" float picks opaque, cut-out, fade or transparent (the standard shaders).
        bool blendModeProperty = false;
        std::vector<std::string> properties;  // every property name the shader declares
    };

    explicit Shader(Description description) : _description(std::move(description)) {}

    const std::string& Name() const { return _description.name; }
    const Description& Describe() const { return _description; }
    bool HasProperty(std::string_view name) const;

    // The shader of that name, or null.
    static std::shared_ptr<const Shader> Find(std::string_view name);
    // The packaged shader at that resource path ("Shader/DiffuseX"), or null.
    static std::shared_ptr<const Shader> LoadResource(std::string_view resourcePath);
    // Every registered shader, the built-in ones first.
    static const std::vector<std::shared_ptr<const Shader>>& All();

  private:
    Description _description;
};

}  // namespace Engine
