/*
 * Checks the drive script language from text to parsed steps: what a line becomes, how targets and
 * keys are read, which lines are skipped or refused, and how ${NAME} placeholders are filled in.
 * No step is carried out here; the parser tests look only at the variant ParseScript returns, a
 * Script or a ScriptError. Tests of accepted lines go through OnlyStep, which unwraps that variant
 * for a one-line script, while the tests of line numbers and refusals call ParseScript themselves.
 * Expansion is tested apart from parsing, because parsed text keeps its placeholders as written.
 */
#include "DriveScript.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace {

using Engine::KeyCode;
using Quillmere::Drive::ParseScript;
using Quillmere::Drive::Script;
using Quillmere::Drive::ScriptError;
using Quillmere::Drive::Step;
using Quillmere::Drive::StepKind;
using Quillmere::Drive::Target;

// Parses a one-line script and returns its step. A refusal is recorded with ADD_FAILURE, which
// does not stop the test, and a default Step comes back, so a caller looping over a table still
// gets to its other rows.
Step OnlyStep(const std::string& line) {
    auto parsed = ParseScript(line);
    if (const auto* error = std::get_if<ScriptError>(&parsed)) {
        ADD_FAILURE() << line << ": refused: " << error->reason;
        return {};
    }
    const Script& script = std::get<Script>(parsed);
    EXPECT_EQ(script.steps.size(), 1u) << line;
    // EXPECT_EQ above lets the function go on after a wrong count, and front() on an empty vector
    // is undefined, hence the check. The step is returned by value because the parsed script ends
    // with this function.
    return script.steps.empty() ? Step{} : script.steps.front();
}

// Writes a path target back as one string per segment, so that a single comparison covers names,
// indexes and their order. A segment named Entry with index 12 becomes "Entry[12]". The test is
// for an index being present, not for its value, so index 0 would still be written as "[0]".
std::vector<std::string> Segments(const Target& target) {
    std::vector<std::string> written;
    for (const Target::Segment& segment : target.path)
        written.push_back(segment.name +
                          (segment.index ? "[" + std::to_string(*segment.index) + "]" : ""));
    return written;
}

TEST(DriveScriptTest, ReadsEachStepWithItsTargetTextAndTimeout) {
    struct Case {
        std::string line;
        StepKind kind;
        std::string text;  // the step's text as written
        // Rows that give no timeout expect the parser's default of 30 seconds, so a change of that
        // default has to be made here too.
        double timeout = 30;
    };
    const Case cases[] = {
        {"tap PhoneLayout/Home", StepKind::Tap, ""},
        {"type PhoneLayout/Home/EmailField \"${EMAIL}\"", StepKind::TypeInto, "${EMAIL}"},
        {"type \"say \\\"hi\\\" \\\\o/\"", StepKind::Type, "say \"hi\" \\o/"},
        {"type \"\"", StepKind::Type, ""},
        {"wait scene SceneLoader", StepKind::WaitScene, "SceneLoader"},
        {"wait scene SceneLoader timeout 2.5", StepKind::WaitScene, "SceneLoader", 2.5},
        {"wait object Canvas/List/Entry[2]", StepKind::WaitObject, ""},
        {"wait gone \"LOADING...\" timeout 0", StepKind::WaitGone, "", 0},
        {"wait text \"Sign in\"", StepKind::WaitText, "Sign in"},
        {"wait text \"timeout 5\"", StepKind::WaitText, "timeout 5"},
        {"wait log \"Downloaded\" timeout 120", StepKind::WaitLog, "Downloaded", 120},
        {"wait progress above 0.5", StepKind::WaitProgressAbove, ""},
        {"wait loading hidden timeout 90", StepKind::WaitLoadingHidden, "", 90},
        {"wait interactable Canvas/Go", StepKind::WaitInteractable, ""},
        {"wait not interactable Canvas/Go", StepKind::WaitNotInteractable, ""},
        {"wait seconds 2", StepKind::WaitSeconds, ""},
        {"wait file /tmp/answer", StepKind::WaitFile, "/tmp/answer"},
        {"expect text \"duck\"", StepKind::ExpectText, "duck"},
        {"expect no text \"duck\"", StepKind::ExpectNoText, "duck"},
        {"expect log \"Signed in\"", StepKind::ExpectLog, "Signed in"},
        {"expect no log \"Exception\"", StepKind::ExpectNoLog, "Exception"},
        {"expect interactable \"Sign in\"", StepKind::ExpectInteractable, ""},
        {"expect not interactable \"Sign in\"", StepKind::ExpectNotInteractable, ""},
        {"screenshot ${OUT}/list.png", StepKind::Screenshot, "${OUT}/list.png"},
        {"network reachable", StepKind::NetworkReachable, ""},
        {"network unreachable", StepKind::NetworkUnreachable, ""},
        {"say signed in as \"${EMAIL}\" ", StepKind::Say, "signed in as \"${EMAIL}\""},
        {"  key escape\t", StepKind::Key, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Step step = OnlyStep(c.line);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.text.written, c.text);
        EXPECT_EQ(step.timeoutSeconds, c.timeout);
    }
    // These operands land in number, not in text or timeoutSeconds, which is why their table rows
    // expect an empty text and 30 seconds. Both values have exact binary forms, so comparing them
    // with EXPECT_EQ is sound.
    EXPECT_EQ(OnlyStep("wait progress above 0.5").number, 0.5);
    EXPECT_EQ(OnlyStep("wait seconds 2").number, 2);
    // The line as written, for the failure's message.
    EXPECT_EQ(OnlyStep("  key escape\t").written, "key escape");
}

