#pragma once

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "security/AESKeys.h"
#include "support/Bytes.h"
#include "support/FileSizeLimit.h"

namespace CacheTests {

using Bytes = std::vector<uint8_t>;
using Corvane::Core::Security::AESKeys;

inline Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Reproducible bytes: one seed, one sequence.
inline Bytes Pattern(size_t length, uint32_t seed = 7) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The names in a folder, sorted; the folder itself may be missing.
inline std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using TestSupport::Hex;

// A fixed key pair, so that damaged-file outcomes are the same in every run.
inline std::shared_ptr<AESKeys> FixedKeys(size_t keyLength = 32, uint32_t seed = 1) {
    return std::make_shared<AESKeys>(Pattern(keyLength, seed), Pattern(16, seed + 100));
}

// Runs a command line through the shell; true when it exits with 0.
inline bool RunCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// The upper-case hexadecimal digest ("md5", "sha1") of a text, from the openssl command line, so
// that expected file names do not come from the code under test.
inline std::string ToolDigest(const std::string& algorithm, const std::string& text,
                              const std::filesystem::path& scratch) {
    const auto input = scratch / "digest-input";
    const auto output = scratch / "digest-output";
    WriteFile(input, BytesOf(text));
    EXPECT_TRUE(
        RunCommand("openssl dgst -" + algorithm + " -r " + Quoted(input) + " > " + Quoted(output)));
    std::string digest;
    std::ifstream(output) >> digest;
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest;
}

using TestSupport::FileSizeLimit;

}  // namespace CacheTests
