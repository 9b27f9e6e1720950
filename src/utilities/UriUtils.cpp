#include "utilities/UriUtils.h"

namespace Corvane::Core {

std::string UriUtils::GetValidLocalFilePath(const std::string& filePath) {
    if (filePath.starts_with("file:///"))
        return filePath;
    if (filePath.starts_with("/"))
        return "file://" + filePath;
    return "file:///" + filePath;
}

bool UriUtils::IsLocalUrl(std::string_view url) {
    return url.starts_with("file:");
}

std::string UriUtils::Combine(std::string_view uri1, std::string_view uri2) {
    while (uri1.ends_with('/'))
        uri1.remove_suffix(1);
    while (uri2.starts_with('/'))
        uri2.remove_prefix(1);
    std::string combined(uri1);
    combined += '/';
    combined += uri2;
    return combined;
}

}  // namespace Corvane::Core
