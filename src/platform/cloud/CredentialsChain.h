#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/Credentials.h"
#include "platform/engine/Errors.h"

namespace CloudSdk {

// The sections of an INI file as the AWS tools write their shared credentials and config files:
// "[name]" starts a section (spaces around the name dropped), "key = value" sets a key of it
// (spaces around both dropped; the first '=' splits, so a value may hold more), lines starting
// with '#' or ';' are comments. An indented line continues the key above it with a nested
// setting ("s3 =" then "  max_concurrent_requests = 10"): those are skipped, nothing here reads
// them. A value keeps a '#' inside it: secrets may hold any character. A later section or key of
// the same name adds to or replaces the earlier. A line that is none of these, or a key before
// any section, is a FormatException naming the line's number (never its text: it may be a key).
using IniSections = std::map<std::string, std::map<std::string, std::string>, std::less<>>;
IniSections ParseIni(std::string_view text);

// Where the credentials were found, for the user ("the environment", "/home/u/.aws/credentials
// [default]"), and the credentials themselves.
struct FoundCredentials {
    Credentials credentials;
    std::string source;
};

// No credentials in any of the places looked, each named in the message.
class NoCredentialsException : public Engine::Exception {
  public:
    NoCredentialsException(const std::string& message, std::vector<std::string> placesLooked)
        : Engine::Exception(message), _placesLooked(std::move(placesLooked)) {}
    const std::vector<std::string>& PlacesLooked() const { return _placesLooked; }

  private:
    std::vector<std::string> _placesLooked;
};

// The standard places, in the standard order, as the AWS command line looks:
// 1. AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY (and AWS_SESSION_TOKEN), unless a profile was
//    named explicitly, which then means that profile's keys;
// 2. the shared credentials file (AWS_SHARED_CREDENTIALS_FILE, else ~/.aws/credentials),
//    section "[PROFILE]";
// 3. the config file (AWS_CONFIG_FILE, else ~/.aws/config), section "[profile PROFILE]" (or
//    "[default]" for the default profile).
// PROFILE is the `profile` given, else AWS_PROFILE, else "default". A place that holds half a
// key pair is a FormatException saying which half is missing; a file that cannot be parsed one
// naming the file. Nothing found is a NoCredentialsException listing every place looked.
class CredentialsChain {
  public:
    static FoundCredentials Resolve(const std::optional<std::string>& profile);

    // The files the chain reads, from the environment and the home folder.
    static std::filesystem::path SharedCredentialsFile();
    static std::filesystem::path ConfigFile();
};

}  // namespace CloudSdk
