#pragma once

#include <cstddef>

#include "platform/render/internal/GlApi.h"

namespace Engine {

// A program that draws textured, coloured quads, with its vertex array and buffer: what the
// overlay and the scene's texts draw their glyphs and pictures with. Its vertices hold a position
// of `positionSize` floats at their start, texture coordinates (two floats) at `uvOffset` and a
// colour (four floats) at `colorOffset`; the program's sampler "uTexture" reads unit 0. Needs the
// context current from construction to destruction.
class GlyphQuadStream {
  public:
    GlyphQuadStream(const char* vertexCode, const char* fragmentCode, GLint positionSize,
                    GLsizei stride, size_t uvOffset, size_t colorOffset);
    ~GlyphQuadStream();
    GlyphQuadStream(const GlyphQuadStream&) = delete;
    GlyphQuadStream& operator=(const GlyphQuadStream&) = delete;

    GLuint Program() const { return _program; }
    GLint Uniform(const char* name) const { return glGetUniformLocation(_program, name); }
    // Makes the program current and binds the vertex array and its buffer for drawing.
    void Bind() const;

  private:
    GLuint _program = 0, _vertexArray = 0, _buffer = 0;
};

}  // namespace Engine
