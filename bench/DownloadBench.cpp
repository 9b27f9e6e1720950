// Large downloads through the download manager, end to end (GetObject, encryption into the
// cache, the rename, the callback on the main thread), beside curl on a presigned URL of the same
// object and the aws command line when it is installed. Everything runs against a private local
// cloud on 127.0.0.1, which is stopped when the bench ends, however it ends.
//
// Printed per size: MB/s of each, our ratio to curl, the peak growth of the resident memory during
// our download as a multiple of the object's size, and the longest frame of the real-clock frame
// loop while it ran. Each figure is the best of a few runs.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "cloud/AwsDownloadManager.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/S3Client.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/net/Reachability.h"
#include "security/CryptographyUtils.h"
#include "support/LocalCloud.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Corvane::Core::Security::CryptographyUtils;
constexpr int kRuns = 3;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double MegabytesPerSecond(size_t bytes, double seconds) {
    return static_cast<double>(bytes) / 1e6 / seconds;
}

// A field of /proc/self/status, in kB.
long StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

// Starts the peak resident size afresh from the current one.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct OurRun {
    double seconds = 0;
    double peakGrowth = 0;  // bytes over the object's size
    double longestFrameMs = 0;
};

class Bench {
  public:
    Bench() {
        Engine::Application::SetDevelopmentBuild(false);
        Engine::Application::SetPersistentDataPath(_data.Path());
        Engine::Reachability::SetLoopbackEndpoint(
            Engine::LoopbackEndpoint::FromUrl(_cloud.Endpoint()));
        CloudSdk::AwsConfig::endpointOverride = _cloud.Endpoint();
        _manager = AwsDownloadManager::Instance();
        const auto& settings = _cloud.Settings();
        _manager->ConfigureSettings(settings.identityPoolId, settings.region, settings.bucketName,
                                    true, false);
        _manager->SetEncryptionKeys(CryptographyUtils::AESGenerateKeys());
        CloudSdk::ClientConfig config;
        config.region = settings.region;
        config.endpointOverride = _cloud.Endpoint();
        _client = std::make_shared<CloudSdk::S3Client>(
            std::make_shared<CloudSdk::CognitoAWSCredentials>(settings.identityPoolId, config),
            config);
    }

