/*
 * Gathers a model matrix and a normal matrix per copy into one float array and feeds them to
 * shaders as per-instance attributes. The order is Clear, Add for each copy, Upload, then Bind,
 * the draw and Unbind for each instanced draw. The place Add returns is what Bind takes as
 * `first`.
 */
#include "platform/render/internal/InstanceBuffer.h"

#include <cstdint>

#include "platform/render/internal/ShaderPrograms.h"

namespace Engine {

InstanceBuffer::~InstanceBuffer() {
    glDeleteBuffers(1, &_buffer);
}

size_t InstanceBuffer::Add(const Matrix4& model, const std::array<float, 9>& normalMatrix) {
    const size_t place = Count();
    _values.insert(_values.end(), model.m.begin(), model.m.end());
    _values.insert(_values.end(), normalMatrix.begin(), normalMatrix.end());
    return place;
}

void InstanceBuffer::Upload() {
    if (_values.empty())
        return;
    if (!_buffer)
        glGenBuffers(1, &_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    const size_t bytes = _values.size() * sizeof(float);
    // Grows to twice the need, so small increases keep the same size: 1000 bytes make a store of
    // 2000. It never shrinks.
    if (bytes > _capacity)
        _capacity = bytes * 2;
    // A fresh store each pass: the driver need not wait for the last pass's draws to finish.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_capacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), _values.data());
}

void InstanceBuffer::Bind(size_t first) const {
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    constexpr auto stride = static_cast<GLsizei>(kFloats * sizeof(float));
    // A copy is 25 floats, or 100 bytes. For `first` = 2 the model columns start at bytes 200,
    // 216, 232 and 248, and the normal matrix columns at 264, 276 and 288.
    const uintptr_t start = first * kFloats * sizeof(float);
    for (GLuint column = 0; column < 4; ++column) {
        const GLuint location = kInstanceModelLocation + column;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(start + column * 4 * sizeof(float)));
        // A divisor of 1 moves the attribute on once per instance instead of once per vertex.
        glVertexAttribDivisor(location, 1);
    }
    for (GLuint column = 0; column < 3; ++column) {
        const GLuint location = kInstanceNormalMatrixLocation + column;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(
            location, 3, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void*>(start + (16 + column * 3) * sizeof(float)));
        glVertexAttribDivisor(location, 1);
    }
}

void InstanceBuffer::Unbind() {
    for (GLuint column = 0; column < 4; ++column)
        glDisableVertexAttribArray(kInstanceModelLocation + column);
    for (GLuint column = 0; column < 3; ++column)
        glDisableVertexAttribArray(kInstanceNormalMatrixLocation + column);
}

}  // namespace Engine
