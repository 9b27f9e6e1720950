/*
 * Checks that clearing an object empties its own input field and tells the field's listeners once,
 * that a field on a child keeps its text, and that a null object throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/InputField.h"
#include "support/DrivenEngine.h"
#include "utilities/SceneObjectExstensions.h"

namespace {

struct Changes {
    std::vector<std::string> seen;
    void Changed(std::string text) { seen.push_back(std::move(text)); }
};

TEST(ClearInputFieldTest, EmptiesTheObjectsOwnFieldAndLeavesOtherObjectsAlone) {
    // Comes first, so that an engine exists before any object is created.
    TestSupport::DrivenEngine engine;
    Engine::SceneObject* email = Engine::SceneObject::Create("Email");
    auto* field = email->AddComponent<Engine::InputField>();
    field->SetText("mario.rossi@esempio.it");
    Changes changes;
    // Attached after the first text is set, so that the recorder sees just the clearing: exactly
    // one entry, the empty text.
    field->OnValueChanged() += Engine::Bind(&changes, &Changes::Changed);
    SceneObjectExstensions::ClearInputField(email);
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(changes.seen, std::vector<std::string>{""});

    // Only the object's own field: one on a child stays as it is.
    Engine::SceneObject* form = Engine::SceneObject::Create("Form");
    auto* inner = Engine::SceneObject::Create("Password", form)->AddComponent<Engine::InputField>();
    inner->SetText("segreto");
    SceneObjectExstensions::ClearInputField(form);
    EXPECT_EQ(inner->GetText(), "segreto");

    EXPECT_THROW(SceneObjectExstensions::ClearInputField(nullptr), Engine::ArgumentNullException);
}

}  // namespace
