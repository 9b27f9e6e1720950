/*
 * Plays a script of steps from within the frame loop and reports the first one that fails.
 * EndFrame takes up the current step where the last frame left it: Begin runs once to expand its
 * texts and prepare its input, then Poll posts that input or tests the step's condition, frame
 * after frame, until the step is done or has failed. Conclude turns the state left at the end into
 * 0 or 1. The log lines collected since construction are what the log steps search.
 */
#include "DriveRunner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <utility>

#include "SceneQueries.h"
#include "platform/engine/Application.h"
#include "platform/engine/LoadingOverlay.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Selectable.h"

namespace Quillmere::Drive {
namespace {

using Engine::SyntheticInput;

// The kinds that Poll serves from _batches. A new kind of input has to be added here as well as in
// Begin; otherwise Poll would go on to Unmet, which reports it as met, and its input would never
// be posted.
bool IsInput(StepKind kind) {
    return kind == StepKind::Tap || kind == StepKind::TypeInto || kind == StepKind::Type ||
           kind == StepKind::Key;
}

// As a script quotes a text.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Only quotes and backslashes are escaped: a"b comes out as "a\"b".
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Number(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 2.0 gives "2" and 0.25 gives
    // "0.25".
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// A target as a script writes it.
std::string Written(const Target& target) {
    switch (target.kind) {
        case Target::Kind::Path: {
            std::string written;
            for (const Target::Segment& segment : target.path) {
                // Segments are joined by slashes, with an index only where the script gave one, as
                // in "List/Item[2]".
                written += (written.empty() ? "" : "/") + segment.name;
                if (segment.index)
                    written += "[" + std::to_string(*segment.index) + "]";
            }
            return written;
        }
        case Target::Kind::ShownText:
            return Quoted(target.text.written);
        case Target::Kind::NamedInText:
            return target.name + " in " + Quoted(target.text.written);
    }
    return {};
}

// What the step is to bring about, as its failure says.
std::string Expected(const Step& step) {
    const std::string within = " within " + Number(step.timeoutSeconds) + " s";
    const std::string target = step.target ? Written(*step.target) : "";
    // The text as written, not as expanded: a ${NAME} appears in this message by its name and not
    // by its value.
    const std::string& text = step.text.written;
    switch (step.kind) {
        case StepKind::Tap:
        case StepKind::TypeInto:
            return target + " active and on the screen, and its input taken in";
        case StepKind::Type:
        case StepKind::Key:
            return "its input taken in";
        case StepKind::WaitScene:
            return "the scene " + text + " active" + within;
        case StepKind::WaitObject:
            return target + " active" + within;
        case StepKind::WaitGone:
            return target + " missing or inactive" + within;
        case StepKind::WaitText:
            return Quoted(text) + " shown" + within;
        case StepKind::WaitLog:
            return "a log line containing " + Quoted(text) + within;
        case StepKind::WaitProgressAbove:
            return "the loading overlay shown with its progress above " + Number(step.number) +
                   within;
        case StepKind::WaitLoadingHidden:
            return "the loading overlay hidden" + within;
        case StepKind::WaitInteractable:
            return target + " interactable" + within;
        case StepKind::WaitNotInteractable:
            return target + " not interactable" + within;
        case StepKind::WaitSeconds:
            return Number(step.number) + " s of frames";
        case StepKind::WaitFile:
            return "the file " + text + within;
        case StepKind::ExpectText:
            return Quoted(text) + " shown";
        case StepKind::ExpectNoText:
            return Quoted(text) + " not shown";
        case StepKind::ExpectLog:
            return "a log line containing " + Quoted(text);
        case StepKind::ExpectNoLog:
            return "no log line containing " + Quoted(text);
        case StepKind::ExpectInteractable:
            return target + " interactable";
        case StepKind::ExpectNotInteractable:
            return target + " not interactable";
        case StepKind::Screenshot:
            return "the next frame written to " + text;
        // These kinds finish in Begin, so this wording is seen only when the run ends before the
        // step had its turn and Conclude reports it.
        case StepKind::NetworkReachable:
        case StepKind::NetworkUnreachable:
        case StepKind::Say:
            return "done";
    }
    return {};
}

// The character a key types with its modifiers; none for a key that types nothing, or one
// held with control or alt, which are commands.
std::string TypedBy(const KeyChord& chord) {
    using Engine::KeyCode;
    bool shift = false;
    for (KeyCode modifier : chord.modifiers) {
        // Shift is the one modifier that still lets a key type; any other makes the chord a
        // command.
        if (modifier != KeyCode::LeftShift)
            return {};
        shift = true;
    }
    const int code = static_cast<int>(chord.key);
    // Relies on the letter keys having the codes of the lower-case ASCII letters: with shift, 97
    // ('a') becomes 65 ('A').
    if (chord.key >= KeyCode::A && chord.key <= KeyCode::Z)
        return std::string(1, static_cast<char>(shift ? code - 'a' + 'A' : code));
    // A digit with shift types nothing here; which sign it would make differs between keyboard
    // layouts.
    if (chord.key >= KeyCode::Alpha0 && chord.key <= KeyCode::Alpha9 && !shift)
        return std::string(1, static_cast<char>(code));
    if (chord.key == KeyCode::Space)
        return " ";
    return {};
}

std::string TextsShown() {
    constexpr size_t kMostTexts = 40;
    // A scene's text is drawn through the GUI too: each text once, in the order first shown.
    std::vector<std::string> texts;
    for (std::string& text : ShownTexts()) {
        if (std::ranges::find(texts, text) == texts.end())
            texts.push_back(std::move(text));
    }
    if (texts.empty())
        return "no text is shown";
    std::string seen = "the texts shown: ";
    // At most 40 distinct texts are quoted: with 43 shown, the message ends in "and 3 more".
    for (size_t i = 0; i < texts.size() && i < kMostTexts; ++i)
        seen += (i ? ", " : "") + Quoted(texts[i]);
    if (texts.size() > kMostTexts)
        seen += " and " + std::to_string(texts.size() - kMostTexts) + " more";
    return seen;
}

}  // namespace

DriveRunner::DriveRunner(Script script, std::string file, Engine::GraphicsDevice& device,
                         Environment environment, std::ostream& output, std::ostream& errors)
    : _script(std::move(script)),
      _file(std::move(file)),
      _device(device),
      _environment(std::move(environment)),
      _output(output),
      _errors(errors) {
    // Listening starts here and not at the first step, so a log step can also find lines written
    // while the first scene was loading.
    Engine::Log::MessageReceived() += Engine::Bind(this, &DriveRunner::OnLog);
}

DriveRunner::~DriveRunner() {
    // Names the same object and method as the constructor did, which is how the handler is found
    // again. Left in place, it would call a destroyed runner at the next log line.
    Engine::Log::MessageReceived() -= Engine::Bind(this, &DriveRunner::OnLog);
}

// Keeps lines of every type for the whole run. _logMark is an index into this list, so dropping
// old lines would shift what it points to, and ExpectLog and ExpectNoLog search from the first
// line.
void DriveRunner::OnLog(const std::string& message, const std::string&, Engine::LogType) {
    _log.push_back(message);
}

double DriveRunner::Now() const {
    return Engine::Runtime::Current().RealtimeSinceStartup();
}

void DriveRunner::EndFrame() {
    // Frames may still come after Quit was asked for; once the script has failed or ended they do
    // nothing.
    if (_failed || _current >= _script.steps.size())
        return;
    // Goes on to the next step in the same frame as long as none is pending, so an expect step
    // after a wait sees the very state that ended the wait.
    while (_current < _script.steps.size()) {
        Outcome outcome = Outcome::Pending;
        // _started tells a step's first frame from its later ones: Begin must run once only, as it
        // sets the start time and refills the batches.
        if (!_started) {
            _started = true;
            outcome = Begin();
        }
        // Follows Begin in the same frame, so a wait whose condition already holds costs no frame.
        if (outcome == Outcome::Pending)
            outcome = Poll();
        if (outcome == Outcome::Pending)
            return;
        if (outcome == Outcome::Failed) {
            Engine::Runtime::Current().Quit();
            return;
        }
        ++_current;
        _started = false;
    }
    Engine::Runtime::Current().Quit();
}

// To be called when the run is over. A failure already reported gives 1 without a second message,
// and a finished script gives 0. Otherwise the run ended in the middle of a step, which is
// reported with `why` as what was seen.
int DriveRunner::Conclude(const std::string& why) {
    if (_failed)
        return 1;
    if (_current >= _script.steps.size())
        return 0;
    Fail(Expected(Current()), why);
    return 1;
}

// Reports on the current step, so _current must still point at one. It answers Failed so that a
// caller can return it directly; Text and TapPoint answer nothing instead, which Begin turns into
// Failed.
DriveRunner::Outcome DriveRunner::Fail(const std::string& expected, const std::string& seen) {
    _failed = true;
    _errors << "quillmere: drive " << _file << ":" << Current().line << ": " << Current().written
            << ": " << expected << "; " << seen << std::endl;
    return Outcome::Failed;
}

// Nothing means that the failure has been reported already, so the caller must only pass it on.
// For an unset ${USER_NAME} the message expects "${USER_NAME} set in the environment" and says
// "USER_NAME is not set".
std::optional<std::string> DriveRunner::Text(const ScriptText& text) {
    std::string missing;
    std::optional<std::string> expanded = Expand(text, _environment, missing);
    if (!expanded)
        Fail("${" + missing + "} set in the environment", missing + " is not set");
    return expanded;
}

DriveRunner::Outcome DriveRunner::Begin() {
    const Step& step = Current();
    // Timeouts count from here, so time spent on earlier steps does not shorten this one's.
    _startedAt = Now();
    _batches.clear();
    _nextBatch = 0;
    // A path has no text to expand; the other two kinds of target find their object by a shown
    // text, which may name environment variables.
    if (step.target && step.target->kind != Target::Kind::Path) {
        std::optional<std::string> targetText = Text(step.target->text);
        if (!targetText)
            return Outcome::Failed;
        _targetText = std::move(*targetText);
    }
    std::optional<std::string> text = Text(step.text);
    if (!text)
        return Outcome::Failed;
    _expandedText = std::move(*text);
    const bool touch = Engine::Application::IsMobilePlatform();
    switch (step.kind) {
        case StepKind::Tap:
        case StepKind::TypeInto: {
            // The point is worked out once, without waiting: an object that is not there yet fails
            // the step at once, so a script waits for it first. Press and release both use this
            // point, even if the object moves in between.
            const std::optional<Engine::Vector2> point = TapPoint();
            if (!point)
                return Outcome::Failed;
            // Down in one frame and up in the next, as a finger or a button is.
            _batches.push_back({{SyntheticInput::Kind::PointerDown, *point, touch, {}, {}}});
            _batches.push_back({{SyntheticInput::Kind::PointerUp, *point, touch, {}, {}}});
            // The text comes a frame after the release, so that the tapped field can take the
            // focus before it arrives.
            if (step.kind == StepKind::TypeInto)
                _batches.push_back({{SyntheticInput::Kind::Text, {}, false, {}, _expandedText}});
            break;
        }
        case StepKind::Type:
            _batches.push_back({{SyntheticInput::Kind::Text, {}, false, {}, _expandedText}});
            break;
        case StepKind::Key: {
            // One frame presses, the next releases. Shift+A while a text is edited gives LeftShift
            // down, A down and the text "A" in the first batch, then A up and LeftShift up in the
            // second.
            Batch down, up;
            for (Engine::KeyCode modifier : step.key.modifiers)
                down.push_back({SyntheticInput::Kind::KeyDown, {}, false, modifier, {}});
            down.push_back({SyntheticInput::Kind::KeyDown, {}, false, step.key.key, {}});
            // A key that types a character types it where text is being edited, as the window
            // system sends it after the key.
            if (const std::string typed = TypedBy(step.key);
                !typed.empty() && Engine::Input::IsTextInputActive())
                down.push_back({SyntheticInput::Kind::Text, {}, false, {}, typed});
            up.push_back({SyntheticInput::Kind::KeyUp, {}, false, step.key.key, {}});
            // Modifiers are released in reverse order and after the key, so the key is never up or
            // down without them.
            for (auto modifier = step.key.modifiers.rbegin(); modifier != step.key.modifiers.rend();
                 ++modifier)
                up.push_back({SyntheticInput::Kind::KeyUp, {}, false, *modifier, {}});
            _batches = {std::move(down), std::move(up)};
            break;
        }
        case StepKind::NetworkReachable:
            // The override outlasts the step: later steps run under it until the other network
            // step replaces it.
            Engine::Reachability::SetOverride(
                Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
            return Outcome::Done;
        case StepKind::NetworkUnreachable:
            Engine::Reachability::SetOverride(Engine::NetworkReachability::NotReachable);
            return Outcome::Done;
        case StepKind::Say:
            _output << _expandedText << std::endl;
            return Outcome::Done;
        // The remaining kinds have nothing to prepare; Poll decides them, starting in this same
        // frame.
        default:
            break;
    }
    return Outcome::Pending;
}

DriveRunner::Outcome DriveRunner::Poll() {
    const Step& step = Current();
    if (IsInput(step.kind)) {
        // Tested before posting, so the step ends one frame after its last batch. A tap begun in
        // frame 10 posts the press in 10 and the release in 11, and is done in 12, when the next
        // step sees its effect.
        if (_nextBatch == _batches.size())
            return Outcome::Done;
        try {
            for (const SyntheticInput& input : _batches[_nextBatch])
                _device.PostInput(input);
        } catch (const std::exception& error) {
            return Fail(Expected(step), error.what());
        }
        ++_nextBatch;
        return Outcome::Pending;
    }
    if (step.kind == StepKind::Screenshot) {
        // The frame the step began in was drawn before it began: the next one is written.
        if (!_screenshotDue) {
            // Remembers across frames that the step has waited its one frame. It is cleared before
            // the capture, so that the next screenshot step waits again even if this one fails.
            _screenshotDue = true;
            return Outcome::Pending;
        }
        _screenshotDue = false;
        try {
            _device.CaptureScreenshot(_expandedText);
        } catch (const std::exception& error) {
            return Fail(Expected(step), error.what());
        }
        return Outcome::Done;
    }
    if (step.kind == StepKind::WaitSeconds)
        return Now() - _startedAt >= step.number ? Outcome::Done : Outcome::Pending;
    // The condition is looked at before the time, so one that holds in the first frame after the
    // timeout still passes.
    const std::optional<std::string> unmet = Unmet();
    if (!unmet)
        return Outcome::Done;
    // Depends on the order of StepKind: every kind from WaitScene to WaitFile may take until its
    // timeout, and those outside fail at the first look. A new wait kind must be declared between
    // these two, a new expect kind must not.
    const bool waits = step.kind >= StepKind::WaitScene && step.kind <= StepKind::WaitFile;
    if (waits && Now() - _startedAt <= step.timeoutSeconds)
        return Outcome::Pending;
    return Fail(Expected(step), *unmet);
}

// Gives the centre of the target's rectangle on the screen, or nothing once it has reported why
// there is none. Each way to miss has its own message: not found, inactive, without a rectangle,
// or centred off the screen.
std::optional<Engine::Vector2> DriveRunner::TapPoint() {
    const Target& target = *Current().target;
    const Found found = FindTarget(target, _targetText);
    if (!found.object) {
        Fail(Expected(Current()), Seen(target, _targetText));
        return std::nullopt;
    }
    const std::string path = PathOf(*found.object);
    if (!found.object->ActiveInHierarchy()) {
        Fail(Expected(Current()), path + " is inactive");
        return std::nullopt;
    }
    const std::optional<Engine::Rect> rect = ScreenRectOf(*found.object);
    if (!rect) {
        Fail(Expected(Current()), path +
                                      " shows nothing on the screen (no rectangle, or no "
                                      "renderer in the main camera's view)");
        return std::nullopt;
    }
    const Engine::Vector2 centre{rect->x + rect->width / 2, rect->y + rect->height / 2};
    const float width = static_cast<float>(Engine::Screen::Width());
    const float height = static_cast<float>(Engine::Screen::Height());
    // The far edges lie outside: on a screen 800 wide, 799.5 passes and 800 does not. Written as a
    // negated whole, the test also refuses a centre that is not a number.
    if (!(centre.x >= 0 && centre.x < width && centre.y >= 0 && centre.y < height)) {
        Fail(Expected(Current()), path + "'s centre (" + Number(centre.x) + ", " +
                                      Number(centre.y) + ") is off the " + Number(width) + " x " +
                                      Number(height) + " screen");
        return std::nullopt;
    }
    return centre;
}

// Words what is there instead of an active target. Callers come here only when the target is
// missing or inactive, which is why an object found by its path can be reported as inactive
// without a look at its state.
std::string DriveRunner::Seen(const Target& target, const std::string& text) const {
    switch (target.kind) {
        case Target::Kind::Path: {
            const Found found = FindTarget(target, text);
            if (found.object)
                return PathOf(*found.object) + " is inactive";
            // An empty nearest path means that not even the first name matched; otherwise the
            // message shows how far down the path objects exist.
            if (found.nearestPath->empty())
                return "no root object of a loaded scene is named " + target.path.front().name;
            return "the nearest that exists is " + *found.nearestPath;
        }
        case Target::Kind::ShownText:
            return "no active text shows it; " + TextsShown();
        case Target::Kind::NamedInText:
            // Tells a text that is not shown from one that is shown but has no active object of
            // that name around it.
            if (!IsShown(text))
                return "no active text shows " + Quoted(target.text.written) + "; " + TextsShown();
            return "no active " + target.name + " is inside the objects holding that text";
    }
    return {};
}

std::string DriveRunner::LastLogLines() const {
    constexpr size_t kLines = 5;
    if (_log.empty())
        return "the log is empty";
    std::string seen = "the log's last lines: ";
    // Starts at index 3 for 8 lines, so five are quoted. The comparison comes first because the
    // sizes are unsigned: 3 - 5 would wrap round to a huge index.
    for (size_t i = _log.size() > kLines ? _log.size() - kLines : 0; i < _log.size(); ++i)
        seen += Quoted(_log[i]) + (i + 1 < _log.size() ? ", " : "");
    return seen;
}

// Answers nothing when the step's condition holds, otherwise what was seen instead. Poll asks once
// a frame and decides whether there is time left; a wait that is still unmet leaves no trace here.
std::optional<std::string> DriveRunner::Unmet() {
    const Step& step = Current();
    const std::string& text = _expandedText;
    auto contains = [&](const std::string& line) { return line.find(text) != std::string::npos; };
    switch (step.kind) {
        case StepKind::WaitScene: {
            const std::string active = Engine::SceneManager::GetActiveScene().Name();
            if (active == text)
                return std::nullopt;
            return "the active scene is " + (active.empty() ? std::string("none") : active);
        }
        case StepKind::WaitObject: {
            const Found found = FindTarget(*step.target, _targetText);
            if (found.object && found.object->ActiveInHierarchy())
                return std::nullopt;
            return Seen(*step.target, _targetText);
        }
        case StepKind::WaitGone: {
            const Found found = FindTarget(*step.target, _targetText);
            // An object that never existed counts as gone, so the step passes at once if it comes
            // before the object appears.
            if (!found.object || !found.object->ActiveInHierarchy())
                return std::nullopt;
            return PathOf(*found.object) + " is active";
        }
        case StepKind::WaitText:
        case StepKind::ExpectText:
            return IsShown(text) ? std::nullopt : std::optional(TextsShown());
        case StepKind::ExpectNoText:
            return IsShown(text) ? std::optional<std::string>("it is shown") : std::nullopt;
        case StepKind::WaitLog: {
            // The search starts after the line that the previous log wait matched, so two waits
            // for the same text need two lines. Lines logged since that match but before this step
            // began count as well.
            const auto from = _log.begin() + static_cast<std::ptrdiff_t>(_logMark);
            const auto line = std::find_if(from, _log.end(), contains);
            if (line == _log.end())
                return LastLogLines();
            // A match at index 7 sets the mark to 8. It moves on success only, so an unmet wait
            // searches the same lines again next frame, with the new ones added.
            _logMark = static_cast<size_t>(line - _log.begin()) + 1;
            return std::nullopt;
        }
        case StepKind::ExpectLog:
            // Unlike WaitLog, this searches the whole log and neither reads nor moves the mark.
            return std::ranges::any_of(_log, contains) ? std::nullopt
                                                       : std::optional(LastLogLines());
        case StepKind::ExpectNoLog: {
            const auto line = std::ranges::find_if(_log, contains);
            return line == _log.end() ? std::nullopt
                                      : std::optional("the log has " + Quoted(*line));
        }
        case StepKind::WaitProgressAbove: {
            const std::optional<float> drawn = Engine::LoadingOverlay::Drawn();
            // The progress must be strictly above the number, and a hidden overlay does not count,
            // not even one that was hidden because loading is complete.
            if (drawn && *drawn > step.number)
                return std::nullopt;
            return drawn ? "the loading overlay shows a progress of " + Number(*drawn)
                         : std::string("the loading overlay is not shown");
        }
        case StepKind::WaitLoadingHidden: {
            const std::optional<float> drawn = Engine::LoadingOverlay::Drawn();
            if (!drawn)
                return std::nullopt;
            return "the loading overlay is shown, at a progress of " + Number(*drawn);
        }
        case StepKind::WaitInteractable:
        case StepKind::WaitNotInteractable:
        case StepKind::ExpectInteractable:
        case StepKind::ExpectNotInteractable: {
            const Found found = FindTarget(*step.target, _targetText);
            if (!found.object)
                return Seen(*step.target, _targetText);
            // Searches from the found object upwards, so a script may name a button by the label
            // inside it.
            const auto* control = found.object->GetComponentInParent<Engine::Selectable>();
            // Without a control the condition is unmet for the "not interactable" kinds too, so a
            // wrong target cannot pass as a disabled one.
            if (!control)
                return PathOf(*found.object) + " is no control, nor inside one";
            const bool wanted = step.kind == StepKind::WaitInteractable ||
                                step.kind == StepKind::ExpectInteractable;
            // A control whose found object is inactive counts as not interactable, whatever its
            // own state says.
            const bool interactable =
                found.object->ActiveInHierarchy() && control->IsInteractable();
            if (interactable == wanted)
                return std::nullopt;
            return PathOf(*control->Owner()) +
                   (interactable ? " is interactable" : " is not interactable");
        }
        case StepKind::WaitFile: {
            // With the error code, exists does not throw: a path that cannot be looked up counts
            // as a file that is not there yet.
            std::error_code error;
            if (std::filesystem::exists(text, error))
                return std::nullopt;
            return "there is no " + text;
        }
        // Not reached by a step with work left: Poll handles input, screenshots and WaitSeconds
        // before it asks, and the network and say steps end in Begin.
        default:
            return std::nullopt;
    }
}

}  // namespace Quillmere::Drive
