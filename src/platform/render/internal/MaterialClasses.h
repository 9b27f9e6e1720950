#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/graphics/Material.h"

namespace Engine {

// Materials of equal contents (shader, colours, floats, textures with their tiling and offset)
// told apart by a number of their class, whichever material object holds them: draws of equal
// materials are instanced and batched together even when every renderer has its own copy, as a
// quality level's shader replacement gives them. A material's class is worked out once for each
// of its versions.
class MaterialClasses {
  public:
    uint32_t Of(const Material& material);

  private:
    static std::string Signature(const Material& material);

    std::unordered_map<uint64_t, uint32_t> _byVersion;
    std::unordered_map<std::string, uint32_t> _bySignature;
    // Never reused, so a class remembered elsewhere cannot stand for other contents after the
    // tables are emptied.
    uint32_t _next = 0;
};

}  // namespace Engine
