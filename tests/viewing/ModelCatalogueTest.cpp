/*
 * Checks how a storage listing becomes the list of models a player can open. Each listing is built
 * from keys and times alone, passed through the catalogue's filter and sort, and compared by
 * display name in order. Separate tests cover the key a model carries and the version folder
 * derived from an engine version.
 */
#include "viewing/ModelCatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Corvane::Quillmere::CatalogueModel;
using Corvane::Quillmere::ModelCatalogue;

// Times count from the clock's epoch, so a larger number is a newer object and no test depends on
// the current time.
CloudSdk::S3Object Object(std::string key, int secondsAfterStart) {
    CloudSdk::S3Object object;
    object.key = std::move(key);
    object.lastModified =
        std::chrono::system_clock::time_point{} + std::chrono::seconds(secondsAfterStart);
    return object;
}

// Keeps the order of the models, so comparing the names also checks the sorting.
std::vector<std::string> Names(const std::vector<CatalogueModel>& models) {
    std::vector<std::string> names;
    for (const auto& model : models)
        names.push_back(model.displayName);
    return names;
}

const std::string kFolder = "protected/vr/dXNlckBleGFtcGxlLmNvbQ==/";

TEST(ModelCatalogueTest, KeepsThisPlatformsAndVersionsBundlesNewestFirst) {
    const struct {
        const char* what;
        std::vector<CloudSdk::S3Object> objects;
        std::string platform;
        std::vector<std::string> expected;
    } cases[] = {
        {"another platform's bundle and another kind of file are left out",
         {Object(kFolder + "villa/droid/2019.4/villa.unity3d", 30),
          Object(kFolder + "villa/ios/2019.4/villa.unity3d", 20),
          Object(kFolder + "villa/droid/2019.4/villa.manifest", 10)},
         "droid",
         {"villa"}},
        {"newest first; equal times keep the listing's order",
         {Object(kFolder + "a/linux/2019.4/a.unity3d", 10),
          Object(kFolder + "b/linux/2019.4/b.unity3d", 30),
          Object(kFolder + "c/linux/2019.4/c.unity3d", 10),
          Object(kFolder + "d/linux/2019.4/d.unity3d", 20)},
         "linux",
         {"b", "d", "a", "c"}},
        {"folder names match anywhere in the key and in any case; the extension's case counts",
         {Object(kFolder + "LINUXHALL/2019.4/Hall.unity3d", 3),
          Object(kFolder + "x/linux/2019.4/Shout.UNITY3D", 2),
          Object(kFolder + "x/linux/2019.40/Later.unity3d", 1)},
         "linux",
         {"Hall", "Later"}},
        {"a bundle outside the engine version's folder is left out",
         {Object(kFolder + "x/linux/2020.1/new.unity3d", 2),
          Object(kFolder + "x/linux/2019.4/old.unity3d", 1)},
         "linux",
         {"old"}},
        {"a key without a folder is its own name",
         {Object("linux-2019.4.unity3d", 1)},
         "linux",
         {"linux-2019.4"}},
    };
    // In the sorting case the times are a 10, b 30, c 10 and d 20, which gives b, d, then a before
    // c, as they were listed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The version is matched as plain text within the key, like the platform: "2019.4" also
        // accepts the folder "2019.40", and "linux" accepts "LINUXHALL".
        const auto models = ModelCatalogue::Models(c.objects, c.platform, "2019.4");
        EXPECT_EQ(Names(models), c.expected);
    }
}

TEST(ModelCatalogueTest, EachModelKeepsTheKeyItIsDownloadedFrom) {
    const std::string key = kFolder + "villa/linux/0.1/villa.unity3d";
    const auto models = ModelCatalogue::Models({Object(key, 1)}, "linux", "0.1");
    ASSERT_EQ(models.size(), 1u);
    // The whole key must survive, folders included, although the display name is cut down to
    // "villa".
    EXPECT_EQ(models[0].key, key);
}

TEST(ModelCatalogueTest, TheVersionFolderIsTheVersionUpToItsLastFullStop) {
    // "2019.4.31f1" loses ".31f1", while "7" has no full stop and stays whole, as does an empty
    // version.
    const std::pair<const char*, const char*> cases[] = {
        {"2019.4.31f1", "2019.4"}, {"0.1.0", "0.1"}, {"3.2", "3"}, {"7", "7"}, {"", ""}};
    for (const auto& [version, folder] : cases)
        EXPECT_EQ(ModelCatalogue::VersionFolder(version), folder) << version;
}

}  // namespace
