/*
 * Gives materials with the same shader, colours, floats and textures the same number. Of looks the
 * material's version up first and builds the byte signature only for a version it has not met.
 */
#include "platform/render/internal/MaterialClasses.h"

#include <cstring>

namespace Engine {
namespace {

// Versions of materials long gone are forgotten past this many, so that a material changed
// every frame does not grow the tables without end.
constexpr size_t kMaxRemembered = 1 << 16;

template <class T>
void Append(std::string& out, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

}  // namespace

std::string MaterialClasses::Signature(const Material& material) {
    std::string out;
    Append(out, material.GetShader().get());
    for (const auto& [name, color] : material.Colors()) {
        out += name;
        out += '\0';
        Append(out, color);
    }
    out += '\1';
    for (const auto& [name, value] : material.Floats()) {
        out += name;
        out += '\0';
        Append(out, value);
    }
    out += '\1';
    for (const auto& [name, slot] : material.Textures()) {
        out += name;
        out += '\0';
        // Textures, like the shader, count by address, so two objects with equal contents still
        // make different signatures.
        Append(out, slot.texture.get());
        Append(out, slot.scale);
        Append(out, slot.offset);
    }
    return out;
}

uint32_t MaterialClasses::Of(const Material& material) {
    if (auto found = _byVersion.find(material.Version()); found != _byVersion.end())
        return found->second;
    // Both tables go together, but `_next` runs on, so a number given out earlier is not handed to
    // a different material; a known material may get a new one.
    if (_byVersion.size() >= kMaxRemembered) {
        _byVersion.clear();
        _bySignature.clear();
    }
    auto [known, added] = _bySignature.try_emplace(Signature(material), _next);
    if (added)
        ++_next;
    _byVersion.emplace(material.Version(), known->second);
    return known->second;
}

}  // namespace Engine
