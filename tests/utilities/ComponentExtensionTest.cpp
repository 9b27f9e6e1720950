/*
 * Pins down how one component is copied onto another: by exact type, properties through their
 * accessors before the fields, with failures logged one by one. The Settings component declares
 * one property for each way a copy can go and records what its setter saw; TunedSettings derives
 * from it to tell a type's own members from inherited ones. The fixture supplies a source object,
 * a destination object and a log capture, from which Errors picks the error lines.
 */
#include "utilities/ComponentExtension.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace UtilitiesTests {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Declares members the way a scene component does. The accessors of "Volume" note what they
// saw, so a test can tell that properties go through their setters and before the fields.
class Settings : public Engine::Behaviour {
  public:
    float speed = 0;
    std::string label;
    Engine::Vector3 offset;
    int volume = 0;  // behind the "Volume" property
    int volumeWrites = 0;
    // Starts at a value no test gives to speed, so that -1 means the setter did not run.
    float speedWhenVolumeWasSet = -1;

    // The declaration order matters to the tests: "Broken" comes before "Refuses", and their log
    // lines are expected in that order.
    void VisitOwnFields(Engine::FieldVisitor& visitor) override {
        // Fails on reading; its setter does nothing, so a logged error can come only from the
        // getter.
        visitor.Property("Broken",
                         {[]() -> Engine::FieldValue {
                              throw Engine::InvalidOperationException("the sensor is unplugged");
                          },
                          [](const Engine::FieldValue&) {}});
        visitor.Property("Volume", {[this] { return Engine::FieldValue(volume); },
                                    [this](const Engine::FieldValue& value) {
                                        volume = std::get<int>(value);
                                        ++volumeWrites;
                                        // Speed is still 0 here if properties are copied before
                                        // fields; it would be 3.5 in the first test if the fields
                                        // went first.
                                        speedWhenVolumeWasSet = speed;
                                    }});
        // Reads fine and fails on writing, the opposite of "Broken".
        visitor.Property("Refuses", {[this] { return Engine::FieldValue(label); },
                                     [](const Engine::FieldValue&) {
                                         throw Engine::FormatException("no writing here");
                                     }});
        // The empty setter makes the property read-only; a copy has to pass over it without an
        // error.
        visitor.Property("Doubled", {[this] { return Engine::FieldValue(speed * 2); }, {}});
        visitor.Field("speed", &speed);
        visitor.Field("label", &label);
        visitor.Field("offset", &offset);
    }
};

class TunedSettings : public Settings {
  public:
    int extra = 0;
    // Does not call the base version, so a visit of this type reports "extra" alone, although
    // speed, volume and the rest are inherited.
    void VisitOwnFields(Engine::FieldVisitor& visitor) override { visitor.Field("extra", &extra); }
};

class ComponentCopy : public ::testing::Test {
  protected:
    // Keeps the order of logging, which the tests index into.
    std::vector<TestSupport::LogCapture::Line> Errors() const {
        std::vector<TestSupport::LogCapture::Line> errors;
        for (const auto& line : log.Lines()) {
            if (line.type == Engine::LogType::Error)
                errors.push_back(line);
        }
        return errors;
    }

    // Declared before the engine, so that it is listening before the engine starts and until after
    // it is gone. The two objects come last because they need the engine.
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    Engine::SceneObject* from = Engine::SceneObject::Create("From");
    Engine::SceneObject* to = Engine::SceneObject::Create("To");
};

TEST_F(ComponentCopy, PropertiesThenFieldsAreCopiedAndAFailingPropertyIsLoggedAndSkipped) {
    Settings* source = from->AddComponent<Settings>();
    source->speed = 3.5f;
    source->label = "fast";
    source->offset = {1, 2, 3};
    // Set directly and not through the property, so the source's own write count stays 0.
    source->volume = 11;
    Settings* destination = to->AddComponent<Settings>();

    // Passed as a plain Component: the copy has to go by the object's actual type, and it answers
    // the very pointer it was given.
    Engine::Component* asComponent = destination;
    EXPECT_EQ(Corvane::Core::ComponentExtension::GetCopyOf(asComponent, source), destination);

    EXPECT_EQ(destination->volume, 11);
    // The counter is not among the visited members, so this 1 is the destination's own setter call
    // and not a copied value.
    EXPECT_EQ(destination->volumeWrites, 1);
    EXPECT_EQ(destination->speedWhenVolumeWasSet, 0) << "properties go before the fields";
    EXPECT_EQ(destination->speed, 3.5f);
    EXPECT_EQ(destination->label, "fast");
    EXPECT_EQ(destination->offset, (Engine::Vector3{1, 2, 3}));

    // One line for the property that cannot be read, one for the one that cannot be written; the
    // read-only property is left alone.
    const auto errors = Errors();
    // Fatal on a wrong count, because the lines below index both entries.
    ASSERT_EQ(errors.size(), 2u) << log.All();
    EXPECT_THAT(errors[0].message, AllOf(HasSubstr("Broken"), HasSubstr("Settings"),
                                         HasSubstr("InvalidOperationException"),
                                         HasSubstr("the sensor is unplugged")));
    EXPECT_THAT(errors[1].message, AllOf(HasSubstr("Refuses"), HasSubstr("no writing here")));
}

TEST_F(ComponentCopy, ComponentsOfDifferentExactTypesCopyNothing) {
    Settings* settings = from->AddComponent<Settings>();
    settings->speed = 2;
    settings->volume = 5;
    TunedSettings* tuned = to->AddComponent<TunedSettings>();
    tuned->extra = 9;
    Settings* otherSettings = to->AddComponent<Settings>();

    // A TunedSettings is a Settings, yet that is not enough: the types must be identical. The
    // refusal is tried in both directions, derived destination first, then derived source.
    EXPECT_EQ(Corvane::Core::ComponentExtension::GetCopyOf<Settings>(tuned, settings), nullptr);
    EXPECT_EQ(tuned->speed, 0);
    // Zero writes show that not even the properties were tried before the refusal.
    EXPECT_EQ(tuned->volumeWrites, 0);
    EXPECT_EQ(Corvane::Core::ComponentExtension::GetCopyOf<Settings>(otherSettings, tuned),
              nullptr);
    EXPECT_EQ(otherSettings->speed, 0);
    EXPECT_EQ(otherSettings->volumeWrites, 0);
    // A type mismatch is told by the null answer alone, not by an error line.
    EXPECT_TRUE(Errors().empty()) << log.All();
}

TEST_F(ComponentCopy, OnlyTheMembersTheExactTypeDeclaresAreCopied) {
    TunedSettings* source = from->AddComponent<TunedSettings>();
    source->extra = 4;
    source->speed = 8;  // declared by the base type
    TunedSettings* destination = to->AddComponent<TunedSettings>();

    EXPECT_EQ(Corvane::Core::ComponentExtension::GetCopyOf(destination, source), destination);
    EXPECT_EQ(destination->extra, 4);
    // The source's 8 belongs to a member that the base type declares, so the destination keeps its
    // initial 0.
    EXPECT_EQ(destination->speed, 0);
}

}  // namespace
}  // namespace UtilitiesTests
