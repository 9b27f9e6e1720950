#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace EngineTests {

using Bytes = std::vector<uint8_t>;

// A bundle taken apart into its table of contents and its data section, to look at what a writer
// stored or to make the damaged files a reader must refuse.
struct BundleFile {
    uint32_t version = 0;
    nlohmann::json table;
    Bytes data;
    bool tableCompressed = false;  // the table stored as one zstd frame, as the writer may

    static BundleFile Parse(const Bytes& bundle);
    // The bundle with a header and checksum that fit: a table that is a JSON string is written as
    // its text, so a case can store a table that is not JSON.
    Bytes Assemble() const;
    // A bundle whose stored table is `storedTable` as it stands, flagged as compressed or not,
    // with the rest of the header and the checksum made to fit.
    Bytes AssembleWithStoredTable(const Bytes& storedTable, bool compressed) const;

    // The stored bytes of a chunk and, once decoded, what they stand for.
    Bytes StoredChunk(size_t chunk) const;
    Bytes DecodedChunk(size_t chunk) const;
    // Every chunk stored as it is (decoded where it was not), so a case can edit its values.
    BundleFile Uncompressed() const;
};

// Overwrites the eight bytes at `at` with `value` as a bundle stores its sizes (little-endian).
void PutUint64(Bytes& bytes, size_t at, uint64_t value);

// A bundle whose table of contents and data were edited, with its checksum made right again, so
// the reader gets past the checksum to the check the case is about.
Bytes Rewritten(const Bytes& bundle, const std::function<void(nlohmann::json&)>& editTable,
                const std::function<void(nlohmann::json& table, Bytes& data)>& editData = {});

}  // namespace EngineTests
