#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/render/Matrix4.h"
#include "platform/render/internal/GlApi.h"

namespace Engine {

// The poses of every copy an instanced draw makes, for one pass: filled while the pass sorts
// its draws, sent to the device once, then read by each instanced draw from its first copy on.
// Needs the context current; releases its buffer on destruction.
class InstanceBuffer {
  public:
    InstanceBuffer() = default;
    InstanceBuffer(const InstanceBuffer&) = delete;
    InstanceBuffer& operator=(const InstanceBuffer&) = delete;
    ~InstanceBuffer();

    void Clear() { _values.clear(); }
    // Adds a copy; answers its place.
    size_t Add(const Matrix4& model, const std::array<float, 9>& normalMatrix);
    size_t Count() const { return _values.size() / kFloats; }
    // Sends the copies added since Clear() to the device.
    void Upload();
    // Points the bound vertex array's instance attributes at the copies from `first` on, for the
    // next draw; Unbind() turns them off again, so that other programs drawing the same vertex
    // array read nothing from here.
    void Bind(size_t first) const;
    static void Unbind();

  private:
    static constexpr size_t kFloats = 16 + 9;  // model matrix, normal matrix
    std::vector<float> _values;
    GLuint _buffer = 0;
    size_t _capacity = 0;  // bytes the buffer holds
};

}  // namespace Engine
