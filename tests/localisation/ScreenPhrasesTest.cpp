// Every phrase key a screen file shows, and every key the code asks for, has a translation in
// each shipped language: a key missing from a file would be drawn as the key itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace LocalisationTests {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

const std::filesystem::path kData = QUILLMERE_SOURCE_DIR "/data";

// The components that show their object's text element's text translated, the text being the key.
const std::set<std::string> kLocalisedTextTypes = {"TextI18n", "UIStyledTextI18n", "SceneTextI18n"};

// The array a member holds, in place (the objects are indexed by their addresses); an empty one
// when there is none.
const json& ListOf(const json& object, const char* member) {
    static const json kNone = json::array();
    const auto found = object.find(member);
    return found != object.end() && found->is_array() ? *found : kNone;
}

json ReadJson(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    json parsed = json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << path << " is not JSON";
    return parsed;
}

const json* ComponentOf(const json& object, const std::string& type) {
    for (const json& component : ListOf(object, "components")) {
        if (component.value("type", "") == type)
            return &component;
    }
    return nullptr;
}

// The text of the object's text element: the one component with a "text" member. Empty when
// there is none, which is as wrong for a localised text as an empty key.
std::string TextOf(const json& object) {
    for (const json& component : ListOf(object, "components")) {
        if (component.contains("text") && component["text"].is_string())
            return component["text"].get<std::string>();
    }
    return "";
}

// The phrase keys one screen file shows, each with the path of the object that shows it. A
// file's objects are named by their paths of names from a root object or by {"id": ...}, as its
// references name them.
class ScreenPhrases {
  public:
    explicit ScreenPhrases(const json& file) {
        for (const json& root : ListOf(file, "objects"))
            Index(root, "");
        for (const auto& [path, object] : _byPath)
            Collect(path, *object);
    }

    // Key to the paths of the objects that show it.
    const std::map<std::string, std::vector<std::string>>& Keys() const { return _keys; }
    // References that lead nowhere, so their texts could not be read.
    const std::vector<std::string>& Unresolved() const { return _unresolved; }

  private:
    void Index(const json& object, const std::string& parent) {
        const std::string path =
            parent.empty() ? object.value("name", "") : parent + "/" + object.value("name", "");
        _byPath[path] = &object;
        if (object.contains("id"))
            _byId[object["id"].get<std::string>()] = path;
        for (const json& child : ListOf(object, "children"))
            Index(child, path);
    }

    // The path of the object a reference names, if it is in the file.
    const json* Resolve(const json& reference, std::string& path) const {
        if (reference.is_string()) {
            path = reference.get<std::string>();
        } else if (reference.is_object() && reference.contains("id")) {
            const auto id = _byId.find(reference["id"].get<std::string>());
            if (id == _byId.end())
                return nullptr;
            path = id->second;
        } else {
            return nullptr;
        }
        const auto found = _byPath.find(path);
        return found == _byPath.end() ? nullptr : found->second;
    }

    void Add(const std::string& key, const std::string& path) { _keys[key].push_back(path); }

    // Adds the text of the object a component's member names.
    void AddReferencedText(const std::string& from, const json& reference) {
        std::string path;
        if (const json* target = Resolve(reference, path))
            Add(TextOf(*target), path);
        else
            _unresolved.push_back(from + " -> " + reference.dump());
    }

    void Collect(const std::string& path, const json& object) {
        for (const json& component : ListOf(object, "components")) {
            const std::string type = component.value("type", "");
            if (kLocalisedTextTypes.count(type))
                Add(TextOf(object), path);
            // The information panel's controller translates its text element's text itself.
            if (type == "InfoPanelController" && component.contains("infoTextComponent"))
                AddReferencedText(path, component["infoTextComponent"]);
            // A wizard that translates shows its pages' titles and texts by key.
            if (type == "Corvane.Core.WizardTextImageManager" &&
                component.value("_useTranslatedText", false)) {
                for (const json& page : ListOf(component, "_wizardTextImageQueue")) {
                    std::string pagePath;
                    const json* element = Resolve(page, pagePath);
                    const json* fields =
                        element ? ComponentOf(*element, "Corvane.Core.WizardTextImageElement")
                                : nullptr;
                    if (!fields) {
                        _unresolved.push_back(path + " -> " + page.dump());
                        continue;
                    }
                    for (const char* member : {"_title", "_text"}) {
                        const std::string key = fields->value(member, "");
                        if (!key.empty())  // an empty title or text is not shown
                            Add(key, pagePath);
                    }
                }
            }
        }
    }

    std::map<std::string, const json*> _byPath;
    std::map<std::string, std::string> _byId;
    std::map<std::string, std::vector<std::string>> _keys;
    std::vector<std::string> _unresolved;
};

