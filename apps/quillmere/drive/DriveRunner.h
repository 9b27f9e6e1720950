#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "DriveScript.h"
#include "platform/engine/Log.h"
#include "platform/engine/ServiceRegistry.h"
#include "platform/render/GraphicsDevice.h"

namespace Quillmere::Drive {

// Runs a script's steps in the running app, one at a time across frames and each finished
// before the next starts, at the end of each frame (once the frame's GUI has been asked for and
// drawn), so the main thread never waits for a step. Clicks, keys and typing go in through the
// graphics device's own event path, as a person's would. After the last step the run quits; a
// step that fails writes why to `errors` and quits the run at once.
class DriveRunner final : public Engine::Subsystem {
  public:
    DriveRunner(Script script, std::string file, Engine::GraphicsDevice& device,
                Environment environment, std::ostream& output, std::ostream& errors);
    ~DriveRunner() override;
    DriveRunner(const DriveRunner&) = delete;
    DriveRunner& operator=(const DriveRunner&) = delete;

    void EndFrame() override;

    // The run's exit status once it has ended: 0 when every step ran, 1 when one failed. A run
    // that ended before its last step (its frames ran out, or the app quit) fails the step it
    // was on, saying `why`.
    int Conclude(const std::string& why);

  private:
    enum class Outcome { Pending, Done, Failed };
    using Batch = std::vector<Engine::SyntheticInput>;

    const Step& Current() const { return _script.steps[_current]; }
    // Starts the current step; an input step gets its batches of input, one a frame.
    Outcome Begin();
    Outcome Poll();
    // What the step waits for, checked now: empty when it holds, else what is seen instead.
    std::optional<std::string> Unmet();
    Outcome Fail(const std::string& expected, const std::string& seen);
    // The step's text with its variables in place; fails the step when one is not set.
    std::optional<std::string> Text(const ScriptText& text);
    // The centre of the target on the screen; fails the step when it is missing, inactive or
    // off the screen.
    std::optional<Engine::Vector2> TapPoint();
    std::string Seen(const Target& target, const std::string& text) const;
    void OnLog(const std::string& message, const std::string& stackTrace, Engine::LogType type);
    std::string LastLogLines() const;
    double Now() const;

    Script _script;
    std::string _file;
    Engine::GraphicsDevice& _device;
    Environment _environment;
    std::ostream& _output;
    std::ostream& _errors;

    size_t _current = 0;
    bool _started = false;
    bool _failed = false;
    double _startedAt = 0;
    // The input of an input step still to be posted, a batch a frame; the step is done in the
    // frame after its last batch went in.
    std::vector<Batch> _batches;
    size_t _nextBatch = 0;
    std::string _expandedText;  // the current step's text with its variables in place
    std::string _targetText;    // and its target's
    bool _screenshotDue = false;

    std::vector<std::string> _log;
    size_t _logMark = 0;  // where the next `wait log` starts looking
};

}  // namespace Quillmere::Drive
