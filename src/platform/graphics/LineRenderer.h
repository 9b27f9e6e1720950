#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/graphics/Material.h"

namespace Engine {

// A line through its positions (in world space), drawn as a band of the width multiplier's width
// turned to face the camera, in its material's "_Color" (white without a material). A line of
// fewer than two positions draws nothing.
class LineRenderer final : public Behaviour {
  public:
    int PositionCount() const { return static_cast<int>(_positions.size()); }
    // New positions start at the origin; fewer drops those at the end.
    void SetPositionCount(int count);
    // An index outside the positions is an ArgumentOutOfRangeException.
    Vector3 GetPosition(int index) const;
    void SetPosition(int index, Vector3 position);
    void SetPositions(std::vector<Vector3> positions) { _positions = std::move(positions); }
    const std::vector<Vector3>& Positions() const { return _positions; }

    float WidthMultiplier() const { return _widthMultiplier; }
    void SetWidthMultiplier(float width) { _widthMultiplier = width; }

    const std::shared_ptr<Material>& SharedMaterial() const { return _material; }
    void SetSharedMaterial(std::shared_ptr<Material> material) {
        _material = std::move(material);
        _ownMaterial = false;
    }
    // The renderer's own copy of its material, made on the first call, so that changing it leaves
    // every other user of the shared one alone; a plain one when it has none.
    Material& GetMaterial();
    Color DrawnColor() const { return _material ? _material->GetColor() : Color::White(); }

    // The renderers active and enabled now, in the order they became so: what the device draws,
    // without a search of the scenes every frame. Main thread only.
    static const std::vector<LineRenderer*>& Drawn() { return s_drawn; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    static inline std::vector<LineRenderer*> s_drawn;

    std::vector<Vector3> _positions = {{0, 0, 0}, {0, 0, 1}};
    float _widthMultiplier = 1.0f;
    std::shared_ptr<Material> _material;
    bool _ownMaterial = false;
};

}  // namespace Engine
