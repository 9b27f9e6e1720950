#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/KeyCode.h"

namespace Quillmere::Drive {

// A text of a script as written: `${NAME}` in it stands for the environment variable NAME,
// looked up only when the step runs, so that a secret never sits in the script or in a message.
struct ScriptText {
    std::string written;
};

// What a step acts on or looks for.
struct Target {
    enum class Kind {
        Path,         // names from a root object, a segment may end in [N]
        ShownText,    // the first active object whose text shows exactly `text`
        NamedInText,  // `name` inside the nearest ancestor of the text's object that holds one
    };
    struct Segment {
        std::string name;
        std::optional<size_t> index;  // the N-th active child of that name
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    Kind kind = Kind::Path;
    std::vector<Segment> path;  // Path
    std::string name;           // NamedInText
    ScriptText text;            // ShownText, NamedInText
};

// A key pressed with the modifiers held around it ("ctrl+a": left control, then a).
struct KeyChord {
    std::vector<Engine::KeyCode> modifiers;
    Engine::KeyCode key = Engine::KeyCode::None;
};

enum class StepKind {
    Tap,
    TypeInto,  // tap the target, then type
    Type,      // into whatever has the keyboard
    Key,
    WaitScene,
    WaitObject,
    WaitGone,
    WaitText,
    WaitLog,
    WaitProgressAbove,
    WaitLoadingHidden,
    WaitInteractable,
    WaitNotInteractable,
    WaitSeconds,
    WaitFile,
    ExpectText,
    ExpectNoText,
    ExpectLog,
    ExpectNoLog,
    ExpectInteractable,
    ExpectNotInteractable,
    Screenshot,
    NetworkReachable,
    NetworkUnreachable,
    Say,
};

struct Step {
    StepKind kind = StepKind::Say;
    int line = 0;         // 1-based, in the script's file
    std::string written;  // the line as written, without its surrounding blanks
    std::optional<Target> target;
    // The text typed or looked for, the scene's name, the file's path, or what is said.
    ScriptText text;
    KeyChord key;
    double number = 0;  // seconds to wait, or the progress to exceed
    double timeoutSeconds = 30;
};

struct Script {
    std::vector<Step> steps;
};

// Why a script was refused: the line and the reason.
struct ScriptError {
    int line = 0;
    std::string reason;
};

// Reads a script: one step a line, blank lines and lines starting with '#' skipped.
std::variant<Script, ScriptError> ParseScript(std::string_view source);

// The environment, as the running steps look names up in it.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment ProcessEnvironment();

// The text with each `${NAME}` replaced by its value; nothing, with the name in `missing`, when a
// variable is not set.
std::optional<std::string> Expand(const ScriptText& text, const Environment& environment,
                                  std::string& missing);

}  // namespace Quillmere::Drive
