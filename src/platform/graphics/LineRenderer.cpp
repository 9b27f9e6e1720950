/*
 * Keeps the list of enabled lines, checks every index into a line's positions, and makes a private
 * material on demand. The list holds bare pointers, added by OnEnable and taken out by OnDisable,
 * so the two must stay paired.
 */
#include "platform/graphics/LineRenderer.h"

#include <algorithm>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/graphics/Shader.h"

namespace Engine {
namespace {

size_t Checked(int index, size_t count) {
    // With two positions, 0 and 1 pass while -1 and 2 throw.
    if (index < 0 || static_cast<size_t>(index) >= count)
        throw ArgumentOutOfRangeException(
            "index", "The line has no position " + std::to_string(index) + ".");
    return static_cast<size_t>(index);
}

}  // namespace

void LineRenderer::OnEnable() {
    s_drawn.push_back(this);
}

void LineRenderer::OnDisable() {
    // Erasing keeps the others in their order.
    std::erase(s_drawn, this);
}

void LineRenderer::SetPositionCount(int count) {
    _positions.resize(count > 0 ? static_cast<size_t>(count) : 0);
}

Vector3 LineRenderer::GetPosition(int index) const {
    return _positions[Checked(index, _positions.size())];
}

void LineRenderer::SetPosition(int index, Vector3 position) {
    _positions[Checked(index, _positions.size())] = position;
}

Material& LineRenderer::GetMaterial() {
    // The flag keeps later calls on the same copy; SetSharedMaterial clears it, so the next call
    // copies the new material.
    if (!_ownMaterial) {
        _material = _material
                        ? std::make_shared<Material>(*_material)
                        : std::make_shared<Material>(Shader::Find("Mobile/DiffuseBaseX"), "Line");
        _ownMaterial = true;
    }
    return *_material;
}

}  // namespace Engine
