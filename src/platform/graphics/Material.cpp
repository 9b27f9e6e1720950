/*
 * Stores property values by name and stamps the material with a fresh version whenever its shader
 * or a value is set. Setters write first and then call Changed, while getters fall back to a
 * default for a name not found. A texture, its scale and its offset share one slot per name, so
 * setting one of them on a new name leaves the other two at their defaults.
 */
#include "platform/graphics/Material.h"

#include <atomic>

namespace Engine {

Material::Material(std::shared_ptr<const Shader> shader, std::string name)
    : _shader(std::move(shader)), _name(std::move(name)) {
    // Without this, new materials would all keep version 0 and pass for equal.
    Changed();
}

void Material::Changed() {
    // One counter serves all materials, and its atomic increment gives distinct numbers even when
    // different materials change on different threads.
    static std::atomic<uint64_t> versions{0};
    _version = ++versions;
}

BlendMode Material::Blend() const {
    if (!_shader)
        return BlendMode::Opaque;
    const Shader::Description& d = _shader->Describe();
    // The shader's own blend is not consulted in this case, and an unset "_Mode" is looked up as
    // 0.
    if (d.blendModeProperty)
        return BlendModeFromProperty(GetFloat("_Mode")).value_or(BlendMode::Opaque);
    return d.blend;
}

Color Material::GetColor(std::string_view name) const {
    auto found = _colors.find(name);
    return found == _colors.end() ? Color::White() : found->second;
}

void Material::SetColor(std::string_view name, Color color) {
    // Setting the value already held still takes a new version, since nothing is compared.
    _colors.insert_or_assign(std::string(name), color);
    Changed();
}

float Material::GetFloat(std::string_view name) const {
    auto found = _floats.find(name);
    return found == _floats.end() ? 0.0f : found->second;
}

void Material::SetFloat(std::string_view name, float value) {
    _floats.insert_or_assign(std::string(name), value);
    Changed();
}

Material::TextureSlot& Material::Slot(std::string_view name) {
    auto found = _textures.find(name);
    if (found == _textures.end())
        found = _textures.emplace(std::string(name), TextureSlot{}).first;
    return found->second;
}

const Material::TextureSlot* Material::FindSlot(std::string_view name) const {
    auto found = _textures.find(name);
    // Map entries do not move when others are added, so the pointer stays good while this entry
    // exists.
    return found == _textures.end() ? nullptr : &found->second;
}

std::shared_ptr<const Texture2D> Material::GetTexture(std::string_view name) const {
    // Looking up with FindSlot instead of Slot keeps a read from adding an entry to Textures().
    const TextureSlot* slot = FindSlot(name);
    return slot ? slot->texture : nullptr;
}
void Material::SetTexture(std::string_view name, std::shared_ptr<const Texture2D> texture) {
    Slot(name).texture = std::move(texture);
    Changed();
}
Vector2 Material::GetTextureScale(std::string_view name) const {
    const TextureSlot* slot = FindSlot(name);
    return slot ? slot->scale : Vector2{1, 1};
}
void Material::SetTextureScale(std::string_view name, Vector2 scale) {
    Slot(name).scale = scale;
    Changed();
}
Vector2 Material::GetTextureOffset(std::string_view name) const {
    const TextureSlot* slot = FindSlot(name);
    return slot ? slot->offset : Vector2{0, 0};
}
void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
    Slot(name).offset = offset;
    Changed();
}

}  // namespace Engine
