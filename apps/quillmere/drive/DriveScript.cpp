/*
 * Turns the text of a script into a list of typed steps and later fills in a step's variables.
 * ParseScript cuts the source into lines and hands each to ReadStep, which splits it into words
 * and, for waits and expects, passes them on to their own readers. Those readers consume words
 * from the front or back of the list, so what is left over decides whether the line is accepted. A
 * malformed line throws a Refusal, which ParseScript turns into the error it returns. Variables
 * are only checked for their form here; Expand looks up their values, so a value cannot change how
 * a line was split.
 */
#include "DriveScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Quillmere::Drive {
namespace {

using Engine::KeyCode;

// A word of a line: quoted ones keep their blanks and may be empty.
struct Word {
    std::string text;
    bool quoted = false;
};

// The reason a line was refused; caught per line and turned into a ScriptError.
struct Refusal {
    std::string reason;
};

// The cast matters: std::isalnum is undefined for a negative char, which a byte of non-ASCII text
// can be.
bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Refuses a `${...}` that names no variable, so that a typo stops the script before it runs.
void CheckVariables(std::string_view text) {
    // A '$' without '{' after it is ordinary text. In "${HOME}/x" the '}' is found at 6, the name
    // is HOME and the search resumes at 7.
    for (size_t at = text.find("${"); at != std::string_view::npos; at = text.find("${", at)) {
        const size_t end = text.find('}', at + 2);
        if (end == std::string_view::npos)
            throw Refusal{"'${' without its closing '}'"};
        const std::string_view name = text.substr(at + 2, end - at - 2);
        // A digit may follow but not lead, so "${A1}" passes and "${1A}" is refused. In "${A${B}"
        // the name runs to the first '}' and comes out as "A${B", which is refused too.
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) ||
            !std::ranges::all_of(name, IsNameCharacter))
            throw Refusal{"'${" + std::string(name) + "}' is no variable's name"};
        at = end + 1;
    }
}

// Blanks separate words and quotes keep them together, so `tap "Log in"` gives tap and a quoted
// Log in. The quoted flag is kept because later readers use it to tell shown text from paths and
// keywords.
std::vector<Word> SplitWords(std::string_view line) {
    std::vector<Word> words;
    size_t at = 0;
    while (at < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[at]))) {
            ++at;
            continue;
        }
        Word word;
        if (line[at] == '"') {
            word.quoted = true;
            for (++at;; ++at) {
                if (at >= line.size())
                    throw Refusal{"a quoted text without its closing '\"'"};
                if (line[at] == '"')
                    break;
                if (line[at] == '\\') {
                    // Other escapes are refused instead of being passed through. Outside quotes a
                    // backslash is an ordinary character.
                    if (at + 1 >= line.size() || (line[at + 1] != '"' && line[at + 1] != '\\'))
                        throw Refusal{"'\\' in a quoted text stands only before '\"' or '\\'"};
                    // Steps onto the escaped character, so the append below takes it literally and
                    // a \" does not end the text.
                    ++at;
                }
                word.text += line[at];
            }
            // The loop stops on the closing quote; this moves past it. A blank or the end of the
            // line must follow, so `"a"b` is refused and not read as two words.
            ++at;
            if (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
                throw Refusal{"a quoted text runs into what follows it"};
        } else {
            while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
                word.text += line[at++];
            if (word.text.find('"') != std::string::npos)
                throw Refusal{"'\"' inside a word: quote the whole text"};
        }
        // Checked after the escapes are resolved, on the same text that is stored in the step.
        CheckVariables(word.text);
        words.push_back(std::move(word));
    }
    return words;
}

// Reads a number from 0 that fills the whole unquoted word: 0.5 passes, while 5s, -1 and "5" in
// quotes are refused. `what` only names the step in the message.
double Number(const Word& word, const char* what) {
    double value = 0;
    const char* end = word.text.data() + word.text.size();
    auto [stop, status] = std::from_chars(word.text.data(), end, value);
    // from_chars stops quietly at the first character it cannot use, hence the check that it
    // reached the end. It also accepts inf and nan, which isfinite turns away.
    if (word.quoted || status != std::errc() || stop != end || !std::isfinite(value) || value < 0)
        throw Refusal{std::string(what) + " needs a number from 0, not '" + word.text + "'"};
    return value;
}

