/*
 * Looks for an access key in the environment, then in a section of the shared credentials file,
 * then in one of the config file, and stops at the first complete pair. Resolve drives the search:
 * it picks the paths and section names, FromFile reads and parses one file, and KeysOf judges the
 * section found there. An empty optional from FromFile or KeysOf means that the search goes on to
 * the next place, while an exception ends it. No result is kept between calls, so each one reads
 * the environment and the files anew.
 */
#include "platform/cloud/CredentialsChain.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace CloudSdk {
namespace {

// The carriage return is listed because ParseIni splits at '\n' alone: in a file with CRLF line
// ends it would otherwise stay at the end of a value and hide the ']' that closes a section.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    // A blank text has to leave here: substr throws std::out_of_range when its start is npos.
    if (first == std::string_view::npos)
        return {};
    // Both positions are inclusive, hence the + 1: in " a b\t" they are 1 and 3, which gives the
    // three characters "a b".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A variable set to an empty text counts as unset, so an empty HOME or AWS_PROFILE leads to the
// same fallback as a missing one.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

std::filesystem::path HomeFolder() {
    if (auto home = Environment("HOME"))
        return *home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// The variable gives the whole path of the file, not its folder, and is used as it stands: a
// leading '~' in it is not expanded.
std::filesystem::path FileNamed(const char* variable, const char* defaultName) {
    if (auto file = Environment(variable))
        return *file;
    return HomeFolder() / ".aws" / defaultName;
}

// The key pair of a section, or none when the section holds neither half.
std::optional<Credentials> KeysOf(const std::map<std::string, std::string>& section,
                                  const std::string& place) {
    auto value = [&section](const char* key) {
        auto found = section.find(key);
        return found == section.end() ? std::string() : found->second;
    };
    // A missing key and a key with an empty value both become an empty text, so the checks below
    // treat them alike. A session token without either half of the pair counts as no keys.
    Credentials keys{value("aws_access_key_id"), value("aws_secret_access_key"),
                     value("aws_session_token")};
    if (keys.accessKeyId.empty() && keys.secretAccessKey.empty())
        return std::nullopt;
    if (keys.accessKeyId.empty())
        throw Engine::FormatException(place +
                                      " has aws_secret_access_key but no aws_access_key_id.");
    if (keys.secretAccessKey.empty())
        throw Engine::FormatException(place +
                                      " has aws_access_key_id but no aws_secret_access_key.");
    return keys;
}

// The keys in one section of a file; none when the file or the section is missing.
std::optional<FoundCredentials> FromFile(const std::filesystem::path& file,
                                         const std::string& sectionName) {
    std::ifstream in(file);
    // A file that cannot be opened, for whatever reason, counts as absent and the search goes on.
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    IniSections sections;
    try {
        sections = ParseIni(text.str());
    } catch (const Engine::FormatException& error) {
        // ParseIni knows only the line number, so the path is added here to tell the two files
        // apart.
        throw Engine::FormatException(file.string() + ": " + error.what());
    }
    auto section = sections.find(sectionName);
    if (section == sections.end())
        return std::nullopt;
    const std::string place = file.string() + " [" + sectionName + "]";
    if (auto keys = KeysOf(section->second, place))
        return FoundCredentials{*keys, place};
    // A section that holds only other settings, such as a region, does not end the search.
    return std::nullopt;
}

}  // namespace

IniSections ParseIni(std::string_view text) {
    IniSections sections;
    // Points into sections. Inserting into a std::map does not move its elements, so the pointer
    // stays valid as sections are added.
    std::map<std::string, std::string>* current = nullptr;
    bool inNested = false;  // the lines indented under a key with no value of its own
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        const std::string_view content = Trim(line);
        // Past this check the line has at least one character, which line.front() below relies on.
        // inNested is left alone, so a blank line or a comment does not end a nested block.
        if (content.empty() || content.front() == '#' || content.front() == ';')
            continue;
        const bool indented = line.front() == ' ' || line.front() == '\t';
        if (indented && inNested)
            continue;
        // An indented line also gets here when the setting above it has a value; it is then read
        // like any other line.
        inNested = false;
        const std::string where = "line " + std::to_string(number);
        if (content.front() == '[') {
            // A lone "[" is its own last character and fails here, so content.size() - 2 below
            // cannot wrap around.
            if (content.back() != ']')
                throw Engine::FormatException(where + " opens a section without closing it.");
            const std::string_view name = Trim(content.substr(1, content.size() - 2));
            if (name.empty())
                throw Engine::FormatException(where + " names an empty section.");
            current = &sections[std::string(name)];
            continue;
        }
        const size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            throw Engine::FormatException(where +
                                          " is neither a section, a setting nor a comment.");
        const std::string_view key = Trim(content.substr(0, equals));
        if (key.empty())
            throw Engine::FormatException(where + " sets a value without a name.");
        if (!current)
            throw Engine::FormatException(where + " sets a value before any section.");
        const std::string_view value = Trim(content.substr(equals + 1));
        inNested = value.empty();
        (*current)[std::string(key)] = std::string(value);
    }
    return sections;
}

std::filesystem::path CredentialsChain::SharedCredentialsFile() {
    return FileNamed("AWS_SHARED_CREDENTIALS_FILE", "credentials");
}

std::filesystem::path CredentialsChain::ConfigFile() {
    return FileNamed("AWS_CONFIG_FILE", "config");
}

FoundCredentials CredentialsChain::Resolve(const std::optional<std::string>& profile) {
    std::vector<std::string> looked;
    // A profile named on the command line is a choice of keys: the environment's would override
    // it silently.
    if (!profile) {
        const Credentials keys{Environment("AWS_ACCESS_KEY_ID").value_or(""),
                               Environment("AWS_SECRET_ACCESS_KEY").value_or(""),
                               Environment("AWS_SESSION_TOKEN").value_or("")};
        const std::string place = "the environment (AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY)";
        // The session token is not checked, since long-term keys have none.
        if (!keys.accessKeyId.empty() && !keys.secretAccessKey.empty())
            return {keys, "the environment"};
        if (!keys.accessKeyId.empty() || !keys.secretAccessKey.empty())
            throw Engine::FormatException(
                keys.accessKeyId.empty()
                    ? "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not."
                    : "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not.");
        looked.push_back(place);
    }
    const std::string name = profile ? *profile : Environment("AWS_PROFILE").value_or("default");

    const std::filesystem::path credentialsFile = SharedCredentialsFile();
    if (auto found = FromFile(credentialsFile, name))
        return *found;
    looked.push_back(credentialsFile.string() + " [" + name + "]");

    const std::filesystem::path configFile = ConfigFile();
    // The two files name their sections differently: profile "dev" is [dev] in the credentials
    // file but [profile dev] in the config file.
    const std::string configSection = name == "default" ? name : "profile " + name;
    if (auto found = FromFile(configFile, configSection))
        return *found;
    looked.push_back(configFile.string() + " [" + configSection + "]");

    std::string message = "No credentials found; looked in ";
    // Joins the places as "A and B" when a profile was given and the environment skipped, else as
    // "A, B and C".
    for (size_t i = 0; i < looked.size(); ++i)
        message += (i == 0 ? "" : i + 1 == looked.size() ? " and " : ", ") + looked[i];
    message +=
        ". Set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or add the keys to the profile \"" +
        name + "\" of one of those files (aws configure" +
        (name == "default" ? std::string() : " --profile " + name) + " writes them).";
    throw NoCredentialsException(message, std::move(looked));
}

}  // namespace CloudSdk
