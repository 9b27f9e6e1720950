#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "CloudSession.h"

namespace Quillmere::Publish {

struct UploadSettings {
    // Files up to this size go in one PutObject; larger ones in parts.
    uint64_t multipartThreshold = uint64_t{16} << 20;
    // Grown for a file that would need more than the service's 10000 parts.
    uint64_t partSize = uint64_t{16} << 20;
    int partsInFlight = 4;
    // Where an unfinished upload's state is kept, for the next run to resume it.
    std::filesystem::path stateFolder;
};

// How an upload went, for the user and for tests.
struct UploadReport {
    bool multipart = false;
    int parts = 0;              // of the whole file (0 for a single PutObject)
    int partsAlreadyThere = 0;  // found in the cloud with the right bytes, not sent again
    int partsSent = 0;
    std::string eTag;
};

// Shows how far an upload is: a bar redrawn in place on a terminal, whole-percent lines
// otherwise (only what has arrived whole; a line per five points).
class UploadProgress {
  public:
    UploadProgress(std::ostream& out, bool terminal, std::string label, uint64_t total);
    void Update(uint64_t done, uint64_t inFlight);
    void Finish();

  private:
    std::ostream& _out;
    bool _terminal;
    std::string _label;
    uint64_t _total;
    int _lastPercent = -1;
    bool _drawnComplete = false;
    std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point _lastDrawn{};
};

// Puts the file under `key`: in one request, or in parts, several in flight. A multipart upload
// keeps its id in a state file (mode 0600, named after the bucket, key, file size and mtime), so
// that a run that was interrupted resumes it: the parts the cloud holds are checked against the
// file's bytes by their MD5 and only the missing or differing ones are sent. Every part's answer
// is checked the same way. A failure is a PublishError; the state stays for the next run.
UploadReport UploadFile(CloudCalls& pump, CloudSdk::S3Client& s3, const std::string& bucket,
                        const std::string& key, const std::filesystem::path& file,
                        const UploadSettings& settings, UploadProgress& progress);

// The state file an upload of the file to that key keeps.
std::filesystem::path UploadStateFile(const std::filesystem::path& stateFolder,
                                      const std::string& bucket, const std::string& key,
                                      const std::filesystem::path& file);

// The lower-case hex MD5 of bytes, as S3 gives it in a part's ETag (without the quotes).
std::string Md5Hex(const uint8_t* data, size_t size);

}  // namespace Quillmere::Publish