// Splits one path segment into its name and optional index: Row[2] gives Row and 2, while plain
// Row leaves the index unset, which is distinct from Row[0].
Target::Segment Segment(std::string_view written) {
    Target::Segment segment;
    const size_t open = written.find('[');
    segment.name = std::string(written.substr(0, open));
    if (open != std::string_view::npos) {
        const std::string_view index = written.substr(open + 1);
        size_t value = 0;
        auto [stop, status] = std::from_chars(index.data(), index.data() + index.size(), value);
        // The ']' must come straight after the digits and be the last character, so Row[], Row[x]
        // and Row[2]b are refused.
        if (status != std::errc() || stop == index.data() || *stop != ']' ||
            stop + 1 != index.data() + index.size())
            throw Refusal{"'" + std::string(written) + "': an index is written [N], N from 0"};
        segment.index = value;
    }
    if (segment.name.empty())
        throw Refusal{"an empty name in the path"};
    return segment;
}

// Menu/Row[2]/Label gives three segments. A leading, trailing or doubled slash makes an empty
// segment, which Segment refuses, so a returned list has at least one entry and no empty names.
std::vector<Target::Segment> PathSegments(std::string_view path) {
    std::vector<Target::Segment> segments;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        // On the last segment `slash` is npos and the length is far too large; substr clamps it to
        // the end of the path.
        segments.push_back(Segment(path.substr(start, slash - start)));
        if (slash == std::string_view::npos)
            return segments;
        start = slash + 1;
    }
}

// A target of the whole list of words: PATH, "text" or NAME in "text".
Target ReadTarget(const std::vector<Word>& words) {
    Target target;
    // Quoting alone separates the two one-word forms: `tap Menu` follows a path and `tap "Menu"`
    // looks for shown text. A name with blanks therefore cannot be given as a path here.
    if (words.size() == 1 && words[0].quoted) {
        target.kind = Target::Kind::ShownText;
        target.text.written = words[0].text;
    } else if (words.size() == 1) {
        target.kind = Target::Kind::Path;
        target.pathWritten.written = words[0].text;
        target.path = PathSegments(words[0].text);
    } else if (words.size() == 3 && !words[0].quoted && !words[1].quoted && words[1].text == "in" &&
               words[2].quoted) {
        target.kind = Target::Kind::NamedInText;
        target.name = words[0].text;
        target.text.written = words[2].text;
        if (target.name.find_first_of("/[") != std::string::npos)
            throw Refusal{"the name before 'in' is one object's name, not a path"};
    } else if (words.empty()) {
        throw Refusal{"a target is missing"};
    } else {
        throw Refusal{"a target is a path of names, a \"shown text\" or NAME in \"shown text\""};
    }
    return target;
}

// Names are matched in lower case only. Nothing is returned for an unknown name, including the
// empty one that "ctrl+" leaves behind.
std::optional<KeyCode> NamedKey(std::string_view name) {
    static const std::pair<std::string_view, KeyCode> kNames[] = {
        {"escape", KeyCode::Escape},    {"return", KeyCode::Return},
        {"enter", KeyCode::Return},     {"backspace", KeyCode::Backspace},
        {"tab", KeyCode::Tab},          {"space", KeyCode::Space},
        {"delete", KeyCode::Delete},    {"up", KeyCode::UpArrow},
        {"down", KeyCode::DownArrow},   {"left", KeyCode::LeftArrow},
        {"right", KeyCode::RightArrow}, {"home", KeyCode::Home},
        {"end", KeyCode::End},          {"ctrl", KeyCode::LeftControl},
        {"shift", KeyCode::LeftShift},  {"alt", KeyCode::LeftAlt},
    };
    for (const auto& [known, key] : kNames) {
        if (known == name)
            return key;
    }
    // The cast relies on KeyCode giving letters, and digits below, the values of their characters.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return static_cast<KeyCode>(name[0]);
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(name[0]);
    // f1 to f12
    int function = 0;
    // The length check leaves a lone f to the letters above. For f5 the digits read as 5 and the
    // key is F1 + 5 - 1, which needs F1 to F12 to be consecutive in KeyCode; f0, f13 and f5x are
    // no keys.
    if (name.size() >= 2 && name[0] == 'f') {
        const auto [end, status] =
            std::from_chars(name.data() + 1, name.data() + name.size(), function);
        if (status == std::errc() && end == name.data() + name.size() && function >= 1 &&
            function <= 12)
            return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + function - 1);
    }
    return std::nullopt;
}

