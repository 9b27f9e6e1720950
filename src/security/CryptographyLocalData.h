#pragma once

#include <memory>

#include "security/AESKeys.h"

namespace Corvane::Core::Security {

// One device-local key pair, made on first use and kept in the device's store for secrets
// (never among the plain preferences). Main thread only.
class CryptographyLocalData {
  public:
    static constexpr const char* SETTING_KEY = "DATA1";
    static constexpr const char* SETTING_IV = "DATA2";

    // A stored entry that is not Base64 is a FormatException; the entries are left as they are.
    static std::shared_ptr<AESKeys> GetOrCreateAESKeysStoredUserData();
    // What was encrypted with the old pair can no longer be read after this.
    static void ClearStoredData();
};

}  // namespace Corvane::Core::Security
