#pragma once

namespace Corvane::Quillmere {

// The device class a screen layout is made for.
enum class UIType { smartphone = 0, tablet = 1 };

}  // namespace Corvane::Quillmere
