#pragma once

#include <cstddef>
#include <string_view>

#include "platform/graphics/TextureImage.h"
#include "platform/render/internal/GlApi.h"

namespace Engine {

bool HasGlExtension(const char* name);

// Which stored image formats the current context samples as they are. RGBA8 always; the S3TC
// blocks (BC1, BC3) where the extension is there; ASTC where it is there and sampled natively.
// Everything else is decoded to RGBA8 before it goes up.
struct DeviceTextureFormats {
    bool s3tc = false;
    bool astc = false;

    static DeviceTextureFormats OfCurrentContext();
    // llvmpipe advertises ASTC but decodes it to RGBA8 and keeps the blocks beside them: more
    // memory than RGBA8 alone, for nothing, so a software renderer counts as lacking it.
    static DeviceTextureFormats From(bool s3tcExtension, bool astcExtension,
                                     std::string_view renderer);

    bool Samples(TextureFormat format) const;
    // One level of that size as the device holds it: the format's blocks, or RGBA8 pixels.
    size_t StoredLevelBytes(TextureFormat format, int width, int height) const;
};

// The compressed internal format of a block format; 0 for RGBA8 and the encoded ones.
GLenum CompressedInternalFormat(TextureFormat format);

}  // namespace Engine
