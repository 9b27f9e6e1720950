/*
 * Checks reading and writing of a model's settings as JSON text, bytes and files. Reading starts
 * from a new record's values and replaces those the text supplies, so missing keys and keys of the
 * wrong kind leave usable settings. Text that is not a JSON object throws instead. The shared
 * defaults for a model without settings are a separate object, and differ from a new record in
 * having gravity on.
 */
#include "viewing/ModelSettingsSerializer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/Errors.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Corvane::ModelsImporter::ModelSettings;
using Corvane::ModelsImporter::ModelSettingsSerializer;
using Corvane::ModelsImporter::QuillmereSettings;

// One text to read, with the version and gravity expected from it.
struct ReadCase {
    const char* text;
    const char* version;
    bool useGravity;
};

class ModelSettingsReadTest : public testing::TestWithParam<ReadCase> {};

// A key left out keeps what a new record has: a text without "useGravity" means no gravity, even
// though a model without any settings gets gravity.
TEST_P(ModelSettingsReadTest, MissingKeysKeepTheirNewRecordValues) {
    const auto settings = ModelSettingsSerializer::DeserializeString(GetParam().text);
    EXPECT_EQ(settings->version, GetParam().version);
    // The nested record must exist even for "{}", and the next line reads through it, so a null
    // has to end the test here.
    ASSERT_NE(settings->quillmereSettings, nullptr);
    EXPECT_EQ(settings->quillmereSettings->useGravity, GetParam().useGravity);
}

// Besides missing keys, these texts cover unknown keys, which are ignored whatever they hold, and
// a leading UTF-8 byte order mark, which is skipped before parsing.
INSTANTIATE_TEST_SUITE_P(
    Texts, ModelSettingsReadTest,
    testing::Values(
        ReadCase{"{}", "0.0.0", false}, ReadCase{R"({"version":"1.2.0"})", "1.2.0", false},
        ReadCase{R"({"quillmereSettings":{}})", "0.0.0", false},
        ReadCase{R"({"quillmereSettings":{"useGravity":true}})", "0.0.0", true},
        ReadCase{R"({"version":"2.0","quillmereSettings":{"useGravity":false}})", "2.0", false},
        ReadCase{R"({"other":1,"quillmereSettings":{"useGravity":true,"x":[1]}})", "0.0.0", true},
        ReadCase{"\xEF\xBB\xBF{\"version\":\"3\"}", "3", false}));

TEST(ModelSettingsSerializerTest, WritesTheCompactFormWithOnlyItsOwnKeys) {
    auto viewer = std::make_shared<QuillmereSettings>();
    viewer->useGravity = true;
    // The text is compared exactly, so key order and the absence of spaces are part of what is
    // checked.
    EXPECT_EQ(ModelSettingsSerializer::Serialize({.version = "1.0.0", .quillmereSettings = viewer}),
              R"({"version":"1.0.0","quillmereSettings":{"useGravity":true}})");
    // A record without viewer settings is written with the defaults a new one has.
    EXPECT_EQ(ModelSettingsSerializer::Serialize(ModelSettings{}),
              R"({"version":"0.0.0","quillmereSettings":{"useGravity":false}})");
}

TEST(ModelSettingsSerializerTest, TheDefaultsAreOneObjectWithGravity) {
    const auto& defaults = ModelSettings::DEAFULT_MODEL_SETTINGS();
    // Comparing the pointers shows that repeated calls return the same shared object, so a change
    // made through one holder would be seen by the others.
    EXPECT_EQ(defaults, ModelSettings::DEAFULT_MODEL_SETTINGS());
    EXPECT_EQ(defaults->version, "0.0.0");
    // The nested settings are shared too, being the same object the viewer settings hand out as
    // their own default.
    EXPECT_EQ(defaults->quillmereSettings, QuillmereSettings::DEAFULT_QUILLMERE_SETTINGS());
    EXPECT_TRUE(defaults->quillmereSettings->useGravity);
}

