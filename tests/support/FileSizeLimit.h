#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace TestSupport {

// Lowers the largest file this process may write to `bytes` for its lifetime, so that a write
// past it really fails part way (EFBIG), as it would on a full disk. SIGXFSZ is ignored
// meanwhile; it would otherwise end the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(size_t bytes) {
        _previousHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_previous);
        rlimit lowered = _previous;
        lowered.rlim_cur = static_cast<rlim_t>(bytes);
        _applied = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &_previous);
        signal(SIGXFSZ, _previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Applied() const { return _applied; }

  private:
    rlimit _previous{};
    sighandler_t _previousHandler = SIG_DFL;
    bool _applied = false;
};

}  // namespace TestSupport
