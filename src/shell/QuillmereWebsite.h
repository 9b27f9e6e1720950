#pragma once

#include <string>

// The product website's pages that the screens link to. The site's address is a build setting
// (QUILLMERE_WEBSITE, see CMakeLists.txt); the pages' paths are the site's own.
class QuillmereWebsite {
  public:
    // The home page: the site's address, always ending in "/".
    static std::string HomePage();
    // The home page followed by "privacy".
    static std::string PrivacyPage();
    // The home page followed by "register-new-account/".
    static std::string RegistrationPage();
};
