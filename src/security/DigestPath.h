#pragma once

namespace Corvane::Core::Security {

// Which code a checksum or digest runs on. Both give the same result bit for bit; Portable lets
// tests and benchmarks run the plain C++ code even where the processor has faster instructions.
enum class DigestPath {
    Fastest,   // the processor's CRC or SHA instructions when it has them, else Portable
    Portable,  // plain C++, the same on every processor
};

}  // namespace Corvane::Core::Security
