/*
 * Sets up the program and vertex layout once in the constructor, so Bind only has to restore three
 * bindings before drawing.
 */
#include "platform/render/internal/GlyphQuadStream.h"

#include "platform/render/internal/ShaderPrograms.h"

namespace Engine {

GlyphQuadStream::GlyphQuadStream(const char* vertexCode, const char* fragmentCode,
                                 GLint positionSize, GLsizei stride, size_t uvOffset,
                                 size_t colorOffset)
    : _program(LinkProgram({vertexCode}, {fragmentCode})) {
    // glUniform1i writes to the current program; the value stays with that program, so Bind need
    // not set it again.
    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "uTexture"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &_vertexArray);
    glGenBuffers(1, &_buffer);
    glBindVertexArray(_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glEnableVertexAttribArray(0);
    // Captures the buffer bound at this moment, so that bind must come first; locations 0 to 2
    // must match the vertex code's inputs.
    glVertexAttribPointer(0, positionSize, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(uvOffset));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(colorOffset));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GlyphQuadStream::~GlyphQuadStream() {
    glDeleteBuffers(1, &_buffer);
    glDeleteVertexArrays(1, &_vertexArray);
    glDeleteProgram(_program);
}

void GlyphQuadStream::Bind() const {
    glUseProgram(_program);
    glBindVertexArray(_vertexArray);
    // The vertex array does not restore this binding, and uploads through GL_ARRAY_BUFFER need it.
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
}

}  // namespace Engine
