/*
 * Carries out publishing, listing and deleting against the S3 bucket and the Cognito user pool.
 * Each command connects, makes sure the account exists and lists what lies under the account's
 * prefix before it changes or prints anything. Publishing then packs a glTF model for one platform
 * at a time and hands each file to UploadFile, while a ready bundle goes up unchanged. One
 * CloudCalls pump serves all the requests of a command. Failures travel as exceptions up to
 * RunPublish, which prints the reason and answers 1.
 */
#include "Publisher.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <map>
#include <ostream>
#include <thread>

#include "GltfImporter.h"
#include "cloud/CloudSettings.h"
#include "cloud/QuillmereAws.h"
#include "platform/bundle/SceneBundleReader.h"
#include "platform/cloud/CredentialsChain.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Application.h"
#include "platform/engine/Runtime.h"
#include "platform/storage/AtomicFile.h"
#include "utilities/StringExtensions.h"
#include "viewing/ModelCatalogue.h"

namespace Quillmere::Publish {
namespace {

using Corvane::Quillmere::CloudSettings;
using Corvane::Quillmere::ModelCatalogue;
using Corvane::Quillmere::QuillmereAws;

// Holds for one request, not for a command: a listing of three pages may take up to three times
// this.
constexpr std::chrono::minutes kCallLimit(2);
// Counted in bytes, not letters: 60 letters of two UTF-8 bytes each make 120 and are refused.
constexpr size_t kMaxNameBytes = 100;
constexpr std::string_view kBundleExtension = ".unity3d";

// What Connect sets up for one command. The credentials are kept after the clients are built
// because the refusals name the source they came from.
struct Cloud {
    CloudSettings settings;
    CloudSdk::FoundCredentials credentials;
    std::unique_ptr<CloudSdk::S3Client> s3;
    std::unique_ptr<CloudSdk::CognitoIdentityProviderClient> users;
};

Cloud Connect(const PublishOptions& options) {
    Cloud cloud;
    const std::filesystem::path file = options.settings.value_or(CloudSettings::DefaultFile());
    // With an error code, exists answers false for a path that cannot be examined, so that case
    // gets the same advice as a missing file.
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        throw PublishError("no cloud settings at " + file.string() +
                           "; name the deployment's cloud-settings.json with --settings (scripts/"
                           "cloud deploy and scripts/local-cloud seed write one)");
    try {
        cloud.settings = CloudSettings::Read(file);
    } catch (const std::exception& failure) {
        throw PublishError(std::string(failure.what()) +
                           "; give a settings file as the cloud "
                           "deployment writes it");
    }
    try {
        cloud.credentials = CloudSdk::CredentialsChain::Resolve(options.profile);
    } catch (const std::exception& failure) {
        throw PublishError(failure.what());
    }
    // A static setting of WebRequest, not of one client, so it is made before the first request
    // goes out.
    Engine::WebRequest::SetDefaultTimeouts(cloud.settings.timeouts);
    CloudSdk::ClientConfig config;
    config.region = cloud.settings.region;
    config.endpointOverride = cloud.settings.endpoint;
    auto keys =
        std::make_shared<CloudSdk::StaticCredentialsProvider>(cloud.credentials.credentials);
    cloud.s3 = std::make_unique<CloudSdk::S3Client>(keys, config);
    cloud.users = std::make_unique<CloudSdk::CognitoIdentityProviderClient>(keys, config);
    return cloud;
}

// Only whether the lookup throws matters; its answer is dropped. The keys are composed from the
// address alone, so without this check a mistyped address would look like an account without
// models, and a publish would go ahead under it.
void CheckAccount(CloudCalls& pump, Cloud& cloud, const std::string& email) {
    try {
        pump.Await<CloudSdk::AdminGetUserResponse>(
            [&](auto callback) {
                cloud.users->AdminGetUserAsync(cloud.settings.userPoolId, email, callback);
            },
            kCallLimit);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const std::string code = ErrorCodeOf(error);
        if (code == "UserNotFoundException")
            throw PublishError("no such account " + email + " in the user pool " +
                               cloud.settings.userPoolId +
                               "; check the address, or create the account first (the user "
                               "registers, or an administrator adds the user to the pool)");
        // These codes speak of the caller's keys, not of the address asked for, so the message
        // points to the credentials and the permission they need.
        if (code == "AccessDeniedException" || code == "NotAuthorizedException" ||
            code == "UnrecognizedClientException")
            throw PublishError("the credentials from " + cloud.credentials.source +
                               " may not look the account up (" + CloudSdk::FailureMessage(error) +
                               "); they need cognito-idp:AdminGetUser on the user pool");
        throw PublishError("the account " + email +
                           " could not be looked up: " + CloudSdk::FailureMessage(error));
    }
}

// Gathers the pages of a listing into one vector, in the order they arrive. S3 gives at most 1000
// keys a page, so 2500 objects take three rounds, each starting from the token of the page before.
std::vector<CloudSdk::S3Object> ListUnder(CloudCalls& pump, Cloud& cloud,
                                          const std::string& prefix) {
    std::vector<CloudSdk::S3Object> objects;
    std::string token;
    do {
        CloudSdk::ListObjectsV2Response page;
        try {
            page = pump.Await<CloudSdk::ListObjectsV2Response>(
                [&](auto callback) {
                    cloud.s3->ListObjectsV2Async(cloud.settings.bucketName, prefix, callback,
                                                 token);
                },
                kCallLimit);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (ErrorCodeOf(error) == "AccessDenied")
                throw PublishError("no right to list " + prefix + " in the bucket " +
                                   cloud.settings.bucketName + " (" +
                                   CloudSdk::FailureMessage(error) + "); the credentials from " +
                                   cloud.credentials.source + " need s3:ListBucket on it");
            throw PublishError("the account's models could not be listed: " +
                               CloudSdk::FailureMessage(error));
        }
        objects.insert(objects.end(), page.s3Objects.begin(), page.s3Objects.end());
        // An empty token ends the loop. It is cleared on the last page, as a token left from the
        // page before would ask for the same page again.
        token = page.isTruncated ? page.nextContinuationToken : std::string();
    } while (!token.empty());
    return objects;
}

// Publishing puts this folder into the keys and List hands it to the catalogue; both must take it
// from here to agree.
std::string VersionFolder() {
    return ModelCatalogue::VersionFolder(Engine::Application::EngineVersion());
}

// Where a model's bundle for a platform lies, as the model list reads it.
std::string BundleKey(const std::string& email, const std::string& name,
                      const std::string& platform) {
    // For the name oak and the platform ios this gives the account's prefix, then oak/ios/, the
    // version folder and /oak.unity3d. The name is joined straight to the prefix, so a separator
    // between them has to come from ComposeResourceUri.
    return QuillmereAws::ComposeResourceUri(email) + name + "/" + platform + "/" + VersionFolder() +
           "/" + name + std::string(kBundleExtension);
}

// Works byte by byte and serves the file extension only; model names go through ToLowerInvariant.
// The unsigned char matters, as tolower is undefined for negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The model list puts the newest first, by the objects' times in whole seconds, and keeps the
// listing's (key) order among equal times: a model written in the same second as the account's
// newest one could come after it. Waiting for the next second makes the new one the newest.
void WaitToBeNewest(const std::vector<CloudSdk::S3Object>& existing) {
    if (existing.empty())
        return;
    const auto newest =
        std::max_element(existing.begin(), existing.end(), [](const auto& a, const auto& b) {
            return a.lastModified < b.lastModified;
        })->lastModified;
    // Cut to whole seconds like the times it is compared with. If the newest object is from second
    // 5 and the cloud's clock stands at 5.4, this gives 5 and the wait goes on for about 0.6
    // seconds, until it gives 6.
    const auto cloudNow = [] {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() +
                                                        CloudSdk::ServiceClient::ClockSkew());
    };
    // A cloud whose clock runs far ahead is not waited for.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The deadline runs on the steady clock, so setting the system's time cannot stretch the wait.
    // When it passes, publishing goes on all the same.
    while (cloudNow() <= newest && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

enum class ModelKind { Gltf, Bundle };

// Judges by the extension alone, in any letter case: Oak.GLB is a glTF model. The contents are
// tested later, by CheckBundle or by the importer.
ModelKind KindOf(const std::filesystem::path& model) {
    const std::string extension = Lower(model.extension().string());
    if (extension == ".gltf" || extension == ".glb")
        return ModelKind::Gltf;
    if (extension == kBundleExtension)
        return ModelKind::Bundle;
    throw PublishError(model.string() +
                       " is not a model: quillmere-publish takes a glTF model (.gltf or .glb) or "
                       "a scene bundle (.unity3d)");
}

std::vector<uint8_t> ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Checked before the buffer is made: on an error file_size answers the largest possible
    // number, which must not become a vector's size.
    if (!in || error)
        throw PublishError("cannot read " + file.string());
    std::vector<uint8_t> bytes(size);
    // Asks for exactly the size found above, so a file that has shrunk meanwhile fails here
    // instead of leaving zeros at the end.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw PublishError("cannot read " + file.string());
    return bytes;
}

// The bundle opens as the player opens it, or the file is refused with the reader's reason.
void CheckBundle(const std::filesystem::path& file) {
    try {
        Engine::SceneBundleReader::Read(
            std::make_shared<const std::vector<uint8_t>>(ReadWhole(file)));
    } catch (const PublishError&) {
        // Comes from ReadWhole. Passed on unchanged, so that an unreadable file is not reported as
        // one that is no scene bundle.
        throw;
    } catch (const std::exception& failure) {
        throw PublishError(file.string() +
                           " is not a scene bundle the player opens: " + failure.what());
    }
}

// The glTF model packed for a platform, as quillmere-pack packs it, into a file of the cache.
std::filesystem::path Pack(const std::filesystem::path& model, const std::string& name,
                           const std::string& platform, const std::filesystem::path& folder,
                           std::ostream& errors) {
    // Declared outside the try block because the bytes must outlive the engine run, which ends
    // with that block.
    std::vector<uint8_t> bundle;
    try {
        // The importer builds the model's objects in a scene of its own engine run.
        Engine::Runtime runtime;
        Pack::ImportOptions options;
        // Dereferenced without a test, which rests on ParsePublishOptions letting through only the
        // names in AllPlatforms.
        options.textures = Pack::DefaultTextureChoice(*Pack::PlatformFromName(platform));
        const auto scene = Pack::ImportGltf(model, options);
        for (const std::string& warning : scene.warnings)
            errors << "quillmere-publish: warning: " << warning << "\n";
        bundle = Pack::PackBundle(scene, name, options.limits);
    } catch (const std::exception& failure) {
        throw PublishError(model.string() +
                           " is not a model that can be packed: " + failure.what());
    }
    std::filesystem::create_directories(folder);
    // Sets the mode to exactly 0700, also on a folder that an earlier run made.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // ModelFolderName has already refused slashes, so the name cannot lead out of the folder; the
    // platform keeps the packings of one model apart.
    const std::filesystem::path file = folder / (name + "-" + platform + ".unity3d");
    // The same bundle as an interrupted run's keeps that file and its time, which name the
    // upload's state: the run resumes its upload instead of starting another.
    std::error_code unread;
    // The sizes are compared first, so the old file is read only when they match. A missing file
    // fails the size test and is written.
    if (std::filesystem::file_size(file, unread) != bundle.size() || unread ||
        ReadWhole(file) != bundle)
        Engine::AtomicFile::Write(file, bundle);
    return file;
}

int Publish(const PublishOptions& options, std::ostream& out, std::ostream& errors, bool terminal,
            const UploadSettings& uploadSettings) {
    const ModelKind kind = KindOf(options.model);
    if (!std::filesystem::is_regular_file(options.model))
        throw PublishError("no such file " + options.model.string());
    const std::string name =
        ModelFolderName(options.name.empty() ? options.model.stem().string() : options.name);
    // Done before connecting, so a broken bundle is refused without a request. A glTF model meets
    // its own test only when it is packed, in the upload loop.
    if (kind == ModelKind::Bundle)
        CheckBundle(options.model);

    // Declared before the cloud's clients and therefore destroyed after them.
    CloudCalls pump;
    Cloud cloud = Connect(options);
    CheckAccount(pump, cloud, options.account);
    const std::vector<CloudSdk::S3Object> existing =
        ListUnder(pump, cloud, QuillmereAws::ComposeResourceUri(options.account));
    // All platforms are checked before the first upload, so a clash on ios cannot leave linux
    // already published. Whole keys are compared, version folder included: the same name under
    // another engine version is no clash.
    for (const std::string& platform : options.platforms) {
        const std::string key = BundleKey(options.account, name, platform);
        const bool there = std::any_of(existing.begin(), existing.end(),
                                       [&key](const auto& object) { return object.key == key; });
        if (there && !options.replace)
            throw PublishError("the account " + options.account + " has a model \"" + name +
                               "\" for " + platform + " already (" + key +
                               "); give --replace to replace it, or --name for another name");
    }

    const std::filesystem::path packFolder = uploadSettings.stateFolder / "packed";
    // Once is enough for all platforms, since the later ones are written later still.
    WaitToBeNewest(existing);
    for (const std::string& platform : options.platforms) {
        const std::string key = BundleKey(options.account, name, platform);
        const std::filesystem::path file =
            kind == ModelKind::Bundle ? options.model
                                      : Pack(options.model, name, platform, packFolder, errors);
        // Progress goes to the error stream, which leaves the output stream with nothing but
        // results.
        UploadProgress progress(errors, terminal, name + " for " + platform,
                                std::filesystem::file_size(file));
        // Throws when the upload fails, so the removal below is skipped and the packed file stays
        // for the next run to compare with and resume from.
        const UploadReport report = UploadFile(pump, *cloud.s3, cloud.settings.bucketName, key,
                                               file, uploadSettings, progress);
        // Only the packed copy may go; for a bundle, the file is the user's own.
        if (kind == ModelKind::Gltf)
            std::filesystem::remove(file);
        out << "published " << name << " for " << platform << ": " << key;
        if (report.multipart)
            out << " (" << report.parts << " parts: " << report.partsSent << " sent, "
                << report.partsAlreadyThere << " already in the cloud)";
        // Flushed for each platform, so the line is out even when a later platform fails.
        out << "\n" << std::flush;
    }
    return 0;
}

int List(const PublishOptions& options, std::ostream& out) {
    CloudCalls pump;
    Cloud cloud = Connect(options);
    CheckAccount(pump, cloud, options.account);
    const auto objects = ListUnder(pump, cloud, QuillmereAws::ComposeResourceUri(options.account));
    // Goes through every platform, as the parser accepts no --platform with --list. A model
    // published for two platforms gets two lines.
    for (const std::string& platform : AllPlatforms()) {
        for (const auto& model : ModelCatalogue::Models(objects, platform, VersionFolder())) {
            // The catalogue's entry is traced back to its object for the size and time. It was
            // made from these same objects, so the result is used without a test for the end.
            const auto object = std::find_if(objects.begin(), objects.end(),
                                             [&](const auto& o) { return o.key == model.key; });
            const std::time_t time = std::chrono::system_clock::to_time_t(object->lastModified);
            std::tm utc{};
            // Gives UTC, as the Z in the format below says, and fills the caller's own struct
            // instead of a shared one.
            gmtime_r(&time, &utc);
            out << platform << "\t" << model.displayName << "\t" << object->size << "\t"
                << std::put_time(&utc, "%Y-%m-%dT%H:%M:%SZ") << "\n";
        }
    }
    out << std::flush;
    return 0;
}

int Delete(const PublishOptions& options, std::ostream& out) {
    // Lower-cases as publishing does, so Oak finds oak, and refuses an empty name, which would not
    // narrow the prefix to one model.
    const std::string name = ModelFolderName(options.name);
    CloudCalls pump;
    Cloud cloud = Connect(options);
    CheckAccount(pump, cloud, options.account);
    // The closing slash matters because S3 compares prefixes as plain text: without it, deleting
    // oak would also take oak-tree. The prefix spans every platform and version folder of the
    // model.
    const auto objects =
        ListUnder(pump, cloud, QuillmereAws::ComposeResourceUri(options.account) + name + "/");
    if (objects.empty())
        throw PublishError("the account " + options.account + " has no model \"" + name +
                           "\"; quillmere-publish --list --account " + options.account +
                           " shows its models");
    // One request per object, stopping at the first failure. What was deleted before stays
    // deleted, and another run lists and deletes the rest.
    for (const auto& object : objects) {
        try {
            pump.Await<CloudSdk::DeleteObjectResponse>(
                [&](auto callback) {
                    cloud.s3->DeleteObjectAsync(cloud.settings.bucketName, object.key, callback);
                },
                kCallLimit);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            throw PublishError("could not delete " + object.key + " (" +
                               CloudSdk::FailureMessage(error) + ")" +
                               (ErrorCodeOf(error) == "AccessDenied"
                                    ? "; the credentials need s3:DeleteObject on it"
                                    : ""));
        }
        out << "deleted " << object.key << "\n";
    }
    out << std::flush;
    return 0;
}

}  // namespace

std::string ModelFolderName(const std::string& name) {
    const std::string allowed =
        "; a name is 1 to " + std::to_string(kMaxNameBytes) +
        " bytes of text without \"/\", \"\\\", \"..\" or control characters, not beginning or "
        "ending with a space or \".\"";
    if (name.empty() || name.size() > kMaxNameBytes)
        throw PublishError("the model name \"" + name + "\" is too " +
                           (name.empty() ? "short" : "long") + allowed);
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
    // accented letter in UTF-8 would pass for a control character.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    // The tests of the first and last character need a name that is not empty, which the length
    // check has made sure of. Two dots are refused anywhere, so a..b fails too.
    if (control || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos || name.front() == ' ' || name.back() == ' ' ||
        name.front() == '.' || name.back() == '.')
        throw PublishError("the model name \"" +
                           (control ? std::string("(with control characters)") : name) +
                           "\" is not allowed" + allowed);
    return Corvane::Core::StringExtensions::ToLowerInvariant(name);
}

int RunPublish(const PublishOptions& options, std::ostream& out, std::ostream& errors,
               bool progressOnTerminal, UploadSettings uploadSettings) {
    // The settings came by value, so filling in the default folder leaves the caller's copy alone.
    if (uploadSettings.stateFolder.empty())
        uploadSettings.stateFolder = Engine::Application::TemporaryCachePath() / "publish";
    try {
        // Each case returns its own status, so the 1 at the end is reached after a caught
        // exception.
        switch (options.action) {
            case PublishOptions::Action::Help:
                out << PublishUsage();
                return 0;
            case PublishOptions::Action::List:
                return List(options, out);
            case PublishOptions::Action::Delete:
                return Delete(options, out);
            case PublishOptions::Action::Publish:
                return Publish(options, out, errors, progressOnTerminal, uploadSettings);
        }
    } catch (const std::exception& failure) {
        // Catches more than PublishError: the standard library's file system errors, from creating
        // the pack folder for instance, end here as well.
        errors << "quillmere-publish: " << failure.what() << "\n";
    }
    return 1;
}

}  // namespace Quillmere::Publish
