#pragma once

#include <string>
#include <vector>

#include "platform/cloud/S3Object.h"

namespace Corvane::Quillmere {

// A model the catalogue lists: the name shown and the object key its bundle is downloaded from.
struct CatalogueModel {
    std::string displayName;
    std::string key;
};

// Which of an account's objects the model list shows, and in what order.
class ModelCatalogue {
  public:
    // Newest first (equal times keep the listing's order), keeping only the keys that contain
    // the platform folder and the engine-version folder (anywhere, case ignored) and end with
    // ".unity3d" (case kept); a model's name is its key's last segment without ".unity3d".
    static std::vector<CatalogueModel> Models(std::vector<CloudSdk::S3Object> objects,
                                              const std::string& platformFolder,
                                              const std::string& versionFolder);
    // The engine version up to its last full stop ("0.1.0" gives "0.1"): bundles are built per
    // engine version and stored under that folder name.
    static std::string VersionFolder(const std::string& engineVersion);
};

}  // namespace Corvane::Quillmere
