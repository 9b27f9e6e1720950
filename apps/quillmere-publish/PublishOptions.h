#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Quillmere::Publish {

// What the command line asks for.
struct PublishOptions {
    enum class Action { Publish, List, Delete, Help };
    Action action = Action::Publish;
    std::filesystem::path model;  // Publish: a .gltf, .glb or .unity3d file
    std::string account;          // the e-mail address of the account
    std::string name;             // Publish: the model's name (default: the file's); Delete: it
    std::vector<std::string> platforms;  // none: every platform folder
    std::optional<std::filesystem::path> settings;
    std::optional<std::string> profile;
    bool replace = false;
};

// The platform folders a model is published for when none is named.
const std::vector<std::string>& AllPlatforms();

// The options, or a PublishError saying what is wrong with them.
PublishOptions ParsePublishOptions(const std::vector<std::string>& arguments);

std::string PublishUsage();

}  // namespace Quillmere::Publish
