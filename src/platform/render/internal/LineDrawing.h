#pragma once

#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Matrix4.h"
#include "platform/render/internal/GlApi.h"

namespace Engine {

// Draws the scene's line renderers after its geometry: each segment a band of the renderer's
// width turned to face the eye, in the renderer's colour, unlit and depth-tested. Needs the
// context current from construction to destruction.
class LineDrawing {
  public:
    LineDrawing();
    ~LineDrawing();
    LineDrawing(const LineDrawing&) = delete;
    LineDrawing& operator=(const LineDrawing&) = delete;

    // Into the bound framebuffer, with the depth test the scene was drawn with.
    void Draw(const Matrix4& viewProjection, Vector3 eyePosition);

  private:
    GLuint _program = 0, _vertexArray = 0, _buffer = 0;
    GLint _transform = -1, _color = -1;
    std::vector<Vector3> _vertices;
};

}  // namespace Engine
