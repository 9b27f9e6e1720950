#include <gtest/gtest.h>

#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "quality/KeyLoggers.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Engine::Input;
using Engine::KeyCode;

// The key loggers log what is typed and the keys' names; a password typed into its field while
// they run must show in neither.
TEST(KeyLoggersPasswordTest, APasswordTypedWhileTheKeyLoggersRunIsLoggedNeitherAsTextNorAsKeys) {
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    Engine::SceneObject::Create("Checker")->AddComponent<Corvane::Core::KeyPressedChecker>();
    auto* debug = Engine::SceneObject::Create("Debug");
    auto* label = debug->AddComponent<Engine::Text>();
    debug->AddComponent<DebugTests>()->text = label;
    auto* field = Engine::SceneObject::Create("Password")->AddComponent<Engine::InputField>();
    field->SetContentType(Engine::InputField::ContentType::Password);
    field->ActivateInputField();
    engine.Frame();

    const std::string password = "segreto";
    for (char c : password) {
        const auto key = static_cast<KeyCode>(c);  // letters' codes are their lower-case ASCII
        Input::InjectKey(key, true);
        Input::InjectText(std::string(1, c));
        engine.Frame();
        Input::InjectKey(key, false);
        engine.Frame();
    }
    EXPECT_EQ(field->GetText(), password);
    EXPECT_EQ(label->GetText(), "");
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.message.find("segreto"), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find("e.keyCode: S"), std::string::npos) << line.message;
        EXPECT_NE(line.message, "S") << "DebugTests named a key of the password";
    }

    // Once the edit ends the loggers hear the keyboard again.
    field->DeactivateInputField();
    Input::InjectKey(KeyCode::Q, true);
    Input::InjectText("q");
    engine.Frame();
    EXPECT_TRUE(log.Contains("inputString: q")) << log.All();
    EXPECT_EQ(label->GetText(), "Q");
}

}  // namespace
