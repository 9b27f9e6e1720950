#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/graphics/Shader.h"
#include "platform/graphics/Texture2D.h"

namespace Engine {

// A shader and the values of its properties: colours, floats and textures with their tiling
// (scale) and offset. Values are kept by name whatever the shader, so swapping the shader keeps
// those the new one also declares. Shared by renderers unless a renderer asks for its own copy.
class Material {
  public:
    struct TextureSlot {
        std::shared_ptr<const Texture2D> texture;
        Vector2 scale{1, 1};
        Vector2 offset{0, 0};
    };

    explicit Material(std::shared_ptr<const Shader> shader, std::string name = {});
    // A copy with its own values, for one renderer.
    Material(const Material& other) = default;
    Material& operator=(const Material&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    const std::shared_ptr<const Shader>& GetShader() const { return _shader; }
    void SetShader(std::shared_ptr<const Shader> shader) {
        _shader = std::move(shader);
        Changed();
    }

    // How the material draws: as its shader does, or, for a shader with a blend-mode property,
    // as its "_Mode" says (opaque when that names no blend mode). Opaque without a shader.
    BlendMode Blend() const;

    // Whether the current shader declares the property.
    bool HasProperty(std::string_view name) const { return _shader && _shader->HasProperty(name); }

    // "_Color", white unless set.
    Color GetColor() const { return GetColor("_Color"); }
    void SetColor(Color color) { SetColor("_Color", color); }
    Color GetColor(std::string_view name) const;
    void SetColor(std::string_view name, Color color);
    // 0 unless set.
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float value);

    // "_MainTex" and the others; null, scale 1 and offset 0 unless set.
    std::shared_ptr<const Texture2D> GetTexture(std::string_view name) const;
    void SetTexture(std::string_view name, std::shared_ptr<const Texture2D> texture);
    Vector2 GetTextureScale(std::string_view name) const;
    void SetTextureScale(std::string_view name, Vector2 scale);
    Vector2 GetTextureOffset(std::string_view name) const;
    void SetTextureOffset(std::string_view name, Vector2 offset);
    std::shared_ptr<const Texture2D> MainTexture() const { return GetTexture("_MainTex"); }

    // A number that changes with every change of the shader or a value, unique to those
    // contents across all materials: equal numbers mean equal contents (a copy keeps its
    // original's number until either changes), so a device can tell what it worked out from a
    // material still holds.
    uint64_t Version() const { return _version; }

    const std::map<std::string, Color, std::less<>>& Colors() const { return _colors; }
    const std::map<std::string, float, std::less<>>& Floats() const { return _floats; }
    const std::map<std::string, TextureSlot, std::less<>>& Textures() const { return _textures; }

  private:
    void Changed();
    TextureSlot& Slot(std::string_view name);
    const TextureSlot* FindSlot(std::string_view name) const;

    std::shared_ptr<const Shader> _shader;
    std::string _name;
    std::map<std::string, Color, std::less<>> _colors;
    std::map<std::string, float, std::less<>> _floats;
    std::map<std::string, TextureSlot, std::less<>> _textures;
    uint64_t _version = 0;
};

}  // namespace Engine