// Takes names off the front up to each '+'. For ctrl+shift+a the modifiers become left control and
// left shift, in the order written, and the key is a.
KeyChord ReadChord(const Word& word) {
    if (word.quoted)
        throw Refusal{"a key is named without quotes, such as escape or ctrl+a"};
    KeyChord chord;
    std::string_view rest = word.text;
    for (;;) {
        const size_t plus = rest.find('+');
        const std::string_view name = rest.substr(0, plus);
        const std::optional<KeyCode> key = NamedKey(name);
        if (!key)
            throw Refusal{"no key is named '" + std::string(name) +
                          "' (escape, return, backspace, tab, space, delete, up, down, left, "
                          "right, home, end, a letter, a digit, ctrl+, shift+, alt+)"};
        // The last name is the key itself and may be a modifier: `key ctrl` presses left control
        // with nothing held around it.
        if (plus == std::string_view::npos) {
            chord.key = *key;
            return chord;
        }
        if (*key != KeyCode::LeftControl && *key != KeyCode::LeftShift && *key != KeyCode::LeftAlt)
            throw Refusal{"'" + std::string(name) + "+' is no modifier (ctrl, shift, alt)"};
        chord.modifiers.push_back(*key);
        rest = rest.substr(plus + 1);
    }
}

// Matches a keyword. A quoted word does not match, so text that happens to read "timeout" or "in"
// is not taken for syntax.
bool Is(const Word& word, std::string_view text) {
    return !word.quoted && word.text == text;
}

// The one quoted text that is all a step takes.
ScriptText QuotedOnly(const std::vector<Word>& words, const char* step) {
    if (words.size() != 1 || !words[0].quoted)
        throw Refusal{std::string(step) + " takes one \"quoted text\""};
    return {words[0].text};
}

// The one word of a name or a path, quoted or not.
ScriptText OneWord(const std::vector<Word>& words, const char* step) {
    // An empty word can only come from "" and is refused, whereas QuotedOnly lets an empty text
    // through.
    if (words.size() != 1 || words[0].text.empty())
        throw Refusal{std::string(step) + " takes one " +
                      (std::string_view(step).starts_with("wait scene") ? "name" : "path")};
    return {words[0].text};
}

// A wait's trailing `timeout SECONDS`, taken off its words.
double TakeTimeout(std::vector<Word>& words) {
    // Must run before the rest is read, since the readers count their words. In `wait object Menu
    // timeout 5` it returns 5 and leaves object and Menu. The last two words are taken even where
    // a name was meant: `wait scene timeout 5` is left without its scene.
    if (words.size() >= 2 && Is(words[words.size() - 2], "timeout")) {
        const double seconds = Number(words.back(), "timeout");
        words.resize(words.size() - 2);
        return seconds;
    }
    return 30;
}