    void Measure(size_t size, const std::string& name) {
        const std::string key = "bench/" + name;
        std::string digest;
        {
            std::vector<uint8_t> bytes(size);
            std::mt19937_64 random(size);
            for (size_t i = 0; i + 8 <= size; i += 8) {
                const uint64_t value = random();
                std::copy_n(reinterpret_cast<const uint8_t*>(&value), 8, bytes.data() + i);
            }
            digest = CryptographyUtils::HashSHA256(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            _cloud.PutObject(
                key, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        Download(key, name);  // warm-up: credentials, connections, the page cache

        OurRun best;
        for (int run = 0; run < kRuns; ++run) {
            OurRun result = Download(key, name);
            if (run == 0 || result.seconds < best.seconds)
                best.seconds = result.seconds;
            best.peakGrowth = std::max(best.peakGrowth, result.peakGrowth);
            best.longestFrameMs = std::max(best.longestFrameMs, result.longestFrameMs);
        }
        const std::vector<uint8_t> cached = _manager->FileSystemCacheManager()->LoadData(name);
        const bool intact =
            CryptographyUtils::HashSHA256(std::string_view(
                reinterpret_cast<const char*>(cached.data()), cached.size())) == digest;

        const std::string url = Presign(key);
        const double curl = BestOf(kRuns, [&] {
            return BenchSupport::RunQuietly({"curl", "-s", "-f", "-o", "/dev/null", url}).status;
        });
        std::optional<double> aws;
        if (BenchSupport::OnPath("aws")) {
            const auto& settings = _cloud.Settings();
            // One run: at its speed, more would only make the bench long.
            aws = BestOf(1, [&] {
                // The local cloud takes any key; these name the bench, they are no secret.
                return BenchSupport::RunQuietly(
                           {"aws", "s3", "cp", "--quiet", "--endpoint-url", _cloud.Endpoint(),
                            "--region", settings.region, "s3://" + settings.bucketName + "/" + key,
                            "-"},
                           {"AWS_ACCESS_KEY_ID=quillmere-bench",
                            "AWS_SECRET_ACCESS_KEY=quillmere-bench",
                            "AWS_EC2_METADATA_DISABLED=true", "AWS_CONFIG_FILE=/dev/null",
                            "AWS_SHARED_CREDENTIALS_FILE=/dev/null"})
                    .status;
            });
        }

        const double ours = MegabytesPerSecond(size, best.seconds);
        const double curlRate = MegabytesPerSecond(size, curl);
        std::printf("%s (%zu MiB)%s\n", name.c_str(), size >> 20,
                    intact ? "" : "  CACHE CONTENT DIFFERS FROM THE OBJECT");
        std::printf("  download manager  %8.1f MB/s  (%.2f of curl)\n", ours, ours / curlRate);
        std::printf("  curl presigned    %8.1f MB/s\n", curlRate);
        if (aws) {
            std::printf("  aws s3 cp         %8.1f MB/s\n", MegabytesPerSecond(size, *aws));
        } else {
            std::printf("  aws s3 cp         skipped: the aws command line is not installed\n");
        }
        std::printf("  peak memory       %.2f n\n", best.peakGrowth / static_cast<double>(size));
        std::printf("  longest frame     %.1f ms\n", best.longestFrameMs);
        std::fflush(stdout);
        _manager->FileSystemCacheManager()->DeleteData(name);
        _cloud.DeleteObject(key);
    }

  private:
    // One download through the manager while a real-clock frame loop runs.
    OurRun Download(const std::string& key, const std::string& name) {
        _manager->FileSystemCacheManager()->DeleteData(name);
        const long before = StatusKilobytes("VmRSS");
        ResetPeakMemory();
        bool done = false;
        std::string failure;
        size_t received = 0;
        OurRun result;
        const auto start = Clock::now();
        _manager->DownloadObjectAsync(
            key, name,
            [&](const std::vector<uint8_t>* bytes) {
                received = bytes ? bytes->size() : 0;
                done = true;
            },
            [&](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                done = true;
            });
        while (!done) {
            const auto frameStart = Clock::now();
            _runtime.RunFrame();
            result.longestFrameMs =
                std::max(result.longestFrameMs, Seconds(Clock::now() - frameStart) * 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        result.seconds = Seconds(Clock::now() - start);
        result.peakGrowth = static_cast<double>(StatusKilobytes("VmHWM") - before) * 1024.0;
        if (!failure.empty())
            throw std::runtime_error("the download failed: " + failure);
        if (received == 0)
            throw std::runtime_error("the download brought no bytes");
        return result;
    }

    // Signed on a thread of its own: it may wait for credentials, which the frames fetch.
    std::string Presign(const std::string& key) {
        auto url = std::async(std::launch::async, [&] {
            return _client->PresignGetObject(_cloud.Settings().bucketName, key,
                                             std::chrono::minutes(10));
        });
        while (url.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            _runtime.RunFrame();
        return url.get();
    }

    template <class Run>
    double BestOf(int runs, Run run) {
        double best = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            if (run() != 0)
                throw std::runtime_error("a reference download failed");
            const double seconds = Seconds(Clock::now() - start);
            best = i == 0 ? seconds : std::min(best, seconds);
        }
        return best;
    }

    Engine::Runtime _runtime;  // the real clock
    TestSupport::TempFolder _data;
    TestSupport::LocalCloud _cloud;
    AwsDownloadManager* _manager = nullptr;
    std::shared_ptr<CloudSdk::S3Client> _client;
};

}  // namespace

int main() {
    try {
        Bench bench;
        bench.Measure(100u << 20, "model-100.unity3d");
        bench.Measure(500u << 20, "model-500.unity3d");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "DownloadBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
