#include "platform/render/internal/BoundingVolumeHierarchy.h"

#include <algorithm>
#include <numeric>

namespace Engine {
namespace {

// Few enough that a leaf's own tests cost less than another level of nodes.
constexpr uint32_t kLeafItems = 4;
// Deep enough for any scene, shallow enough for the query's fixed stack (two entries a level).
constexpr int kMaxDepth = 30;

float Axis(Vector3 v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

void BoundingVolumeHierarchy::Clear() {
    _nodes.clear();
    _order.clear();
    _boxes.clear();
    _centers.clear();
}

void BoundingVolumeHierarchy::Build(std::span<const Bounds> boxes) {
    Clear();
    if (boxes.empty())
        return;
    _order.resize(boxes.size());
    std::iota(_order.begin(), _order.end(), 0u);
    _centers.reserve(boxes.size());
    for (const Bounds& box : boxes)
        _centers.push_back(box.center);
    _boxes.assign(boxes.begin(), boxes.end());
    _nodes.reserve(boxes.size() / kLeafItems * 2 + 1);
    _nodes.emplace_back();
    Split(0, 0, static_cast<uint32_t>(boxes.size()), 0);
    // The boxes beside the items they belong to, in leaf order.
    std::vector<Bounds> inOrder;
    inOrder.reserve(_order.size());
    for (uint32_t item : _order)
        inOrder.push_back(_boxes[item]);
    _boxes = std::move(inOrder);
    _centers.clear();
}

void BoundingVolumeHierarchy::Split(uint32_t nodeIndex, uint32_t begin, uint32_t end, int depth) {
    Bounds box = _boxes[_order[begin]];
    Vector3 lo = _centers[_order[begin]], hi = lo;
    for (uint32_t i = begin; i < end; ++i) {
        box.Encapsulate(_boxes[_order[i]]);
        const Vector3 c = _centers[_order[i]];
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    _nodes[nodeIndex].box = box;
    if (end - begin <= kLeafItems || depth >= kMaxDepth) {
        _nodes[nodeIndex].first = begin;
        _nodes[nodeIndex].count = end - begin;
        return;
    }
    // Halves by count along the axis over which the centres spread most.
    const Vector3 spread = hi - lo;
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0
                     : spread.y >= spread.z                       ? 1
                                                                  : 2;
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(
        _order.begin() + begin, _order.begin() + middle, _order.begin() + end,
        [&](uint32_t a, uint32_t b) { return Axis(_centers[a], axis) < Axis(_centers[b], axis); });
    const auto left = static_cast<uint32_t>(_nodes.size());
    _nodes.emplace_back();
    _nodes.emplace_back();
    _nodes[nodeIndex].first = left;
    _nodes[nodeIndex].count = 0;
    Split(left, begin, middle, depth + 1);
    Split(left + 1, middle, end, depth + 1);
}

}  // namespace Engine
