/*
 * Maps a URL's extension to an engine audio type and loads clips through the engine's audio web
 * request, as coroutines. Bytes in memory end up on the same path as a file on the device: they
 * are written to a scratch file, and the file loader is then awaited on its path. The scratch file
 * lives in the outer routine's frame, so it outlasts the inner load that reads it. Both loaders
 * take the audio type from the caller and do not derive it from the name.
 */
#include "audio/AudioClipUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <string_view>
#include <utility>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FileDescriptor.h"
#include "platform/engine/Log.h"
#include "platform/net/DownloadHandlerAudioClip.h"
#include "platform/net/WebRequest.h"
#include "utilities/UriUtils.h"

namespace Corvane::Core {
namespace {

// ".mp3" and ".aac" are the platform's own decoder's on iOS.
Engine::AudioType CompressedType(Engine::AudioType elsewhere) {
    return Engine::Application::Platform() == Engine::RuntimePlatform::IPhonePlayer
               ? Engine::AudioType::AUDIOQUEUE
               : elsewhere;
}

// Eight random letters or digits, a dot and three more.
std::string RandomFileName() {
    // 36 characters; both bounds of the distribution are inclusive, so the last index it may give
    // is 35.
    static constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded at the thread's first call, so concurrent callers share no
    // state and need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kCharacters.size() - 1);
    // Starts as twelve dots; the loop overwrites all but index 8, which gives names of the shape
    // "k3v9x0ab.q7z".
    std::string name(12, '.');
    for (size_t i = 0; i < name.size(); ++i) {
        if (i != 8)
            name[i] = kCharacters[pick(generator)];
    }
    return name;
}

// A file of the given bytes under a fresh name in `folder`, readable by the owner only, and
// removed when the object goes. The name is taken exclusively, so an existing file (or a link
// planted under the name) is never written through.
class ScratchFile {
  public:
    // A destructor does not run for an object whose constructor throws, so each failure in here
    // goes through Fail, which removes the file itself.
    ScratchFile(const std::filesystem::path& folder, std::span<const uint8_t> bytes) {
        Engine::FileDescriptor file;
        // Only a name that is already taken is tried again: attempts 0 to 10 make eleven names at
        // most, and another error ends the loop at once.
        for (int attempt = 0; !file; ++attempt) {
            _path = folder / RandomFileName();
            file.Reset(::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!file && (errno != EEXIST || attempt == 10))
                Fail("create");
        }
        // Set only after the exclusive create succeeded, so neither Fail nor the destructor
        // unlinks a file this object did not make.
        _created = true;
        // write may take fewer bytes than asked: of 10000 bytes with 4096 taken, the next call
        // starts at 4096 and asks for 5904. Empty input skips the loop and leaves an empty file.
        for (size_t written = 0; written < bytes.size();) {
            const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure too, since it makes no progress and the loop would spin.
            if (n <= 0)
                Fail("write");
            written += static_cast<size_t>(n);
        }
        // Closed by hand because close can still report a failed write. Release gives the
        // descriptor up first, so the destructor of `file` does not close it a second time.
        if (::close(file.Release()) != 0)
            Fail("write");
    }
    ~ScratchFile() {
        if (_created)
            ::unlink(_path.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& Path() const { return _path; }

  private:
    [[noreturn]] void Fail(const char* what) {
        // Taken before unlink, which may change errno.
        const std::string reason = std::strerror(errno);
        if (_created)
            ::unlink(_path.c_str());
        _created = false;
        throw Engine::IOException("Cannot " + std::string(what) + " the file " + _path.string() +
                                  ": " + reason);
    }

    std::filesystem::path _path;
    bool _created = false;
};

}  // namespace

Engine::AudioType AudioClipUtils::GetAudioTypeFromUrl(const std::string& url) {
    const size_t segment = url.rfind('/');
    const size_t dot = url.rfind('.');
    // A dot before the last slash belongs to a folder: in "a.b/clip" the dot is at 1 and the slash
    // at 3, so there is no extension.
    if (dot == std::string::npos || (segment != std::string::npos && dot < segment))
        throw Engine::InvalidOperationException("The url " + url +
                                                " doesn't contains a file with an extension");
    const std::string extension = url.substr(dot);
    using Engine::AudioType;
    static const std::array<std::pair<std::string_view, AudioType>, 11> kFixed{{
        {".mp2", AudioType::MPEG},
        {".wav", AudioType::WAV},
        {".ogg", AudioType::OGGVORBIS},
        {".aiff", AudioType::AIFF},
        {".aif", AudioType::AIFF},
        {".mod", AudioType::MOD},
        {".it", AudioType::IT},
        {".s3m", AudioType::S3M},
        {".xm", AudioType::XM},
        {".xma", AudioType::XMA},
        {".vag", AudioType::VAG},
    }};
    if (extension == ".mp3")
        return CompressedType(AudioType::MPEG);
    if (extension == ".aac")
        return CompressedType(AudioType::ACC);
    for (const auto& [known, type] : kFixed) {
        if (extension == known)
            return type;
    }
    throw Engine::InvalidOperationException("The file extension " + extension +
                                            " hasn't a conversion to an AudioType");
}

Engine::Routine AudioClipUtils::LoadAudioClipFromFile(std::string filePath,
                                                      ClipCallback manageAudioClip,
                                                      ProgressCallback progressCallback,
                                                      Engine::AudioType audioType) {
    if (progressCallback)
        progressCallback(0);
    const std::string url = UriUtils::GetValidLocalFilePath(filePath);
    // Owned by the routine's frame: released however the routine ends, abandoned included.
    const std::unique_ptr<Engine::WebRequest> request = Engine::GetAudioClipRequest(url, audioType);
    const std::shared_ptr<Engine::AsyncOperation> sending = request->SendWebRequest();
    if (progressCallback) {
        // Polled once a frame instead of awaited, so that there is a progress value to report
        // between frames.
        while (!request->IsDone()) {
            progressCallback(request->Progress());
            co_await Engine::NextFrame();
        }
        progressCallback(1);
    } else {
        co_await sending;
    }
    std::shared_ptr<Engine::AudioClip> clip =
        Engine::DownloadHandlerAudioClip::GetContent(*request);
    // A request that succeeds without a clip is a failure as well. The progress callback has heard
    // 1 by now either way, so 1 means finished, not loaded.
    if (request->Result() != Engine::WebRequestResult::Success || !clip) {
        Engine::Log::Error("AudioClipUtils: Cannot load the audio clip " + url + ": " +
                           request->Error());
        co_return;
    }
    manageAudioClip(std::move(clip));
}

Engine::Routine AudioClipUtils::LoadAudioClipFromByteArray(std::vector<uint8_t> audioContent,
                                                           Engine::AudioType audioType,
                                                           ClipCallback manageAudioClip,
                                                           ProgressCallback progressCallback) {
    // Deleted when the routine's frame goes: at its end, when it is abandoned, or when an
    // exception passes through it.
    const ScratchFile file(Engine::Application::TemporaryCachePath(), audioContent);
    audioContent = {};  // the file holds them now
    // Made before it is awaited: GCC 12 destroys some temporaries of a co_await expression twice.
    Engine::Routine loading = LoadAudioClipFromFile(
        file.Path().string(), std::move(manageAudioClip), std::move(progressCallback), audioType);
    co_await std::move(loading);
}

}  // namespace Corvane::Core
