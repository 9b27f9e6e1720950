/*
 * Takes a scene bundle's bytes apart into version, table and data, and puts them together again
 * with a header and checksum that match. Parse and Assemble are the two ends; between them a test
 * may edit the table or the data, and Rewritten does the whole round in one call. Chunk records in
 * the table point into the data section by offset, so whoever moves chunk bytes must update the
 * records as well, as Uncompressed does.
 */
#include "BundleFile.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/bundle/SceneBundleFormat.h"
#include "platform/bundle/internal/ChunkCodec.h"

namespace EngineTests {
namespace {

using nlohmann::json;

// at() checks the last of the eight bytes, so a bundle too short for the field throws before
// anything is copied.
uint64_t Uint64At(const Bytes& bytes, size_t at) {
    uint64_t value;
    std::memcpy(&value, &bytes.at(at + 7) - 7, 8);
    return value;
}

size_t AlignUp(size_t size) {
    return (size + 15) / 16 * 16;
}

}  // namespace

void PutUint64(Bytes& bytes, size_t at, uint64_t value) {
    std::memcpy(&bytes[at], &value, 8);
}

// Compares neither the magic nor the checksum and takes the data to be everything from its offset
// to the end, whatever size the header gives.
BundleFile BundleFile::Parse(const Bytes& bundle) {
    BundleFile file;
    std::memcpy(&file.version, &bundle.at(8), 4);
    uint32_t flags = 0;
    std::memcpy(&flags, &bundle.at(12), 4);
    file.tableCompressed = (flags & Engine::kSceneBundleTableZstd) != 0;
    const uint64_t tocSize = Uint64At(bundle, 16);
    const uint64_t dataOffset = Uint64At(bundle, 24);
    const std::span<const uint8_t> stored =
        std::span(bundle).subspan(Engine::kSceneBundleHeaderSize, static_cast<size_t>(tocSize));
    Bytes text(stored.begin(), stored.end());
    if (file.tableCompressed) {
        // DecodeChunk fills a buffer of the caller's size, so the frame's decoded size is needed
        // first.
        text.resize(static_cast<size_t>(std::get<uint64_t>(Engine::ZstdFrameSize(stored))));
        if (const auto problem = Engine::DecodeChunk(Engine::ChunkCodec::Zstd, 0, stored, text))
            throw std::runtime_error("the table does not decode: " + *problem);
    }
    file.table = json::parse(text.begin(), text.end());
    file.data.assign(bundle.begin() + static_cast<std::ptrdiff_t>(dataOffset), bundle.end());
    return file;
}

Bytes BundleFile::Assemble() const {
    const std::string text = table.is_string() ? table.get<std::string>() : table.dump();
    const Bytes plain(text.begin(), text.end());
    // Compressed as the writer would, where the bundle was and it pays.
    const auto encoded =
        tableCompressed ? Engine::EncodeChunk(plain, Engine::ChunkContent::Bytes, 0) : std::nullopt;
    // Without an encoding the table goes in plain and the compressed flag is cleared with it, so
    // flag and bytes agree.
    return encoded ? AssembleWithStoredTable(encoded->bytes, true)
                   : AssembleWithStoredTable(plain, false);
}

Bytes BundleFile::AssembleWithStoredTable(const Bytes& storedTable, bool compressed) const {
    // The data starts on a multiple of 16: a header and table of 100 bytes together put it at 112,
    // after 12 zero bytes.
    const uint64_t dataOffset = AlignUp(Engine::kSceneBundleHeaderSize + storedTable.size());
    Bytes out(dataOffset, 0);
    std::memcpy(out.data(), Engine::kSceneBundleMagic, sizeof Engine::kSceneBundleMagic);
    std::memcpy(&out[8], &version, 4);
    const uint32_t flags = compressed ? Engine::kSceneBundleTableZstd : 0;
    std::memcpy(&out[12], &flags, 4);
    std::copy(storedTable.begin(), storedTable.end(), out.begin() + Engine::kSceneBundleHeaderSize);
    out.insert(out.end(), data.begin(), data.end());
    PutUint64(out, 16, storedTable.size());
    PutUint64(out, 24, dataOffset);
    PutUint64(out, 32, data.size());
    Engine::BundleChecksum checksum;
    // The sum covers table, padding and data but not the header, so those must be in place by now.
    checksum.Add(std::span(out).subspan(Engine::kSceneBundleHeaderSize));
    PutUint64(out, 40, checksum.Value());
    return out;
}

Bytes BundleFile::StoredChunk(size_t chunk) const {
    const json& record = table.at("chunks").at(chunk);
    const auto begin = data.begin() + record.at("offset").get<std::ptrdiff_t>();
    return Bytes(begin, begin + record.at("size").get<std::ptrdiff_t>());
}

Bytes BundleFile::DecodedChunk(size_t chunk) const {
    const json& record = table.at("chunks").at(chunk);
    const auto codec = Engine::ChunkCodecFromName(record.at("codec").get<std::string>());
    if (!codec)
        throw std::invalid_argument("chunk " + std::to_string(chunk) + " has an unknown codec");
    Bytes decoded(record.at("rawSize").get<size_t>());
    const size_t stride = record.value("stride", size_t{0});
    if (auto problem = Engine::DecodeChunk(*codec, stride, StoredChunk(chunk), decoded))
        throw std::invalid_argument("chunk " + std::to_string(chunk) + ": " + *problem);
    return decoded;
}

BundleFile BundleFile::Uncompressed() const {
    // tableCompressed keeps its default of false, so the table is written plain too.
    BundleFile raw{version, table, {}};
    for (size_t i = 0; i < table.at("chunks").size(); ++i) {
        const Bytes decoded = DecodedChunk(i);
        // Chunks of 240, 60 and 8 bytes start at 0, 240 and 304. Their numbers stay the same, so
        // references to them still hold.
        raw.data.resize(AlignUp(raw.data.size()), 0);
        raw.table["chunks"][i] = {{"offset", raw.data.size()},
                                  {"size", decoded.size()},
                                  {"codec", "none"},
                                  {"rawSize", decoded.size()}};
        raw.data.insert(raw.data.end(), decoded.begin(), decoded.end());
    }
    return raw;
}

Bytes Rewritten(const Bytes& bundle, const std::function<void(json&)>& editTable,
                const std::function<void(json& table, Bytes& data)>& editData) {
    BundleFile file = BundleFile::Parse(bundle);
    if (editTable)
        editTable(file.table);
    // Runs second and is given the table as already edited.
    if (editData)
        editData(file.table, file.data);
    return file.Assemble();
}

}  // namespace EngineTests
