/*
 * Runs one set of tests over three pairs of a localised component and the text element it drives,
 * with a small struct per pair hiding how that element is read. The fixture writes both
 * translation tables and makes the device Italian before a component exists. Objects are mostly
 * filled while inactive and then activated, which is when the first translation is expected. The
 * tests read the element back, or call Refresh and OnValidate by hand, and compare the error lines
 * the log has captured.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "TranslationFiles.h"
#include "localisation/SceneTextI18n.h"
#include "localisation/TextI18n.h"
#include "localisation/UIStyledTextI18n.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/TextMesh.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/Text.h"

namespace LocalisationTests {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each localised text component with the element it drives, and how to read and write that
// element's text.
struct InterfaceText {
    using Component = TextI18n;
    using Element = Engine::Text;
    static std::string Read(const Element& element) { return element.GetText(); }
};
struct StyledInterfaceText {
    using Component = UIStyledTextI18n;
    using Element = Engine::StyledText;
    static std::string Read(const Element& element) { return element.GetText(); }
};
struct SceneText {
    using Component = SceneTextI18n;
    using Element = Engine::TextMesh;
    // This element's getter has another name than the other two, which is why each kind brings its
    // own Read.
    static std::string Read(const Element& element) { return element.Text(); }
};

// Italian device: "Loading" is Caricamento.
template <class Kind>
class LocalisedTexts : public TranslationFiles {
  protected:
    using Component = typename Kind::Component;
    using Element = typename Kind::Element;

    // The base constructor has already run and chosen English and a release build, so the two
    // settings made here replace its choices.
    LocalisedTexts() {
        WriteBothLanguages();
        Engine::Application::SetSystemLanguage(Engine::SystemLanguage::Italian);
        Engine::Application::SetDevelopmentBuild(true);
    }

    // An object whose element shows `text`, with the localised component set as a screen sets
    // it: fields first, then the object comes alive.
    Component& Make(const std::string& text, bool uppercase = false, bool lowercase = false) {
        // Inactive while it is being filled, so that the component does not come alive before the
        // key and the case flags are in place.
        Engine::SceneObject* object = Engine::SceneObject::Create("Label");
        object->SetActive(false);
        element = object->AddComponent<Element>();
        element->SetText(text);
        Component* localised = object->AddComponent<Component>();
        localised->SetUppercase(uppercase);
        localised->SetLowercase(lowercase);
        object->SetActive(true);
        return *localised;
    }
    std::string Shown() const { return Kind::Read(*element); }

    // Null until Make runs, so Shown needs a Make before it. Another Make points it at the newest
    // object.
    Element* element = nullptr;
};

using Kinds = ::testing::Types<InterfaceText, StyledInterfaceText, SceneText>;
// Every TYPED_TEST below is instantiated once per entry of Kinds, so a new kind needs a struct and
// an entry there.
TYPED_TEST_SUITE(LocalisedTexts, Kinds);

TYPED_TEST(LocalisedTexts, ShowTheTranslationOfTheKeyInTheCaseAsked) {
    struct Case {
        const char* text;
        bool uppercase;
        bool lowercase;
        const char* shown;
    };
    // "Why" is found as "Perché è così" and must become "PERCHÉ È COSÌ", so case conversion has to
    // handle accented letters. "OnlyEnglish" is not in the Italian table, so the English phrase is
    // used and then lowered. "Not a key" is in neither table: the key itself is shown, still in
    // the case asked.
    for (const Case& test : {
             Case{"Loading", false, false, "Caricamento"},
             Case{"Loading", true, false, "CARICAMENTO"},
             Case{"Loading", false, true, "caricamento"},
             Case{"Loading", true, true, "CARICAMENTO"},  // upper case is tested first
             Case{"Why", true, false, "PERCHÉ È COSÌ"},
             Case{"OnlyEnglish", false, true, "only in english"},
             Case{"Not a key", false, false, "Not a key"},
             Case{"Not a key", true, false, "NOT A KEY"},
             Case{"Già FATTO", false, true, "già fatto"},
         }) {
        this->Make(test.text, test.uppercase, test.lowercase);
        EXPECT_EQ(this->Shown(), test.shown)
            << test.text << " " << test.uppercase << test.lowercase;
    }
    // A key without a translation is not reported as an error.
    EXPECT_THAT(this->Errors(), IsEmpty());
}

TYPED_TEST(LocalisedTexts, SwitchTheirElementsMarkupOnSoThatTranslationsMayCarryIt) {
    Engine::SceneObject* object = Engine::SceneObject::Create("Label");
    object->SetActive(false);
    auto* element = object->template AddComponent<typename TestFixture::Element>();
    // Starts from off, so that finding it on after activation can only come from the component.
    element->SetRichText(false);
    object->template AddComponent<typename TestFixture::Component>();
    object->SetActive(true);
    EXPECT_TRUE(element->RichText());
}

TYPED_TEST(LocalisedTexts, ARefreshAgainLeavesTheTranslationAsItIs) {
    auto& localised = this->Make("Loading", true);
    // The element now holds "CARICAMENTO" and no longer the key, so a refresh has to cope with its
    // own earlier output.
    localised.Refresh();
    localised.Refresh();
    EXPECT_EQ(this->Shown(), "CARICAMENTO");
}

TYPED_TEST(LocalisedTexts, ARefreshTranslatesAKeySetOnTheElementSinceTheLastOne) {
    auto& localised = this->Make("Loading");
    // Overwrites the shown "Caricamento" with a new key. The refresh must look this one up and not
    // bring back the translation of "Loading".
    this->element->SetText("OnlyItalian");
    localised.Refresh();
    EXPECT_EQ(this->Shown(), "Solo in italiano");
}

TYPED_TEST(LocalisedTexts, BothCaseFlagsInTheEditingToolAreClearedWithOneMessage) {
    auto& localised = this->Make("Loading");
    localised.SetUppercase(true);
    localised.SetLowercase(true);

    localised.OnValidate();
    // The first call has cleared both flags, so this one finds no conflict. ElementsAre with one
    // entry fails if the message is logged again.
    localised.OnValidate();

    EXPECT_FALSE(localised.Uppercase());
    EXPECT_FALSE(localised.Lowercase());
    EXPECT_THAT(this->Errors(), ElementsAre("Text can't be both upper and lower. Flags removed"));
}

TYPED_TEST(LocalisedTexts, OneCaseFlagPassesTheEditingToolsCheck) {
    auto& localised = this->Make("Loading");
    localised.SetLowercase(true);
    localised.OnValidate();
    EXPECT_TRUE(localised.Lowercase());
    EXPECT_THAT(this->Errors(), IsEmpty());
}

TYPED_TEST(LocalisedTexts, WithoutAnElementOnTheirObjectTheyReportIt) {
    Engine::SceneObject* object = Engine::SceneObject::Create("Bare");
    auto* localised = object->template AddComponent<typename TestFixture::Component>();
    // The object was never made inactive. Adding the component and refreshing it must together log
    // exactly one line, which starts with the component's full type name.
    localised->Refresh();
    EXPECT_THAT(
        this->Errors(),
        ElementsAre(Engine::FullTypeName<typename TestFixture::Component>() + " - Missing _text"));
}

// A screen file sets the case flags by their names.
class FlagSetter : public Engine::FieldVisitor {
  public:
    // Writes true to the one field with this name and leaves the others as they were.
    void Field(std::string_view name, Engine::FieldRef field) override {
        if (name == "_uppercase")
            Engine::WriteField(field, true);
    }
    void Property(std::string_view, const Engine::PropertyAccess&) override {}
};

TYPED_TEST(LocalisedTexts, TheUpperCaseFlagIsSetByItsFieldName) {
    Engine::SceneObject* object = Engine::SceneObject::Create("Label");
    object->SetActive(false);
    object->template AddComponent<typename TestFixture::Element>()->SetText("Loading");
    FlagSetter setter;
    // The flag is written before activation, so the first translation already uses it. Renaming
    // the field would break this look-up by name.
    object->template AddComponent<typename TestFixture::Component>()->VisitOwnFields(setter);
    object->SetActive(true);
    // Make was not used, so the fixture's element pointer is still null and the element is fetched
    // from the object.
    EXPECT_EQ(TypeParam::Read(*object->template GetComponent<typename TestFixture::Element>()),
              "CARICAMENTO");
}

}  // namespace
}  // namespace LocalisationTests