TEST(DriveScriptTest, ReadsTheThreeKindsOfTarget) {
    const Step path = OnlyStep("tap Canvas/List/Entry[12]/NoVRButton");
    // The target is optional and is dereferenced below, so the test has to end here if there is
    // none.
    ASSERT_TRUE(path.target);
    EXPECT_EQ(path.target->kind, Target::Kind::Path);
    EXPECT_EQ(Segments(*path.target),
              (std::vector<std::string>{"Canvas", "List", "Entry[12]", "NoVRButton"}));

    const Step shown = OnlyStep("tap \"Try the demo\"");
    ASSERT_TRUE(shown.target);
    EXPECT_EQ(shown.target->kind, Target::Kind::ShownText);
    EXPECT_EQ(shown.target->text.written, "Try the demo");

    // A bare name, the word in and a quoted text form one target: the name goes to name and the
    // quoted part to the target's own text.
    const Step named = OnlyStep("tap NoVRButton in \"duck\"");
    ASSERT_TRUE(named.target);
    EXPECT_EQ(named.target->kind, Target::Kind::NamedInText);
    EXPECT_EQ(named.target->name, "NoVRButton");
    EXPECT_EQ(named.target->text.written, "duck");

    // The field's target and the text typed are told apart by the text's place at the end.
    const Step typed = OnlyStep("type EmailField in \"E-mail\" \"me@example.com\"");
    ASSERT_TRUE(typed.target);
    EXPECT_EQ(typed.kind, StepKind::TypeInto);
    EXPECT_EQ(typed.target->name, "EmailField");
    EXPECT_EQ(typed.target->text.written, "E-mail");
    EXPECT_EQ(typed.text.written, "me@example.com");
}

