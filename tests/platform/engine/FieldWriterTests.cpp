// Writing named values into what a component declares, as scene bundles, screen files and
// copies of components do.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Fields.h"

namespace {

using namespace Engine;

// What a component with two fields and three properties would declare to the writer.
struct Declared {
    int count = 1;
    std::string title = "before";
    float scale = 1;
    std::vector<std::string> setterCalls;

    // The visiting order matters to the tests: "title" comes after "strict", so a written title
    // shows that the visit went on past the setter that threw, and the setter calls are noted as
    // "scale", then "strict".
    void VisitOwnFields(FieldVisitor& visitor) {
        visitor.Field("count", &count);
        visitor.Property("scale", {[this] { return FieldValue(scale); },
                                   [this](const FieldValue& value) {
                                       // Noted before the value is read, so a call with a value of
                                       // the wrong type would still show up in the list.
                                       setterCalls.push_back("scale");
                                       scale = std::get<float>(value);
                                   }});
        // An empty setter makes the property read-only. The first test names a value for it, 9,
        // and expects the visit to pass over it without an exception.
        visitor.Property("fixed", {[] { return FieldValue(7); }, {}});
        visitor.Property("strict", {[] { return FieldValue(0); },
                                    [this](const FieldValue&) {
                                        setterCalls.push_back("strict");
                                        throw std::invalid_argument("strict refuses it");
                                    }});
        visitor.Field("title", &title);
    }
};

TEST(FieldWriter, WritesTheNamedValuesAndLeavesTheRestAsTheyAre) {
    Declared declared;
    const NamedFieldValues values{{"title", std::string("after")}, {"fixed", 9}};
    FieldWriter writer(values);
    declared.VisitOwnFields(writer);
    EXPECT_EQ(declared.title, "after");
    EXPECT_EQ(declared.count, 1);
    EXPECT_EQ(declared.scale, 1);
    EXPECT_TRUE(declared.setterCalls.empty()) << "a setter was called without a value";
}

TEST(FieldWriter, APropertyThatRefusesItsValueGoesToTheCallerAndTheRestIsStillWritten) {
    const NamedFieldValues values{{"strict", 1}, {"scale", 2.0f}, {"title", std::string("after")}};
    std::vector<std::string> failed;
    Declared reported;
    // With a callback, the writer hands over the property's name and the exception and then
    // carries on with the next field.
    FieldWriter reporting(values, [&](std::string_view name, const std::exception& error) {
        failed.push_back(std::string(name) + ": " + error.what());
    });
    reported.VisitOwnFields(reporting);
    EXPECT_EQ(failed, std::vector<std::string>{"strict: strict refuses it"});

    Declared skipped;
    FieldWriter skipping(values);
    skipped.VisitOwnFields(skipping);
    // Both writers must leave the same values behind: the callback decides who hears of the
    // refusal, not what gets written.
    for (const Declared* declared : {&reported, &skipped}) {
        EXPECT_EQ(declared->setterCalls, (std::vector<std::string>{"scale", "strict"}));
        EXPECT_EQ(declared->scale, 2.0f);
        EXPECT_EQ(declared->title, "after");
    }
}

TEST(FieldWriter, AFieldGivenAValueOfAnotherTypeIsAFormatException) {
    Declared declared;
    const NamedFieldValues values{{"count", std::string("three")}};
    // The writer also takes a lookup function in place of the values themselves.
    FieldWriter writer([&](std::string_view name) { return FindValue(values, name); });
    // A mismatched type on a plain field leaves the visit as an exception, unlike a setter's
    // refusal, and the field keeps its old value.
    EXPECT_THROW(declared.VisitOwnFields(writer), FormatException);
    EXPECT_EQ(declared.count, 1);
}

}  // namespace
