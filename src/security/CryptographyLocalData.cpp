/*
 * Loads the stored AES pair as Base64 text, or generates and stores one when it is incomplete.
 */
#include "security/CryptographyLocalData.h"

#include "platform/engine/Base64.h"
#include "platform/storage/Preferences.h"
#include "security/CryptographyUtils.h"

namespace Corvane::Core::Security {

std::shared_ptr<AESKeys> CryptographyLocalData::GetOrCreateAESKeysStoredUserData() {
    std::string key = Engine::SecureStore::Get(SETTING_KEY);
    std::string iv = Engine::SecureStore::Get(SETTING_IV);
    // One missing entry is enough to replace both, since a key and an IV from different pairs must
    // not be combined.
    if (key.empty() || iv.empty()) {
        auto keys = CryptographyUtils::AESGenerateKeys();
        // One write: a crash between two would pair the new key with an old IV.
        Engine::SecureStore::SetStrings({{SETTING_KEY, Engine::Base64::Encode(keys->Key())},
                                         {SETTING_IV, Engine::Base64::Encode(keys->IV())}});
        return keys;
    }
    return std::make_shared<AESKeys>(Engine::Base64::Decode(key), Engine::Base64::Decode(iv));
}

// The next GetOrCreateAESKeysStoredUserData finds the entries gone and makes a new pair.
void CryptographyLocalData::ClearStoredData() {
    Engine::SecureStore::Delete(SETTING_KEY);
    Engine::SecureStore::Delete(SETTING_IV);
}

}  // namespace Corvane::Core::Security