std::set<std::string> TranslatedKeys(const std::string& language) {
    std::set<std::string> keys;
    for (const json& phrase : ReadJson(kData / "i18n" / (language + ".json")))
        keys.insert(phrase.value("key", ""));
    return keys;
}

TEST(ScreenPhrases, AreFoundInLocalisedTextsTheInformationTextAndATranslatingWizard) {
    const json file = json::parse(R"({"objects": [
      {"name": "Canvas", "components": [
         {"type": "InfoPanelController", "infoTextComponent": {"id": "info"}},
         {"type": "Corvane.Core.WizardTextImageManager", "_useTranslatedText": true,
          "_wizardTextImageQueue": ["Pages/First", {"id": "second"}]},
         {"type": "Corvane.Core.WizardTextImageManager",
          "_wizardTextImageQueue": ["Pages/Untranslated"]}],
       "children": [
         {"name": "Title", "components": [{"type": "Engine.StyledText", "text": "Welcome"},
                                          {"type": "UIStyledTextI18n", "_uppercase": true}]},
         {"name": "Plain", "components": [{"type": "Engine.Text", "text": "Bath"}]},
         {"name": "Sign", "components": [{"type": "Engine.TextMesh", "text": "Exit"},
                                         {"type": "SceneTextI18n"}]},
         {"name": "Legacy", "components": [{"type": "Engine.Text", "text": "Retry"},
                                           {"type": "TextI18n"}]},
         {"name": "Empty", "components": [{"type": "Engine.Text"}, {"type": "TextI18n"}]},
         {"name": "Info", "id": "info", "components": [
            {"type": "Engine.StyledText", "text": "InfoText"}]}]},
      {"name": "Pages", "children": [
         {"name": "First", "components": [{"type": "Corvane.Core.WizardTextImageElement",
                                           "_title": "StepOne", "_text": "StepOneText"}]},
         {"name": "Second", "id": "second", "components": [
            {"type": "Corvane.Core.WizardTextImageElement", "_text": "StepTwoText"}]},
         {"name": "Untranslated", "components": [
            {"type": "Corvane.Core.WizardTextImageElement", "_title": "Shown as it is"}]}]}]})");
    const ScreenPhrases phrases(file);
    EXPECT_THAT(phrases.Keys(), ElementsAre(Pair("", ElementsAre("Canvas/Empty")),
                                            Pair("Exit", ElementsAre("Canvas/Sign")),
                                            Pair("InfoText", ElementsAre("Canvas/Info")),
                                            Pair("Retry", ElementsAre("Canvas/Legacy")),
                                            Pair("StepOne", ElementsAre("Pages/First")),
                                            Pair("StepOneText", ElementsAre("Pages/First")),
                                            Pair("StepTwoText", ElementsAre("Pages/Second")),
                                            Pair("Welcome", ElementsAre("Canvas/Title"))));
    EXPECT_TRUE(phrases.Unresolved().empty());

    const ScreenPhrases broken(json::parse(R"({"objects": [{"name": "Canvas", "components": [
         {"type": "InfoPanelController", "infoTextComponent": "Canvas/Missing"}]}]})"));
    EXPECT_THAT(broken.Unresolved(), UnorderedElementsAre("Canvas -> \"Canvas/Missing\""));
}

TEST(ScreenPhrases, EveryKeyOfTheShippedScreensAndOfTheCodeIsInEveryLanguage) {
    // Key to where it is used: the screen file and object, or the code.
    std::map<std::string, std::set<std::string>> used;
    for (const char* key : {"Loading", "Downloading", "LoadingData", "LoadingScene", "NoUserData"})
        used[key].insert("the code");
    int files = 0;
    for (const char* folder : {"scenes", "templates"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kData / folder)) {
            if (entry.path().extension() != ".json")
                continue;
            ++files;
            const std::string file = std::filesystem::relative(entry.path(), kData).string();
            const ScreenPhrases phrases(ReadJson(entry.path()));
            EXPECT_THAT(phrases.Unresolved(), ::testing::IsEmpty()) << file;
            for (const auto& [key, paths] : phrases.Keys()) {
                for (const std::string& path : paths)
                    used[key].insert(file + ": " + path);
            }
        }
    }
    ASSERT_GE(files, 3) << "the shipped screens are read from " << kData;

    for (const char* language : {"English", "Italian"}) {
        const std::set<std::string> translated = TranslatedKeys(language);
        for (const auto& [key, users] : used) {
            std::string where;
            for (const std::string& user : users)
                where += "\n  " + user;
            EXPECT_FALSE(key.empty()) << "a localised text without a key:" << where;
            EXPECT_TRUE(key.empty() || translated.count(key))
                << language << ".json lacks \"" << key << "\", used by:" << where;
        }
    }
}

}  // namespace
}  // namespace LocalisationTests
