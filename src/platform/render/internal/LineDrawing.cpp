/*
 * Turns each line renderer's points into flat bands facing the eye and draws them in one colour
 * per line. Draw rebuilds the triangles on the CPU on every call, because they depend on the eye's
 * position, and sends them through one shared buffer, line by line.
 */
#include "platform/render/internal/LineDrawing.h"

#include "platform/graphics/LineRenderer.h"
#include "platform/render/internal/ShaderPrograms.h"

namespace Engine {
namespace {

constexpr const char* kVertexCode = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uTransform;
void main() {
    gl_Position = uTransform * vec4(aPosition, 1.0);
}
)";

constexpr const char* kFragmentCode = R"(#version 330 core
uniform vec4 uColor;
out vec4 fragColor;
void main() {
    fragColor = uColor;
}
)";

// The two triangles of the segment from a to b, `width` wide across the view.
void AppendBand(std::vector<Vector3>& vertices, Vector3 a, Vector3 b, float width, Vector3 eye) {
    const Vector3 along = b - a;
    // Perpendicular to both the segment and the direction from its middle to the eye, so the
    // band's flat side faces the eye.
    Vector3 across = Vector3::Cross(along, eye - (a + b) * 0.5f).Normalized();
    if (across == Vector3::Zero())  // seen end on: any side will do
        across = Vector3::Cross(along, Vector3::Up()).Normalized();
    // Reached by a vertical segment seen end on, or by one of zero length, whose band then has no
    // area.
    if (across == Vector3::Zero())
        across = Vector3::Right();
    const Vector3 half = across * (width * 0.5f);
    // From (0, 0, 0) to (2, 0, 0) with width 0.2 and the eye at (1, 0, 5), `across` is (0, -1, 0)
    // and the corners lie at y = 0.1, -0.1, -0.1 and 0.1.
    const Vector3 corners[] = {a - half, a + half, b + half, b - half};
    for (int k : {0, 1, 2, 0, 2, 3})
        vertices.push_back(corners[k]);
}

}  // namespace

LineDrawing::LineDrawing() : _program(LinkProgram({kVertexCode}, {kFragmentCode})) {
    _transform = glGetUniformLocation(_program, "uTransform");
    _color = glGetUniformLocation(_program, "uColor");
    glGenVertexArrays(1, &_vertexArray);
    glGenBuffers(1, &_buffer);
    glBindVertexArray(_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glEnableVertexAttribArray(0);
    // The vertex array remembers this buffer for attribute 0, so Draw can refill the buffer
    // without setting the attribute again.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

LineDrawing::~LineDrawing() {
    glDeleteBuffers(1, &_buffer);
    glDeleteVertexArrays(1, &_vertexArray);
    glDeleteProgram(_program);
}

void LineDrawing::Draw(const Matrix4& viewProjection, Vector3 eyePosition) {
    bool bound = false;
    for (const LineRenderer* line : LineRenderer::Drawn()) {
        const std::vector<Vector3>& points = line->Positions();
        if (points.size() < 2 || line->WidthMultiplier() <= 0)
            continue;
        _vertices.clear();
        for (size_t i = 0; i + 1 < points.size(); ++i)
            AppendBand(_vertices, points[i], points[i + 1], line->WidthMultiplier(), eyePosition);
        // State is set at the first line that is drawn, so a call with nothing to draw leaves GL
        // untouched.
        if (!bound) {
            glUseProgram(_program);
            glBindVertexArray(_vertexArray);
            // The vertex array does not restore the GL_ARRAY_BUFFER binding, which glBufferData
            // below needs.
            glBindBuffer(GL_ARRAY_BUFFER, _buffer);
            glUniformMatrix4fv(_transform, 1, GL_FALSE, viewProjection.m.data());
            glDisable(GL_CULL_FACE);
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            bound = true;
        }
        const Color color = line->DrawnColor();
        glUniform4f(_color, color.r, color.g, color.b, color.a);
        // Each segment gives 6 vertices, so 4 points send 18.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vector3)),
                     _vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_vertices.size()));
    }
    if (bound) {
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

}  // namespace Engine
