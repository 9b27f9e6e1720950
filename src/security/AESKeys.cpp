/*
 * Moves the key and IV in, then checks the members, because the parameters have already been moved
 * from.
 */
#include "security/AESKeys.h"

#include "platform/engine/Errors.h"

namespace Corvane::Core::Security {

AESKeys::AESKeys(std::vector<uint8_t> key, std::vector<uint8_t> iv)
    : _key(std::move(key)), _iv(std::move(iv)) {
    if (_key.empty())
        throw Engine::ArgumentNullException("key");
    if (_iv.empty())
        throw Engine::ArgumentNullException("iv");
}

}  // namespace Corvane::Core::Security