// Works on its own copy of the words after `wait`: first the timeout comes off the back, then the
// kind of wait off the front, and what remains must fit that kind exactly.
void ReadWait(std::vector<Word> words, Step& step) {
    step.timeoutSeconds = TakeTimeout(words);
    if (words.empty())
        throw Refusal{
            "wait needs what to wait for: scene, object, gone, text, log, progress, "
            "loading, interactable, not, seconds or file"};
    // A copy, because the erase below shifts the remaining words down and a reference would then
    // show the next one.
    const Word what = words.front();
    words.erase(words.begin());
    if (Is(what, "scene")) {
        step.kind = StepKind::WaitScene;
        step.text = OneWord(words, "wait scene");
    } else if (Is(what, "object") || Is(what, "gone")) {
        step.kind = Is(what, "object") ? StepKind::WaitObject : StepKind::WaitGone;
        step.target = ReadTarget(words);
    } else if (Is(what, "text") || Is(what, "log")) {
        step.kind = Is(what, "text") ? StepKind::WaitText : StepKind::WaitLog;
        step.text = QuotedOnly(words, Is(what, "text") ? "wait text" : "wait log");
    } else if (Is(what, "progress")) {
        if (words.size() != 2 || !Is(words[0], "above"))
            throw Refusal{"wait progress takes 'above' and a number"};
        step.kind = StepKind::WaitProgressAbove;
        step.number = Number(words[1], "wait progress above");
    } else if (Is(what, "loading")) {
        if (words.size() != 1 || !Is(words[0], "hidden"))
            throw Refusal{"wait loading takes 'hidden'"};
        step.kind = StepKind::WaitLoadingHidden;
    } else if (Is(what, "interactable")) {
        step.kind = StepKind::WaitInteractable;
        step.target = ReadTarget(words);
    } else if (Is(what, "not")) {
        if (words.empty() || !Is(words[0], "interactable"))
            throw Refusal{"wait not takes 'interactable' and a target"};
        // Drops `interactable` so that ReadTarget sees only the target's words.
        words.erase(words.begin());
        step.kind = StepKind::WaitNotInteractable;
        step.target = ReadTarget(words);
    } else if (Is(what, "seconds")) {
        if (words.size() != 1)
            throw Refusal{"wait seconds takes a number"};
        step.kind = StepKind::WaitSeconds;
        step.number = Number(words[0], "wait seconds");
    } else if (Is(what, "file")) {
        step.kind = StepKind::WaitFile;
        step.text = OneWord(words, "wait file");
    } else {
        throw Refusal{"no wait for '" + what.text + "'"};
    }
}

// Takes at most one leading `no` or `not`. No timeout is read here, so a trailing `timeout 5`
// counts as extra words and is refused.
void ReadExpect(std::vector<Word> words, Step& step) {
    bool no = false, negated = false;
    if (!words.empty() && Is(words[0], "no")) {
        no = true;
        words.erase(words.begin());
    } else if (!words.empty() && Is(words[0], "not")) {
        negated = true;
        words.erase(words.begin());
    }
    if (words.empty())
        throw Refusal{"expect needs what to expect: text, log or interactable"};
    const Word what = words.front();
    words.erase(words.begin());
    // `no` goes with text and log, `not` with interactable. A mismatch such as `expect not text
    // "x"` matches neither branch and ends in the refusal, which repeats the prefix.
    if ((Is(what, "text") || Is(what, "log")) && !negated) {
        const bool text = Is(what, "text");
        step.kind = text ? (no ? StepKind::ExpectNoText : StepKind::ExpectText)
                         : (no ? StepKind::ExpectNoLog : StepKind::ExpectLog);
        step.text = QuotedOnly(words, text ? "expect text" : "expect log");
    } else if (Is(what, "interactable") && !no) {
        step.kind = negated ? StepKind::ExpectNotInteractable : StepKind::ExpectInteractable;
        step.target = ReadTarget(words);
    } else {
        throw Refusal{"no expect for '" +
                      std::string(no        ? "no "
                                  : negated ? "not "
                                            : "") +
                      what.text + "'"};
    }
}

