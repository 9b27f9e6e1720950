/*
 * Turns a listing of stored objects into the entries of the model list: the whole listing is put
 * in order first, then filtered by key, and each key that passes also supplies the name shown.
 */
#include "viewing/ModelCatalogue.h"

#include <algorithm>

#include "utilities/StringExtensions.h"

namespace Corvane::Quillmere {
namespace {

constexpr std::string_view kBundleExtension = ".unity3d";

bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    return Core::StringExtensions::Contains(text, part, Core::StringComparison::OrdinalIgnoreCase);
}

}  // namespace

std::vector<CatalogueModel> ModelCatalogue::Models(std::vector<CloudSdk::S3Object> objects,
                                                   const std::string& platformFolder,
                                                   const std::string& versionFolder) {
    // The listing was taken by value, so sorting it leaves the caller's copy alone.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const CloudSdk::S3Object& a, const CloudSdk::S3Object& b) {
                         return a.lastModified > b.lastModified;
                     });
    std::vector<CatalogueModel> models;
    for (const CloudSdk::S3Object& object : objects) {
        const std::string& key = object.key;
        if (!ContainsIgnoringCase(key, platformFolder) || !key.ends_with(kBundleExtension) ||
            !ContainsIgnoringCase(key, versionFolder))
            continue;
        const size_t slash = key.rfind('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        // For "win/0.1/House.unity3d" the segment starts at 8 and the length is 21 - 8 - 8 = 5,
        // giving "House". The subtraction cannot wrap, because the extension holds no slash and so
        // lies wholly after the last one.
        models.push_back({key.substr(start, key.size() - kBundleExtension.size() - start), key});
    }
    return models;
}

std::string ModelCatalogue::VersionFolder(const std::string& engineVersion) {
    const size_t lastStop = engineVersion.rfind('.');
    return lastStop == std::string::npos ? engineVersion : engineVersion.substr(0, lastStop);
}

}  // namespace Corvane::Quillmere
