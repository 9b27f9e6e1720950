/*
 * Turns the command line into a PublishOptions in two stages. One pass over the arguments collects
 * flags and values in whatever order they come, and the checks after it look at the whole set,
 * settle the action and fill in the platforms. Combinations can only be judged at the end, since
 * --list or --delete may stand before or after the options it excludes. Refusals are thrown as
 * PublishError, before a file or the cloud is touched.
 */
#include "PublishOptions.h"

#include <algorithm>

#include "CloudSession.h"

namespace Quillmere::Publish {

// Built on the first call and kept for the program's life, so callers may hold the reference. The
// order is also the order in which models are published by default and listed.
const std::vector<std::string>& AllPlatforms() {
    static const std::vector<std::string> platforms{"linux", "droid", "ios"};
    return platforms;
}

std::string PublishUsage() {
    return "Usage: quillmere-publish MODEL.gltf|MODEL.glb|BUNDLE.unity3d --account EMAIL\n"
           "                         [--name NAME] [--platform P ...] [--replace]\n"
           "                         [--settings FILE] [--profile NAME]\n"
           "       quillmere-publish --list --account EMAIL [--settings FILE] [--profile NAME]\n"
           "       quillmere-publish --delete NAME --account EMAIL [--settings FILE] [--profile "
           "NAME]\n"
           "  --account EMAIL   the account the model goes to (it must exist in the user pool)\n"
           "  --name NAME       the model's name in the list (default: the file's name), kept in\n"
           "                    lower case\n"
           "  --platform P      linux, droid or ios; may be given several times (default: all "
           "three);\n"
           "                    a glTF model is packed for each, a bundle goes up as it is\n"
           "  --replace         replace a model of the same name\n"
           "  --settings FILE   the cloud's settings (default: the app's cloud-settings.json)\n"
           "  --profile NAME    the credentials' profile in ~/.aws/credentials or ~/.aws/config\n"
           "                    (default: AWS_PROFILE, else \"default\"; without it the\n"
           "                    AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY variables come "
           "first)\n";
}

PublishOptions ParsePublishOptions(const std::vector<std::string>& arguments) {
    PublishOptions options;
    bool listing = false;
    std::optional<std::string> deleting;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Steps i past the value, so the loop does not read it again as an option: for "--name
        // --list", i goes from 0 to 1, the name becomes "--list" and no listing is asked for.
        auto value = [&](const char* what) -> const std::string& {
            if (i + 1 >= arguments.size())
                throw PublishError(argument + " needs " + what);
            return arguments[++i];
        };
        // Answers at once, so help needs no --account and later arguments go unread; a bad
        // argument before it still throws.
        if (argument == "--help" || argument == "-h") {
            options.action = PublishOptions::Action::Help;
            return options;
        } else if (argument == "--account") {
            options.account = value("an e-mail address");
        } else if (argument == "--name") {
            options.name = value("a model name");
        } else if (argument == "--platform") {
            const std::string& platform = value("linux, droid or ios");
            const auto& all = AllPlatforms();
            if (std::find(all.begin(), all.end(), platform) == all.end())
                throw PublishError("--platform takes linux, droid or ios, not '" + platform + "'");
            // A repeated platform counts once, at its first place: ios, linux, ios gives ios,
            // linux. Otherwise the model would be packed and sent twice for ios.
            if (std::find(options.platforms.begin(), options.platforms.end(), platform) ==
                options.platforms.end())
                options.platforms.push_back(platform);
        } else if (argument == "--settings") {
            options.settings = value("a file");
        } else if (argument == "--profile") {
            options.profile = value("a profile name");
        } else if (argument == "--replace") {
            options.replace = true;
        } else if (argument == "--list") {
            listing = true;
        } else if (argument == "--delete") {
            deleting = value("the name of the model to delete");
        } else if (!argument.empty() && argument[0] == '-') {
            // A model file whose name begins with a dash has to be given with a folder, as in
            // ./-oak.glb.
            throw PublishError("unknown option '" + argument + "'");
        } else if (options.model.empty()) {
            options.model = argument;
        } else {
            throw PublishError("one model at a time: '" + argument + "' is one too many");
        }
    }
    if (options.account.empty())
        throw PublishError("--account EMAIL is needed: the account the models belong to");
    if (listing && deleting)
        throw PublishError("--list and --delete go one at a time");
    const bool publishing = !options.model.empty();
    // Has to come before the default platforms are filled in below; after that the list is never
    // empty and every --list or --delete would be refused.
    if ((listing || deleting) &&
        (publishing || !options.name.empty() || options.replace || !options.platforms.empty()))
        throw PublishError(std::string(listing ? "--list" : "--delete") +
                           " takes no model file, --name, --platform or --replace");
    if (listing) {
        options.action = PublishOptions::Action::List;
    } else if (deleting) {
        options.action = PublishOptions::Action::Delete;
        options.name = *deleting;
    } else if (!publishing) {
        throw PublishError("a model file is needed (or --list, or --delete NAME)");
    }
    if (options.platforms.empty())
        options.platforms = AllPlatforms();
    return options;
}

}  // namespace Quillmere::Publish