// Reads one trimmed, non-empty line. The step owns copies of its texts, so it does not depend on
// the source staying alive.
Step ReadStep(std::string_view line) {
    Step step;
    step.written = std::string(line);
    // What is said is the rest of the line as written, quotes and all.
    if (line == "say" || line.starts_with("say ") || line.starts_with("say\t")) {
        // Handled before SplitWords, which would refuse a lone quote in free text. The prefix test
        // needs a blank after the verb, so `saying` is not taken for `say`.
        step.kind = StepKind::Say;
        // The search starts just past the three letters of the verb. A bare `say` finds nothing
        // and says an empty text.
        const size_t after = line.find_first_not_of(" \t", 3);
        step.text.written = after == std::string_view::npos ? "" : std::string(line.substr(after));
        // SplitWords was bypassed, so the variables need their own check; Expand depends on it.
        CheckVariables(step.text.written);
        return step;
    }
    std::vector<Word> words = SplitWords(line);
    const Word verb = words.front();
    if (verb.quoted)
        throw Refusal{"a step starts with its name, such as tap or wait"};
    words.erase(words.begin());
    if (verb.text == "tap") {
        step.kind = StepKind::Tap;
        step.target = ReadTarget(words);
    } else if (verb.text == "type") {
        if (words.empty() || !words.back().quoted)
            throw Refusal{"type ends with the \"quoted text\" to type"};
        // The typed text must come off before the target is read, or ReadTarget would count it.
        // `type "Name" "Ann"` types Ann into the object showing Name, and `type "Ann"` has no
        // target left and becomes Type.
        step.text.written = words.back().text;
        words.pop_back();
        step.kind = words.empty() ? StepKind::Type : StepKind::TypeInto;
        if (!words.empty())
            step.target = ReadTarget(words);
    } else if (verb.text == "key") {
        if (words.size() != 1)
            throw Refusal{"key takes one key, such as escape or ctrl+a"};
        step.kind = StepKind::Key;
        step.key = ReadChord(words[0]);
    } else if (verb.text == "wait") {
        ReadWait(std::move(words), step);
    } else if (verb.text == "expect") {
        ReadExpect(std::move(words), step);
    } else if (verb.text == "screenshot") {
        step.kind = StepKind::Screenshot;
        step.text = OneWord(words, "screenshot");
    } else if (verb.text == "network") {
        if (words.size() != 1 || !(Is(words[0], "reachable") || Is(words[0], "unreachable")))
            throw Refusal{"network takes reachable or unreachable"};
        step.kind =
            Is(words[0], "reachable") ? StepKind::NetworkReachable : StepKind::NetworkUnreachable;
    } else {
        throw Refusal{"no step is named '" + verb.text + "'"};
    }
    return step;
}

// Dropping '\r' lets scripts with Windows line endings parse like others. A line of blanks gives
// an empty view.
std::string_view Trimmed(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

// Stops at the first refused line and returns only its error; steps read before it are dropped. An
// empty source, or one of only comments, gives a script without steps.
std::variant<Script, ScriptError> ParseScript(std::string_view source) {
    Script script;
    int number = 0;
    // `start` may equal the size: find then returns npos and one last empty line is read. After
    // that `start` is size + 1 and the loop ends.
    for (size_t start = 0; start <= source.size();) {
        const size_t end = std::min(source.find('\n', start), source.size());
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the file.
        ++number;
        const std::string_view line = Trimmed(source.substr(start, end - start));
        start = end + 1;
        // Only a '#' at the start makes a comment; after a step it is part of that step's words.
        if (line.empty() || line.front() == '#')
            continue;
        try {
            script.steps.push_back(ReadStep(line));
            script.steps.back().line = number;
        } catch (const Refusal& refusal) {
            return ScriptError{number, refusal.reason};
        }
    }
    return script;
}

Environment ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // Read anew on each lookup and copied at once. A variable that is set but empty gives an
        // empty string, not nothing, so it does not count as missing.
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
}

// Applies a script's path rules to a path from elsewhere. Refusal is local to this source file, so
// it is caught here and handed back as text; `why` is left as it was on success.
std::optional<std::vector<Target::Segment>> ReadPath(std::string_view path, std::string& why) {
    try {
        return PathSegments(path);
    } catch (const Refusal& refusal) {
        why = refusal.reason;
        return std::nullopt;
    }
}

// Makes one pass over the written text and copies values in unscanned, so a value that itself
// contains "${X}" stays literal. With WHO set to Ann, "Hi ${WHO}!" has its "${" at 3 and its '}'
// at 8; "Hi " and Ann are appended, then the "!" from 9.
std::optional<std::string> Expand(const ScriptText& text, const Environment& environment,
                                  std::string& missing) {
    std::string expanded;
    size_t at = 0;
    // The script was read, so each "${" has its name and its '}'.
    for (size_t open = text.written.find("${"); open != std::string::npos;
         open = text.written.find("${", at)) {
        const size_t close = text.written.find('}', open);
        const std::string name = text.written.substr(open + 2, close - open - 2);
        const std::optional<std::string> value = environment(name);
        if (!value) {
            // Reports the first unset variable only, by name, and drops what was expanded so far.
            missing = name;
            return std::nullopt;
        }
        expanded.append(text.written, at, open - at).append(*value);
        // Moves past the '}' so the next search goes forward. This needs text that passed
        // CheckVariables: without a '}', `close` is npos and `at` would wrap to 0.
        at = close + 1;
    }
    // Adds what follows the last variable, or the whole text when it has none.
    return expanded.append(text.written, at);
}

}  // namespace Quillmere::Drive
