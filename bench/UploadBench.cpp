// The publishing tool's upload of a bundle-sized file (500 MiB of random bytes) to a private
// local cloud, through the same code as quillmere-publish (parts of 16 MiB, four in flight, each
// part's MD5 checked), beside `aws s3 cp` of the same file to the same cloud when the aws command
// line is installed. Printed: MB/s of each and our ratio to aws. The local cloud is stopped when
// the bench ends, however it ends.
//
//   UploadBench [--mib N] [--runs N]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "CloudSession.h"
#include "FileUpload.h"
#include "platform/cloud/S3Client.h"
#include "support/LocalCloud.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void WriteRandomFile(const std::filesystem::path& file, size_t mebibytes) {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 random(mebibytes);
    std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
    for (size_t i = 0; i < mebibytes; ++i) {
        for (uint64_t& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(1 << 20));
    }
}

double OurUpload(const TestSupport::LocalCloud& cloud, const std::filesystem::path& file,
                 const std::string& key, const std::filesystem::path& stateFolder) {
    using namespace Quillmere::Publish;
    CloudCalls pump;
    CloudSdk::ClientConfig config;
    config.region = cloud.Settings().region;
    config.endpointOverride = cloud.Endpoint();
    // The local cloud takes any key; these name the bench, they are no secret.
    CloudSdk::S3Client s3(std::make_shared<CloudSdk::StaticCredentialsProvider>(
                              CloudSdk::Credentials{"quillmere-bench", "quillmere-bench", ""}),
                          config);
    std::ostringstream quiet;
    UploadProgress progress(quiet, false, key, std::filesystem::file_size(file));
    const auto started = Clock::now();
    UploadFile(pump, s3, cloud.Settings().bucketName, key, file,
               UploadSettings{.stateFolder = stateFolder}, progress);
    return Seconds(Clock::now() - started);
}

}  // namespace

int main(int argc, char** argv) {
    size_t mebibytes = 500;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0)
            mebibytes = std::stoul(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::stoi(argv[i + 1]);
    }
    try {
        TestSupport::TempFolder folder;
        TestSupport::LocalCloud cloud;
        const std::filesystem::path file = folder / "bundle.unity3d";
        WriteRandomFile(file, mebibytes);
        const double megabytes = static_cast<double>(mebibytes << 20) / 1e6;

        double ours = 0;
        for (int run = 0; run < runs; ++run) {
            const double seconds = OurUpload(
                cloud, file, "bench/ours-" + std::to_string(run) + ".unity3d", folder / "state");
            ours = run == 0 ? seconds : std::min(ours, seconds);
        }
        std::optional<double> aws;
        if (BenchSupport::OnPath("aws")) {
            for (int run = 0; run < runs; ++run) {
                const auto started = Clock::now();
                const int status =
                    BenchSupport::RunQuietly(
                        {"aws", "s3", "cp", "--quiet", "--endpoint-url", cloud.Endpoint(),
                         "--region", cloud.Settings().region, file.string(),
                         "s3://" + cloud.Settings().bucketName + "/bench/aws-" +
                             std::to_string(run) + ".unity3d"},
                        {"AWS_ACCESS_KEY_ID=quillmere-bench",
                         "AWS_SECRET_ACCESS_KEY=quillmere-bench", "AWS_EC2_METADATA_DISABLED=true",
                         "AWS_CONFIG_FILE=/dev/null", "AWS_SHARED_CREDENTIALS_FILE=/dev/null"})
                        .status;
                if (status != 0) {
                    std::fprintf(stderr, "UploadBench: aws s3 cp failed (status %d)\n", status);
                    return 1;
                }
                const double seconds = Seconds(Clock::now() - started);
                aws = aws ? std::min(*aws, seconds) : seconds;
            }
        }
        std::printf("upload of %zu MiB, best of %d runs\n", mebibytes, runs);
        std::printf("  quillmere-publish  %8.1f MB/s  (%.2f s)\n", megabytes / ours, ours);
        if (aws)
            std::printf("  aws s3 cp          %8.1f MB/s  (%.2f s); ours / aws %.2f\n",
                        megabytes / *aws, *aws, *aws / ours);
        else
            std::printf("  aws s3 cp          skipped: the aws command line is not installed\n");
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "UploadBench: %s\n", failure.what());
        return 1;
    }
}
