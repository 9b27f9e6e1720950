#include "security/CryptographyLocalData.h"

#include "engine/Base64.h"
#include "engine/Preferences.h"
#include "security/CryptographyUtils.h"

namespace Corvane::Core::Security {

std::shared_ptr<AESKeys> CryptographyLocalData::GetOrCreateAESKeysStoredUserData() {
    std::string key = Engine::SecureStore::Get(SETTING_KEY);
    std::string iv = Engine::SecureStore::Get(SETTING_IV);
    if (key.empty() || iv.empty()) {
        auto keys = CryptographyUtils::AESGenerateKeys();
        // The store writes each entry to disk as it is set.
        Engine::SecureStore::Set(SETTING_KEY, Engine::Base64::Encode(keys->Key()));
        Engine::SecureStore::Set(SETTING_IV, Engine::Base64::Encode(keys->IV()));
        return keys;
    }
    return std::make_shared<AESKeys>(Engine::Base64::Decode(key), Engine::Base64::Decode(iv));
}

void CryptographyLocalData::ClearStoredData() {
    Engine::SecureStore::Delete(SETTING_KEY);
    Engine::SecureStore::Delete(SETTING_IV);
}

}  // namespace Corvane::Core::Security
