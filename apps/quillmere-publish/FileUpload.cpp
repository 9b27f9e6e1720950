/*
 * Sends one file to an S3 bucket: a small one in a single request, a larger one in numbered parts,
 * several of which can travel at once. Before sending parts it writes the upload's ID and part
 * size to a local state file, so that a later run for the same unchanged file can list what
 * arrived and send just the rest. The MD5 of the bytes read is compared with the ETag the service
 * gives for them, for new parts and for parts found there. The state file is removed after the
 * service has joined the parts, so an earlier failure leaves it for the next run.
 */
#include "FileUpload.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "platform/cloud/ServiceErrors.h"
#include "platform/storage/AtomicFile.h"

namespace Quillmere::Publish {
namespace {

constexpr int kMaxParts = 10000;
// Limits one wait, not the whole upload: UploadFile starts it afresh each time it waits for a part
// to finish, so a long transfer may take far longer.
constexpr std::chrono::minutes kCallLimit(10);

std::string Hex(const unsigned char* digest, unsigned size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

std::string Digest(const EVP_MD* type, const uint8_t* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!EVP_Digest(data, size, digest, &length, type, nullptr))
        throw PublishError("the digest of a part could not be computed");
    return Hex(digest, length);
}

// S3 sends an ETag inside double quotes, which have to go before it can be compared with a digest.
// The size test keeps a lone quote from counting as both the first and the last.
std::string Unquoted(const std::string& eTag) {
    if (eTag.size() >= 2 && eTag.front() == '"' && eTag.back() == '"')
        return eTag.substr(1, eTag.size() - 2);
    return eTag;
}

// Nanoseconds since 1970 in one number, so 2 s and 5 ns give 2000000005. The fraction matters: a
// file saved twice within a second at the same size could otherwise pass for unchanged.
int64_t ModificationTime(const std::filesystem::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        throw PublishError("cannot read " + file.string());
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// The bytes of the file from `offset`, `size` of them.
std::vector<uint8_t> ReadRange(std::ifstream& in, const std::filesystem::path& file,
                               uint64_t offset, uint64_t size) {
    std::vector<uint8_t> bytes(size);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that has become shorter gives fewer bytes than asked for, and a stream that never
    // opened fails here as well, so no caller gets a block padded with zeros.
    if (!in || static_cast<uint64_t>(in.gcount()) != size)
        throw PublishError("cannot read " + file.string() + " (did it change during the upload?)");
    return bytes;
}

// What a failed call means for the user.
PublishError UploadFailure(const std::string& key, const std::exception_ptr& error,
                           bool resumable) {
    // The exception is returned, not thrown, so that each caller throws it from its own handler.
    // `resumable` should be true just where a state file remains, as the user is then told to
    // repeat the command.
    const std::string code = ErrorCodeOf(error);
    if (code == "AccessDenied" || code == "Forbidden")
        return PublishError("no right to write " + key + " (" + CloudSdk::FailureMessage(error) +
                            "); the credentials need s3:PutObject on the account folders of the "
                            "bucket: use --profile for other keys, or ask the bucket's owner");
    return PublishError("the upload of " + key + " failed: " + CloudSdk::FailureMessage(error) +
                        (resumable ? "; run the same command again to resume it" : ""));
}

struct UploadState {
    std::string uploadId;
    uint64_t partSize = 0;
};

class StateFile {
  public:
    StateFile(std::filesystem::path path, std::string bucket, std::string key, uint64_t size,
              int64_t mtime)
        : _path(std::move(path)),
          _bucket(std::move(bucket)),
          _key(std::move(key)),
          _size(size),
          _mtime(mtime) {}

    // The state of an earlier run of the same upload, when there is one.
    std::optional<UploadState> Read() const {
        std::ifstream in(_path);
        if (!in)
            return std::nullopt;
        // With exceptions switched off, text that is not JSON gives a value that is not an object,
        // so an empty or cut-off file ends in nullopt.
        const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        if (!json.is_object() || json.value("bucket", "") != _bucket ||
            json.value("key", "") != _key || json.value("size", uint64_t{0}) != _size ||
            json.value("mtime", int64_t{0}) != _mtime || !json.contains("uploadId") ||
            !json["uploadId"].is_string() || !json.contains("partSize") ||
            !json["partSize"].is_number_unsigned())
            return std::nullopt;  // damaged, or another file's: a fresh upload
        return UploadState{json["uploadId"].get<std::string>(), json["partSize"].get<uint64_t>()};
    }

    void Write(const UploadState& state) const {
        std::filesystem::create_directories(_path.parent_path());
        std::filesystem::permissions(_path.parent_path(), std::filesystem::perms::owner_all);
        const std::string text = nlohmann::json{
            {"bucket", _bucket},
            {"key", _key},
            {"size", _size},
            {"mtime", _mtime},
            {"uploadId", state.uploadId},
            {"partSize",
             state.partSize}}.dump();
        Engine::AtomicFile::Write(
            _path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    const std::filesystem::path& Path() const { return _path; }

    // A failed removal does not block a later run: S3 answers NoSuchUpload for a finished upload,
    // and UploadFile then starts afresh.
    void Remove() const {
        std::error_code ignored;
        std::filesystem::remove(_path, ignored);
    }

  private:
    std::filesystem::path _path;
    std::string _bucket, _key;
    uint64_t _size;
    int64_t _mtime;
};

std::vector<CloudSdk::UploadedPart> ListAllParts(CloudCalls& pump, CloudSdk::S3Client& s3,
                                                 const std::string& bucket, const std::string& key,
                                                 const std::string& uploadId) {
    std::vector<CloudSdk::UploadedPart> parts;
    std::string marker;
    // An empty marker asks for the first page and also ends the loop, so a truncated page that
    // names no next marker stops it instead of fetching the first page for ever.
    do {
        auto page = pump.Await<CloudSdk::ListPartsResponse>(
            [&](auto callback) { s3.ListPartsAsync(bucket, key, uploadId, callback, marker); },
            kCallLimit);
        parts.insert(parts.end(), page.parts.begin(), page.parts.end());
        marker = page.isTruncated ? page.nextPartNumberMarker : std::string();
    } while (!marker.empty());
    return parts;
}

// An earlier version of the file left an upload to the same key unfinished: its parts would lie
// in the bucket, unseen and paid for, until someone aborted it. Nobody can resume it any more
// (the file it was for is gone), so it is aborted here and its state removed.
void AbortStaleUploads(CloudCalls& pump, CloudSdk::S3Client& s3,
                       const std::filesystem::path& folder, const std::string& bucket,
                       const std::string& key, const std::filesystem::path& current) {
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator(folder, unreadable)) {
        if (entry.path() == current || entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path());
        const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        if (!json.is_object() || json.value("bucket", "") != bucket ||
            json.value("key", "") != key || !json.contains("uploadId") ||
            !json["uploadId"].is_string())
            continue;
        try {
            pump.Await<CloudSdk::AbortMultipartUploadResponse>(
                [&](auto callback) {
                    s3.AbortMultipartUploadAsync(bucket, key, json["uploadId"].get<std::string>(),
                                                 callback);
                },
                kCallLimit);
        } catch (...) {
            // NoSuchUpload means that the upload is already gone, so the state file can go too.
            // After any other failure the file stays, because it holds the ID needed to abort the
            // upload.
            if (ErrorCodeOf(std::current_exception()) != "NoSuchUpload")
                continue;  // kept, to be tried again by the next upload
        }
        std::filesystem::remove(entry.path(), unreadable);
    }
}

UploadReport PutWhole(CloudCalls& pump, CloudSdk::S3Client& s3, const std::string& bucket,
                      const std::string& key, const std::filesystem::path& file, uint64_t size,
                      UploadProgress& progress) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes = ReadRange(in, file, 0, size);
    const std::string md5 = Md5Hex(bytes.data(), bytes.size());
    std::optional<CloudSdk::Outcome<CloudSdk::PutObjectResponse>> outcome;
    s3.PutObjectAsync(bucket, key, std::move(bytes), "application/octet-stream",
                      [&outcome](const auto& finished) { outcome = finished; });
    pump.RunUntil(
        [&] {
            // The condition doubles as the progress display, as RunUntil calls it at every turn.
            // Nothing counts as done until the answer is in, so the sent bytes are shown as in
            // flight.
            progress.Update(0, pump.UploadedBytesInFlight());
            return outcome.has_value();
        },
        kCallLimit);
    if (!outcome->IsSuccess())
        throw UploadFailure(key, outcome->error, false);
    if (Unquoted(outcome->result->eTag) != md5)
        throw PublishError("the cloud holds other bytes under " + key +
                           " than were sent (its MD5 differs); publish it again");
    progress.Update(size, 0);
    return {.multipart = false, .eTag = outcome->result->eTag};
}

}  // namespace

std::string Md5Hex(const uint8_t* data, size_t size) {
    return Digest(EVP_md5(), data, size);
}

std::filesystem::path UploadStateFile(const std::filesystem::path& stateFolder,
                                      const std::string& bucket, const std::string& key,
                                      const std::filesystem::path& file) {
    // The size and time are part of the name, so a changed file gets another state file and does
    // not resume into parts of its old contents; the old one is left for AbortStaleUploads to
    // find. The line breaks keep neighbouring fields apart: without them size 12 and time 3 would
    // read like size 1 and time 23.
    const std::string identity = bucket + "\n" + key + "\n" +
                                 std::to_string(std::filesystem::file_size(file)) + "\n" +
                                 std::to_string(ModificationTime(file));
    return stateFolder / (Digest(EVP_sha256(), reinterpret_cast<const uint8_t*>(identity.data()),
                                 identity.size()) +
                          ".json");
}

UploadProgress::UploadProgress(std::ostream& out, bool terminal, std::string label, uint64_t total)
    : _out(out),
      _terminal(terminal),
      _label(std::move(label)),
      _total(std::max<uint64_t>(total, 1)) {}

// On a terminal one bar is redrawn in place and counts the bytes in flight; elsewhere lines are
// printed for finished bytes only, which keeps a log short.
void UploadProgress::Update(uint64_t done, uint64_t inFlight) {
    const auto now = std::chrono::steady_clock::now();
    if (_terminal) {
        const uint64_t shown = std::min(done + inFlight, _total);
        // Callers update at every turn of the pump, so redraws are held to one per 100 ms.
        // Finished bytes that reach the total get past that, so the full bar is not skipped; after
        // it nothing more is drawn.
        if (_drawnComplete || (now - _lastDrawn < std::chrono::milliseconds(100) && done < _total))
            return;
        _lastDrawn = now;
        _drawnComplete = shown == _total;
        const double fraction = static_cast<double>(shown) / static_cast<double>(_total);
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        const double seconds = std::chrono::duration<double>(now - _started).count();
        const double mibPerSecond =
            seconds > 0 ? static_cast<double>(shown) / seconds / 1048576 : 0;
        char line[160];
        std::snprintf(line, sizeof line, "\r%s [%s%s] %3d%% %.1f MiB/s", _label.c_str(),
                      std::string(static_cast<size_t>(filled), '#').c_str(),
                      std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(),
                      static_cast<int>(fraction * 100), mibPerSecond);
        _out << line << std::flush;
        return;
    }
    const int percent = static_cast<int>(static_cast<double>(std::min(done, _total)) * 100 /
                                         static_cast<double>(_total));
    // Lines come at least 5 points apart: after 12% the next is at 17% or later. 100% is exempt,
    // so it still follows 97%, and it is printed once although PutWhole and Finish may both report
    // it.
    if (percent == 100 ? _lastPercent == 100 : percent < _lastPercent + 5)
        return;
    _lastPercent = percent;
    _out << _label << ": " << percent << "%" << std::endl;
}

void UploadProgress::Finish() {
    Update(_total, 0);
    if (_terminal)
        _out << "\n" << std::flush;
}

UploadReport UploadFile(CloudCalls& pump, CloudSdk::S3Client& s3, const std::string& bucket,
                        const std::string& key, const std::filesystem::path& file,
                        const UploadSettings& settings, UploadProgress& progress) {
    const uint64_t size = std::filesystem::file_size(file);
    // A file of exactly the threshold goes whole, and so does an empty one, so at least one part
    // is left for the code below.
    if (size <= settings.multipartThreshold) {
        UploadReport report = PutWhole(pump, s3, bucket, key, file, size, progress);
        progress.Finish();
        return report;
    }

    const StateFile stateFile(UploadStateFile(settings.stateFolder, bucket, key, file), bucket, key,
                              size, ModificationTime(file));
    AbortStaleUploads(pump, s3, settings.stateFolder, bucket, key, stateFile.Path());
    std::optional<UploadState> state = stateFile.Read();
    std::map<int, CloudSdk::UploadedPart> there;
    if (state) {
        try {
            for (auto& part : ListAllParts(pump, s3, bucket, key, state->uploadId))
                there[part.partNumber] = std::move(part);
        } catch (...) {
            if (ErrorCodeOf(std::current_exception()) != "NoSuchUpload")
                throw UploadFailure(key, std::current_exception(), true);
            // ListAllParts either returns the full list or throws, so `there` is still empty when
            // the state is dropped here.
            state.reset();  // completed, aborted or expired meanwhile: start again
        }
    }
    if (!state) {
        uint64_t partSize = settings.partSize;
        // The division rounds up. A file of 100 GiB in parts of 8 MiB would need 12800 of them,
        // more than S3 takes, so the size doubles once to 16 MiB, and 6400 parts do.
        while ((size + partSize - 1) / partSize > kMaxParts)
            partSize *= 2;
        try {
            const auto created = pump.Await<CloudSdk::CreateMultipartUploadResponse>(
                [&](auto callback) {
                    s3.CreateMultipartUploadAsync(bucket, key, "application/octet-stream",
                                                  callback);
                },
                kCallLimit);
            state = UploadState{created.uploadId, partSize};
        } catch (...) {
            throw UploadFailure(key, std::current_exception(), false);
        }
        // Written before the first part is sent, so that a run cut short while sending can be
        // resumed.
        stateFile.Write(*state);
    }

    // Taken from the state and not from the settings: they may have changed since the earlier run,
    // and the parts already there were cut at the old size.
    const uint64_t partSize = state->partSize;
    const int partCount = static_cast<int>((size + partSize - 1) / partSize);
    // Parts are numbered from 1 and the last may be shorter: 20 bytes in parts of 8 make 3 parts,
    // the third at offset 16 with 4 bytes.
    auto rangeOf = [&](int number) {
        const uint64_t offset = static_cast<uint64_t>(number - 1) * partSize;
        return std::pair{offset, std::min(partSize, size - offset)};
    };
    std::ifstream in(file, std::ios::binary);
    UploadReport report{.multipart = true, .parts = partCount, .eTag = {}};
    std::vector<CloudSdk::UploadedPart> done(static_cast<size_t>(partCount));
    std::deque<int> missing;
    uint64_t doneBytes = 0;
    for (int number = 1; number <= partCount; ++number) {
        const auto [offset, length] = rangeOf(number);
        auto found = there.find(number);
        // The size is compared first, so the file is read just for parts that could match. A part
        // with other bytes goes to `missing`, and sending it under the same number replaces it in
        // S3.
        if (found != there.end() && static_cast<uint64_t>(found->second.size) == length) {
            const std::vector<uint8_t> bytes = ReadRange(in, file, offset, length);
            if (Unquoted(found->second.eTag) == Md5Hex(bytes.data(), bytes.size())) {
                done[static_cast<size_t>(number - 1)] = found->second;
                doneBytes += length;
                ++report.partsAlreadyThere;
                continue;
            }
        }
        missing.push_back(number);
    }
    progress.Update(doneBytes, 0);

    // The parts in flight: each one's outcome once it has come, with the MD5 it must have.
    struct Sending {
        int number;
        std::string md5;
        std::optional<CloudSdk::Outcome<CloudSdk::UploadPartResponse>> outcome;
    };
    std::vector<std::shared_ptr<Sending>> sending;
    std::exception_ptr failure;
    while ((!missing.empty() || !sending.empty()) && !failure) {
        while (!missing.empty() && static_cast<int>(sending.size()) < settings.partsInFlight) {
            const int number = missing.front();
            missing.pop_front();
            const auto [offset, length] = rangeOf(number);
            std::vector<uint8_t> bytes = ReadRange(in, file, offset, length);
            auto part =
                std::make_shared<Sending>(Sending{number, Md5Hex(bytes.data(), length), {}});
            // The callback shares ownership of the record, so an outcome that arrives after a
            // failure has ended this function is still written to live memory.
            s3.UploadPartAsync(bucket, key, state->uploadId, number, std::move(bytes),
                               [part](const auto& finished) { part->outcome = finished; });
            sending.push_back(std::move(part));
        }
        pump.RunUntil(
            [&] {
                progress.Update(doneBytes, pump.UploadedBytesInFlight());
                return std::any_of(sending.begin(), sending.end(),
                                   [](const auto& part) { return part->outcome.has_value(); });
            },
            kCallLimit);
        std::erase_if(sending, [&](const std::shared_ptr<Sending>& part) {
            if (!part->outcome)
                return false;
            if (!part->outcome->IsSuccess()) {
                // An earlier failure is kept over this one, while an MD5 mismatch below replaces
                // it. Parts that arrived in the same sweep are still counted, as the sweep goes on
                // to the end.
                failure = failure ? failure : part->outcome->error;
                return true;
            }
            const std::string& eTag = part->outcome->result->eTag;
            if (Unquoted(eTag) != part->md5) {
                failure =
                    std::make_exception_ptr(PublishError("part " + std::to_string(part->number) +
                                                         " reached the cloud with other bytes "
                                                         "than were sent (its MD5 differs)"));
                return true;
            }
            // Stored by number, because parts may finish in any order and S3 wants them listed in
            // ascending order on completion.
            done[static_cast<size_t>(part->number - 1)] = {
                part->number, eTag, static_cast<int64_t>(rangeOf(part->number).second)};
            doneBytes += rangeOf(part->number).second;
            ++report.partsSent;
            return true;
        });
        progress.Update(doneBytes, pump.UploadedBytesInFlight());
    }
    if (failure) {
        // The parts still in flight end with the pump; the ones that arrived stay for a resume.
        try {
            // Rethrown to tell the types apart: a PublishError already speaks to the user,
            // anything else is put into words first.
            std::rethrow_exception(failure);
        } catch (const PublishError&) {
            throw;
        } catch (...) {
            throw UploadFailure(key, failure, true);
        }
    }
    try {
        const auto completed = pump.Await<CloudSdk::CompleteMultipartUploadResponse>(
            [&](auto callback) {
                s3.CompleteMultipartUploadAsync(bucket, key, state->uploadId, done, callback);
            },
            kCallLimit);
        report.eTag = completed.eTag;
    } catch (...) {
        // The state file is still there, so a repeated run can find the parts in place and go
        // straight to the completion.
        throw UploadFailure(key, std::current_exception(), true);
    }
    stateFile.Remove();
    progress.Finish();
    return report;
}

}  // namespace Quillmere::Publish
