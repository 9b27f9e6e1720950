#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Matrix4.h"

namespace Engine {

// Boxes in a binary tree of boxes, so that a view skips whole regions it cannot see: culling
// thousands of renderers that stand still costs a walk over the few regions near the view's
// edges instead of a test per renderer. Each box a leaf holds is still tested on its own, so a
// query finds exactly the boxes a test of every box against the frustum would find.
class BoundingVolumeHierarchy {
  public:
    // Replaces the tree with one over `boxes`; items are their positions in it.
    void Build(std::span<const Bounds> boxes);
    // The items leaf after leaf: neighbours in it are neighbours in space.
    const std::vector<uint32_t>& Order() const { return _order; }

    // Calls visit(item) for each item whose box the frustum intersects.
    template <class Visit>
    void Query(const Frustum& frustum, Visit&& visit) const {
        if (_nodes.empty())
            return;
        uint32_t stack[64];
        size_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const Node& node = _nodes[stack[--depth]];
            if (!frustum.Intersects(node.box))
                continue;
            if (node.count > 0) {
                for (uint32_t i = node.first; i < node.first + node.count; ++i)
                    if (frustum.Intersects(_boxes[i]))
                        visit(_order[i]);
                continue;
            }
            stack[depth++] = node.first;
            stack[depth++] = node.first + 1;
        }
    }

  private:
    struct Node {
        Bounds box;
        uint32_t first = 0;  // a leaf's first item in _order, else its left child (right follows)
        uint32_t count = 0;  // items of a leaf, 0 for an inner node
    };
    void Clear();
    void Split(uint32_t nodeIndex, uint32_t begin, uint32_t end, int depth);

    std::vector<Node> _nodes;
    std::vector<uint32_t> _order;
    std::vector<Bounds> _boxes;  // in leaf order, beside _order
    std::vector<Vector3> _centers;
};

}  // namespace Engine
