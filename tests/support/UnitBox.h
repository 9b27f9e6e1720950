#pragma once

#include <memory>

#include "platform/graphics/Mesh.h"

namespace TestSupport {

// A mesh whose bounds are the unit cube around its origin: two corners and one degenerate
// triangle, for tests that need only the box a renderer of it has.
std::shared_ptr<Engine::Mesh> UnitBoxMesh();

}  // namespace TestSupport