TEST(DriveScriptTest, ReadsKeysWithTheirModifiers) {
    struct Case {
        std::string name;
        // Compared as a vector, so order counts: ctrl+shift+tab must give control before shift, as
        // written. The part after the last plus is the key and is not among the modifiers.
        std::vector<KeyCode> modifiers;
        KeyCode key;
    };
    const Case cases[] = {
        {"escape", {}, KeyCode::Escape},
        {"return", {}, KeyCode::Return},
        {"backspace", {}, KeyCode::Backspace},
        {"tab", {}, KeyCode::Tab},
        {"q", {}, KeyCode::Q},
        {"7", {}, KeyCode::Alpha7},
        {"f1", {}, KeyCode::F1},
        {"f3", {}, KeyCode::F3},
        {"f12", {}, KeyCode::F12},
        {"ctrl+a", {KeyCode::LeftControl}, KeyCode::A},
        {"ctrl+shift+tab", {KeyCode::LeftControl, KeyCode::LeftShift}, KeyCode::Tab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Step step = OnlyStep("key " + c.name);
        EXPECT_EQ(step.key.modifiers, c.modifiers);
        EXPECT_EQ(step.key.key, c.key);
    }
}

TEST(DriveScriptTest, SkipsBlankLinesAndCommentsAndNumbersLinesAsTheFileDoes) {
    auto parsed =
        ParseScript("# sign in\n\n   \nwait scene Start\r\n  # indented comment\nkey escape");
    ASSERT_TRUE(std::holds_alternative<Script>(parsed));
    const Script& script = std::get<Script>(parsed);
    // Both steps are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(script.steps.size(), 2u);
    EXPECT_EQ(script.steps[0].line, 4);
    EXPECT_EQ(script.steps[0].text.written, "Start");
    EXPECT_EQ(script.steps[1].line, 6);
}

TEST(DriveScriptTest, RefusesABadLineNamingItAndTheReason) {
    struct Case {
        std::string script;
        int line;
        // Looked for inside the reported reason, so a row passes when the parser's message has
        // more around it.
        std::string reason;
    };
    // The first row shows that one bad line refuses the whole script, even after a good line. Some
    // rows pin which complaint wins: timeout with nothing after it is just an extra word, so wait
    // text complains about its operand, while "timeout soon" is blamed on the number. Function
    // keys are bounded on both sides by f0 and f13. The word no goes with text and log, not with
    // interactable, so the swapped forms are refused. Placeholders are checked while parsing, in
    // the unquoted text of say as well.
    const Case cases[] = {
        {"wait scene Start\ntapp Canvas/Go", 2, "no step is named 'tapp'"},
        {"tap", 1, "a target is missing"},
        {"tap Canvas/Go extra", 1,
         "a target is a path of names, a \"shown text\" or NAME in \"shown text\""},
        {"tap \"Sign in", 1, "a quoted text without its closing '\"'"},
        {"tap \"a\\nb\"", 1, "'\\' in a quoted text stands only before '\"' or '\\'"},
        {"tap \"a\"b", 1, "a quoted text runs into what follows it"},
        {"tap Can\"vas", 1, "'\"' inside a word: quote the whole text"},
        {"tap Canvas//Go", 1, "an empty name in the path"},
        {"tap Canvas/Entry[x]", 1, "'Entry[x]': an index is written [N], N from 0"},
        {"tap Canvas/Entry[-1]", 1, "'Entry[-1]': an index is written [N], N from 0"},
        {"tap Canvas/Entry[2]x", 1, "'Entry[2]x': an index is written [N], N from 0"},
        {"tap A/B in \"duck\"", 1, "the name before 'in' is one object's name, not a path"},
        {"type Canvas/Field", 1, "type ends with the \"quoted text\" to type"},
        {"type \"${EMAIL\"", 1, "'${' without its closing '}'"},
        {"type \"${}\"", 1, "'${}' is no variable's name"},
        {"say hello ${1ST}", 1, "'${1ST}' is no variable's name"},
        {"key", 1, "key takes one key, such as escape or ctrl+a"},
        {"key esc", 1, "no key is named 'esc'"},
        {"key f13", 1, "no key is named 'f13'"},
        {"key f0", 1, "no key is named 'f0'"},
        {"key f3x", 1, "no key is named 'f3x'"},
        {"key a+b", 1, "'a+' is no modifier (ctrl, shift, alt)"},
        {"key ctrl+", 1, "no key is named ''"},
        {"key \"escape\"", 1, "a key is named without quotes, such as escape or ctrl+a"},
        {"wait", 1, "wait needs what to wait for"},
        {"wait for scene Start", 1, "no wait for 'for'"},
        {"wait scene", 1, "wait scene takes one name"},
        {"wait text Sign", 1, "wait text takes one \"quoted text\""},
        {"wait text \"a\" timeout", 1, "wait text takes one \"quoted text\""},
        {"wait text \"a\" timeout soon", 1, "timeout needs a number from 0, not 'soon'"},
        {"wait text \"a\" timeout -1", 1, "timeout needs a number from 0, not '-1'"},
        {"wait progress 0.5", 1, "wait progress takes 'above' and a number"},
        {"wait progress above half", 1, "wait progress above needs a number from 0, not 'half'"},
        {"wait loading", 1, "wait loading takes 'hidden'"},
        {"wait seconds", 1, "wait seconds takes a number"},
        {"wait seconds inf", 1, "wait seconds needs a number from 0, not 'inf'"},
        {"wait not Canvas/Go", 1, "wait not takes 'interactable' and a target"},
        {"expect", 1, "expect needs what to expect"},
        {"expect no interactable Canvas/Go", 1, "no expect for 'no interactable'"},
        {"expect not text \"a\"", 1, "no expect for 'not text'"},
        {"screenshot", 1, "screenshot takes one path"},
        {"network down", 1, "network takes reachable or unreachable"},
        {"\"tap\" Canvas", 1, "a step starts with its name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto parsed = ParseScript(c.script);
        const auto* error = std::get_if<ScriptError>(&parsed);
        // The pointer is null when the script was accepted, and it is read below. This ends the
        // whole test at the first such row, so later rows are not tried.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->line, c.line);
        EXPECT_NE(error->reason.find(c.reason), std::string::npos) << error->reason;
    }
}

TEST(DriveScriptTest, ExpandsVariablesOnlyWhenAsked) {
    // EMPTY is set to an empty value, which has to stay distinct from a name that is not set at
    // all, such as PASSWORD in the last row.
    const std::map<std::string, std::string> set{
        {"EMAIL", "me@example.com"}, {"EMPTY", ""}, {"LOOP", "${EMAIL}"}};
    // Captures the map by reference, so the map has to outlive this function. An unset name gives
    // nullopt; a name set to nothing gives an empty string.
    const Quillmere::Drive::Environment environment =
        [&](const std::string& name) -> std::optional<std::string> {
        auto found = set.find(name);
        return found == set.end() ? std::nullopt : std::optional(found->second);
    };
    struct Case {
        std::string written;
        // No value means that the expansion failed as a whole: one unset name yields no partly
        // filled text, and missing then holds that name.
        std::optional<std::string> expanded;
        std::string missing;
    };
    const Case cases[] = {
        {"plain", "plain", ""},
        {"${EMAIL}", "me@example.com", ""},
        {"<${EMAIL}|${EMPTY}|${EMAIL}>", "<me@example.com||me@example.com>", ""},
        // A value is used as it is, never read for more variables.
        {"${LOOP}", "${EMAIL}", ""},
        {"a ${PASSWORD} b", std::nullopt, "PASSWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Declared anew for each row, so a name left by one row cannot reach the next one's check.
        std::string missing;
        EXPECT_EQ(Quillmere::Drive::Expand({c.written}, environment, missing), c.expanded);
        EXPECT_EQ(missing, c.missing);
    }
}

}  // namespace
