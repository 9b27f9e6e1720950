/*
 * Asks the current OpenGL context which compressed texture families it can sample, and maps engine
 * formats to GL enums. The extension checks and the renderer name go through From, whose two flags
 * then decide Samples and, through it, the size of a stored level.
 */
#include "platform/render/internal/DeviceTextureFormats.h"

#include <cstring>

namespace Engine {
namespace {

// From GL_EXT_texture_compression_s3tc and GL_KHR_texture_compression_astc_ldr.
constexpr GLenum kRgbS3tcDxt1 = 0x83F0;
constexpr GLenum kRgbaS3tcDxt5 = 0x83F3;
constexpr GLenum kRgbaAstc4x4 = 0x93B0;
constexpr GLenum kRgbaAstc6x6 = 0x93B4;
constexpr GLenum kRgbaAstc8x8 = 0x93B7;

}  // namespace

// Needs a current context. A core profile lists extensions only one by one, through glGetStringi,
// and whole names are compared so that a shared prefix does not match.
bool HasGlExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension =
            reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

DeviceTextureFormats DeviceTextureFormats::OfCurrentContext() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return From(HasGlExtension("GL_EXT_texture_compression_s3tc"),
                HasGlExtension("GL_KHR_texture_compression_astc_ldr"), renderer ? renderer : "");
}

DeviceTextureFormats DeviceTextureFormats::From(bool s3tcExtension, bool astcExtension,
                                                std::string_view renderer) {
    // llvmpipe is Mesa's software rasteriser: ASTC counts as absent there even when the extension
    // is listed, while S3TC is taken as reported.
    return {s3tcExtension, astcExtension && renderer.find("llvmpipe") == std::string_view::npos};
}

bool DeviceTextureFormats::Samples(TextureFormat format) const {
    switch (format) {
        case TextureFormat::RGBA8:
            return true;
        case TextureFormat::BC1:
        case TextureFormat::BC3:
            return s3tc;
        case TextureFormat::ASTC4x4:
        case TextureFormat::ASTC6x6:
        case TextureFormat::ASTC8x8:
            return astc;
        case TextureFormat::PNG:
        case TextureFormat::JPEG:
            break;
    }
    return false;
}

// A format the context cannot sample is sized as RGBA8, so a BC1 level without S3TC counts as
// uncompressed.
size_t DeviceTextureFormats::StoredLevelBytes(TextureFormat format, int width, int height) const {
    return TextureLevelBytes(Samples(format) ? format : TextureFormat::RGBA8, width, height);
}

GLenum CompressedInternalFormat(TextureFormat format) {
    switch (format) {
        case TextureFormat::BC1:
            return kRgbS3tcDxt1;
        case TextureFormat::BC3:
            return kRgbaS3tcDxt5;
        case TextureFormat::ASTC4x4:
            return kRgbaAstc4x4;
        case TextureFormat::ASTC6x6:
            return kRgbaAstc6x6;
        case TextureFormat::ASTC8x8:
            return kRgbaAstc8x8;
        case TextureFormat::RGBA8:
        case TextureFormat::PNG:
        case TextureFormat::JPEG:
            break;
    }
    // Zero stands for no compressed format: RGBA8, PNG and JPEG end here.
    return 0;
}

}  // namespace Engine
