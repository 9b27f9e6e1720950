/*
 * Page addresses are the configured site address plus a path; HomePage supplies the slash between
 * them.
 */
#include "shell/QuillmereWebsite.h"

std::string QuillmereWebsite::HomePage() {
    std::string address = QUILLMERE_WEBSITE;
    // The empty test must precede back(), which is undefined on an empty string.
    if (address.empty() || address.back() != '/')
        address += '/';
    return address;
}

std::string QuillmereWebsite::PrivacyPage() {
    return HomePage() + "privacy";
}

std::string QuillmereWebsite::RegistrationPage() {
    return HomePage() + "register-new-account/";
}
