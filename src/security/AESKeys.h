#pragma once

#include <cstdint>
#include <vector>

#include "core/DisposableEntity.h"

namespace Corvane::Core::Security {

// An AES key and IV, fixed at construction and shared by reference among their users. It owns
// no resource: disposing only marks it, and the key and IV stay readable.
class AESKeys final : public DisposableEntity {
  public:
    // An empty key or IV is an argument error naming "key" or "iv".
    AESKeys(std::vector<uint8_t> key, std::vector<uint8_t> iv);
    ~AESKeys() override { ReleaseOnDestruction(); }

    const std::vector<uint8_t>& Key() const { return _key; }
    const std::vector<uint8_t>& IV() const { return _iv; }

  private:
    std::vector<uint8_t> _key;
    std::vector<uint8_t> _iv;
};

}  // namespace Corvane::Core::Security