TEST(ModelSettingsSerializerTest, BrokenTextsAreFormatErrorsSayingWhy) {
    const struct {
        const char* text;
        const char* saying;
    } cases[] = {
        {"", "not JSON"},
        {"{\"version\":", "not JSON"},
        {"[1,2]", "array"},
    };
    // The empty and the cut-off text fail as JSON, while "[1,2]" parses and is refused for being
    // an array; the message has to tell these apart.
    for (const auto& broken : cases) {
        try {
            ModelSettingsSerializer::DeserializeString(broken.text);
            // Reached only if the read did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "read: " << broken.text;
        } catch (const Engine::FormatException& error) {
            EXPECT_NE(std::string(error.what()).find(broken.saying), std::string::npos)
                << error.what();
        }
    }
}

// The model still opens: the key reads as if it were missing, and one warning names it.
TEST(ModelSettingsSerializerTest, AKnownKeyOfTheWrongKindReadsAsMissing) {
    // A wrong kind costs only its own key: with a numeric version the gravity beside it is still
    // read as true, and with null viewer settings the version "2.0" is kept.
    const struct {
        const char* text;
        const char* key;
        const char* version;
        bool useGravity;
    } cases[] = {
        {R"({"version":1,"quillmereSettings":{"useGravity":true}})", "\"version\"", "0.0.0", true},
        {R"({"version":"2.0","quillmereSettings":null})", "\"quillmereSettings\"", "2.0", false},
        {R"({"quillmereSettings":true})", "\"quillmereSettings\"", "0.0.0", false},
        {R"({"version":"2.0","quillmereSettings":{"useGravity":"true"}})", "\"useGravity\"", "2.0",
         false},
    };
    for (const auto& wrong : cases) {
        SCOPED_TRACE(wrong.text);
        // The capture has to exist before the read, or the warning would be missed.
        TestSupport::LogCapture log;
        const auto settings = ModelSettingsSerializer::DeserializeString(wrong.text);
        EXPECT_EQ(settings->version, wrong.version);
        ASSERT_NE(settings->quillmereSettings, nullptr);
        EXPECT_EQ(settings->quillmereSettings->useGravity, wrong.useGravity);
        // The exact count also guards the access to the first line below.
        ASSERT_EQ(log.Lines().size(), 1u) << log.All();
        EXPECT_EQ(log.Lines()[0].type, Engine::LogType::Warning);
        EXPECT_NE(log.Lines()[0].message.find(wrong.key), std::string::npos) << log.All();
    }
}

TEST(ModelSettingsSerializerTest, FilesAndBytesRoundTrip) {
    TestSupport::TempFolder folder;
    auto viewer = std::make_shared<QuillmereSettings>();
    // Gravity is turned on because a new record has it off, so a value lost on the way would show.
    viewer->useGravity = true;
    // The name is built from the serializer's own suffix and extension, following the model's
    // name.
    const auto file =
        folder / ("Villa" + std::string(ModelSettingsSerializer::MODEL_SETTINGS_FILE_NAME_SUFFIX) +
                  ModelSettingsSerializer::MODEL_SETTINGS_FILE_EXTENSION);
    ModelSettingsSerializer::Serialize({.version = "4.5.6", .quillmereSettings = viewer}, file);
    const auto fromFile = ModelSettingsSerializer::DeserializeFile(file);
    EXPECT_EQ(fromFile->version, "4.5.6");
    EXPECT_TRUE(fromFile->quillmereSettings->useGravity);

    // The letter outside ASCII takes more than one byte in UTF-8, so this shows that bytes are
    // decoded as text and not one by one.
    const std::string text = R"({"version":"ü-1"})";
    const auto fromBytes =
        ModelSettingsSerializer::Deserialize(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(fromBytes->version, "ü-1");
    // A missing file is an error of its own kind, not a format error and not a silent fall back to
    // the defaults.
    EXPECT_THROW(ModelSettingsSerializer::DeserializeFile(folder / "missing.json"),
                 Engine::FileNotFoundException);
}

}  // namespace
