/*
 * Turns the bytes of a scene bundle into a BundleContents, or throws a FormatException that says
 * what is wrong. Parser is a state machine: each Step() does one stage or a slice of it, from
 * header through checksum, table of contents, chunk decoding and assets to objects. Stages rely on
 * what earlier ones checked, so their order is fixed. Mesh and image data in the result are views,
 * each stored with a shared pointer that keeps its memory alive. SceneBundleReader forwards to
 * Parser, and Read() runs the steps to the end.
 */
#include "platform/bundle/SceneBundleReader.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "platform/audio/AudioDecoding.h"
#include "platform/audio/AudioSource.h"
#include "platform/bundle/ComponentTypes.h"
#include "platform/bundle/JsonNesting.h"
#include "platform/bundle/SceneBundleFormat.h"
#include "platform/bundle/internal/ChunkCodec.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/graphics/Renderer.h"

namespace Engine {
namespace {

using nlohmann::json;

// The arrays are used where they lie, so their layout must be that of packed floats.
template <class T, size_t Floats>
constexpr bool kPackedFloats = std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T> &&
                               sizeof(T) == Floats * sizeof(float) && alignof(T) <= 16;
// A type with padding would make ChunkOf misplace the values after the first, and one aligned
// beyond 16 would ask for more than chunk offsets and ChunkBuffer give.
static_assert(kPackedFloats<Vector2, 2> && kPackedFloats<Vector3, 3> && kPackedFloats<Vector4, 4> &&
              kPackedFloats<Color, 4>);

// Bigger tables of contents are refused before parsing: no real bundle comes near, and the parsed
// form takes several times the text's size.
constexpr uint64_t kMaxTableSize = 64ull << 20;
// Deeper JSON is refused before parsing, which also bounds the recursion of freeing it.
constexpr int kMaxTableNesting = 16;
// The checksum covers slices of this many bytes, as many in one step as fit in the step's time:
// a large bundle is summed in a few frames instead of one slice a frame, and a frame still has
// the rest of a 60th of a second to draw.
constexpr size_t kChecksumSlice = 4u << 20;
constexpr std::chrono::milliseconds kChecksumStepTime{8};
// Chunks are decoded one after another in steps of about the same time.
constexpr std::chrono::milliseconds kDecodeStepTime{8};
// This bounds the mip chain too: 16384 halves to 1 in 14 steps, so an image has at most 15 levels.
constexpr int kMaxTextureSide = 16384;

// The start of each encoded image format's files.
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kJpegSignature[] = {0xff, 0xd8, 0xff};
// A PNG's first chunk, its header, gives its size at these offsets (big-endian).
constexpr size_t kPngWidthAt = 16;
// Eight signature bytes, a 4-byte chunk length and a 4-byte chunk type put the width at 16 and the
// height at 20, so 24 bytes must be there before both can be read.
constexpr size_t kPngHeaderEnd = 24;

// Does not return, and helpers such as Member and Index count on that: they use the value right
// after the check. Callers pass a phrase without its final period, which is added here.
[[noreturn]] void Fail(const std::string& what) {
    throw FormatException("Invalid scene bundle: " + what + ".");
}

// Copies the bytes out, so the address needs no alignment, and takes them in the machine's order,
// which SceneBundleFormat.cpp asserts to be little-endian. The caller makes sure that eight bytes
// are there.
uint64_t ReadUint64(const uint8_t* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
uint32_t ReadUint32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
// The high byte comes first: 00 00 01 00 gives 256. Each byte is widened to uint32_t before the
// shift, since shifting a promoted int by 24 could run into its sign bit.
uint32_t ReadBigEndianUint32(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// A decoded chunk's own bytes, aligned for the arrays read from it.
class ChunkBuffer {
  public:
    // The alignment gives decoded chunks the same guarantee as chunks read in place, so ChunkOf
    // treats both alike. The memory is not cleared: its content means nothing until DecodeChunk
    // has succeeded.
    explicit ChunkBuffer(size_t size)
        : _data(static_cast<uint8_t*>(
              ::operator new (size, std::align_val_t{kSceneBundleChunkAlignment}))),
          _size(size) {}
    // Memory from the aligned operator new has to go back through the aligned delete with the same
    // alignment. Copying is disabled because two owners would free the block twice.
    ~ChunkBuffer() { ::operator delete (_data, std::align_val_t{kSceneBundleChunkAlignment}); }
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    std::span<uint8_t> Bytes() { return {_data, _size}; }

  private:
    uint8_t* _data;
    size_t _size;
};

// The levels of a full mip chain of that size, down to one pixel.
size_t FullChainLevels(int width, int height) {
    // The longer side decides, as the shorter one stays at 1 once it gets there. 256 x 64 goes
    // 256, 128, 64, 32, 16, 8, 4, 2, 1, which is 9 levels; 5 x 3 goes 5, 2, 1, which is 3.
    size_t levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Checked reads of the table of contents; `where` names the value in a failure.
const json& Member(const json& object, const char* key, const std::string& where) {
    // The result points into the parsed table, so it can be used until the Objects stage replaces
    // _table.
    auto found = object.find(key);
    if (found == object.end())
        Fail(where + " has no \"" + key + "\"");
    return *found;
}
const json* OptionalMember(const json& object, const char* key) {
    // A missing key and an explicit null count as the same, so a bundle may use either for an
    // absent value.
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}
const json& ObjectAt(const json& value, const std::string& where) {
    if (!value.is_object())
        Fail(where + " is not a JSON object");
    return value;
}
const json& ListAt(const json& value, const std::string& where) {
    if (!value.is_array())
        Fail(where + " is not a list");
    return value;
}
std::string Text(const json& value, const std::string& where) {
    if (!value.is_string())
        Fail(where + " is not a string");
    return value.get<std::string>();
}
bool Flag(const json& value, const std::string& where) {
    if (!value.is_boolean())
        Fail(where + " is not true or false");
    return value.get<bool>();
}
int64_t Integer(const json& value, int64_t lowest, int64_t highest, const std::string& where) {
    if (!value.is_number_integer())
        Fail(where + " is not a whole number");
    // The JSON library keeps non-negative numbers as unsigned, and one past INT64_MAX would turn
    // negative if it were cast first. Comparing as unsigned before the cast stops that:
    // 18446744073709551615 fails against the highest bound instead of going on as -1. Casting
    // `highest` needs a bound that is not negative, which holds for the callers here.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<uint64_t>() <= static_cast<uint64_t>(highest) &&
                                   static_cast<int64_t>(value.get<uint64_t>()) >= lowest
                             : value.get<int64_t>() <= highest && value.get<int64_t>() >= lowest;
    if (!inRange)
        Fail(where + " is " + value.dump() + ", outside " + std::to_string(lowest) + " to " +
             std::to_string(highest));
    return value.get<int64_t>();
}
size_t Index(const json& value, size_t count, const std::string& where) {
    // Negative numbers are held as signed and 2.0 as floating point, so both stop here. With a
    // count of 0 no index passes, which is how a reference into an empty section fails.
    if (!value.is_number_unsigned())
        Fail(where + " is not an index");
    const uint64_t index = value.get<uint64_t>();
    if (index >= count)
        Fail(where + " is " + std::to_string(index) + ", out of range (there are " +
             std::to_string(count) + ")");
    return static_cast<size_t>(index);
}
uint64_t Size(const json& value, const std::string& where) {
    // No upper limit is applied, so the result may be anything up to UINT64_MAX; callers have to
    // compare it before they add to it or narrow it.
    if (!value.is_number_unsigned())
        Fail(where + " is not a size");
    return value.get<uint64_t>();
}
double Double(const json& value, const std::string& where) {
    if (!value.is_number())
        Fail(where + " is not a number");
    const double number = value.get<double>();
    if (!std::isfinite(number))
        Fail(where + " is not finite");
    return number;
}
float Float(const json& value, const std::string& where) {
    const double number = Double(value, where);
    // Converting a double beyond the float range is undefined, so it is refused first: 1e39 is a
    // finite double but exceeds FLT_MAX, about 3.4e38. Values too small for a float pass and may
    // become 0.
    if (std::fabs(number) > FLT_MAX)
        Fail(where + " is too large for a float");
    return static_cast<float>(number);
}
template <size_t N>
std::array<float, N> Floats(const json& value, const std::string& where) {
    // The length must match exactly, since callers unpack a fixed number of parts: a colour given
    // as [1, 0, 0] is refused, not completed with an alpha.
    if (!value.is_array() || value.size() != N)
        Fail(where + " is not a list of " + std::to_string(N) + " numbers");
    std::array<float, N> numbers;
    for (size_t i = 0; i < N; ++i)
        numbers[i] = Float(value[i], where);
    return numbers;
}
Vector2 ReadVector2(const json& value, const std::string& where) {
    auto [x, y] = Floats<2>(value, where);
    return {x, y};
}
Vector3 ReadVector3(const json& value, const std::string& where) {
    auto [x, y, z] = Floats<3>(value, where);
    return {x, y, z};
}
Quaternion ReadQuaternion(const json& value, const std::string& where) {
    auto [x, y, z, w] = Floats<4>(value, where);
    return {x, y, z, w};
}
Color ReadColor(const json& value, const std::string& where) {
    auto [r, g, b, a] = Floats<4>(value, where);
    return {r, g, b, a};
}

StringList ReadTexts(const json& value, const std::string& where) {
    StringList texts;
    for (const json& item : ListAt(value, where))
        texts.push_back(Text(item, where));
    return texts;
}

// A value of the field type at `type` (an index of FieldValue's alternatives).
FieldValue ReadFieldValue(size_t type, const json& value, const std::string& where) {
    // The case numbers follow the order of FieldValue's alternatives and of kBundleFieldTypes, so
    // the three have to change together. The C++ type of each returned expression selects the
    // alternative, which is why case 1 narrows to int: the range check before it makes that
    // lossless.
    switch (type) {
        case 0:
            return Flag(value, where);
        case 1:
            return static_cast<int>(Integer(value, INT32_MIN, INT32_MAX, where));
        case 2:
            return Float(value, where);
        case 3:
            return Double(value, where);
        case 4:
            return Text(value, where);
        case 5:
            return ReadVector2(value, where);
        case 6:
            return ReadVector3(value, where);
        case 7:
            return ReadQuaternion(value, where);
        case 8:
            return ReadColor(value, where);
        default:
            return ReadTexts(value, where);
    }
}

// The settable fields a component type declares, with the index of their value type.
class FieldTypes final : public FieldVisitor {
  public:
    void Field(std::string_view name, FieldRef field) override {
        // The index of the FieldRef alternative is stored as the index of the value type, so
        // FieldRef and FieldValue must list their types in the same order. Nothing is written to
        // the field itself.
        types.insert_or_assign(std::string(name), field.index());
    }
    void Property(std::string_view name, const PropertyAccess& property) override {
        // A property without a setter is left out, so ReadComponent refuses a bundle that stores a
        // value for it, as it does for an unknown field.
        if (!property.set)
            return;
        try {
            // The type of a property shows only in a value it returns, so the getter is called on
            // a prototype that is attached to no object; a getter that needs one may throw.
            types.insert_or_assign(std::string(name), property.get().index());
        } catch (const std::exception&) {
            // A property that cannot be read here cannot be checked, so it cannot be set.
        }
    }
    std::map<std::string, size_t> types;
};
// Catches a type added on one side only. It compares counts and not order, so the order has to be
// kept by hand.
static_assert(std::variant_size_v<FieldValue> == std::size(kBundleFieldTypes));

}  // namespace

// Holds the state between steps. A stage moves _stage on only after its work is done, so a step
// that throws does not reach Done; the lists in _contents may be partly filled by then, but
// Contents() keeps returning null.
class SceneBundleReader::Parser {
  public:
    explicit Parser(std::shared_ptr<const std::vector<uint8_t>> bytes) {
        if (!bytes)
            throw ArgumentNullException("bytes");
        // The arrays are read in place as floats: a buffer that does not start on a 16-byte
        // boundary (only one made by an unusual allocator) is copied into one that does.
        if (reinterpret_cast<uintptr_t>(bytes->data()) % kSceneBundleChunkAlignment != 0)
            bytes = std::make_shared<const std::vector<uint8_t>>(*bytes);
        _contents->bytes = std::move(bytes);
    }

    float Step() {
        // The results are fixed shares of progress, not measured time: 0.05 after the header, up
        // to 0.6 for the checksum, 0.65 after the table, up to 0.8 for decoding, 0.85 after the
        // assets and 1 at the end. Calling Step() once everything is done does nothing and returns
        // 1.
        switch (_stage) {
            case Stage::Header:
                ReadHeader();
                _stage = Stage::Checksum;
                return 0.05f;
            case Stage::Checksum:
                return SumSlice();
            case Stage::Table:
                ParseTable();
                ReadChunks();
                _stage = Stage::Decode;
                return 0.65f;
            case Stage::Decode:
                return DecodeSome();
            case Stage::Assets:
                // The order matters, because a reference is checked against the number of entries
                // already read. Textures point at images, materials at textures, and the
                // components of the next stage at meshes, materials and audio clips. With
                // materials read before textures, each texture index would be refused, as the
                // count would still be 0. No time limit applies here: the whole stage is one step.
                ReadImages();
                ReadTextures();
                ReadMeshes();
                ReadMaterials();
                ReadAudioClips();
                _stage = Stage::Objects;
                return 0.85f;
            case Stage::Objects:
                ReadObjects();
                ReadScenes();
                _table = json();
                _tableText = {};
                // Dropping the chunk records releases their keepers. A decoded buffer then lives
                // as long as something in _contents holds it, and one that nothing there uses is
                // freed now.
                _chunks.clear();
                _stage = Stage::Done;
                return 1.0f;
            case Stage::Done:
                break;
        }
        return 1.0f;
    }
    bool IsDone() const { return _stage == Stage::Done; }
    std::shared_ptr<BundleContents> Contents() const { return IsDone() ? _contents : nullptr; }

  private:
    enum class Stage { Header, Checksum, Table, Decode, Assets, Objects, Done };
    struct Chunk {
        uint64_t offset;
        uint64_t size;
        uint64_t rawSize;
        ChunkCodec codec;
        size_t stride;
        // Where it lies in the loaded bytes, until decoded into a buffer of its own.
        std::span<const uint8_t> bytes;
        // Owns the memory that `bytes` points into: the loaded file for a chunk used in place, a
        // ChunkBuffer for a decoded one. A shared_ptr to void still runs the right destructor.
        // While it is empty the chunk waits for decoding, which is what DecodeSome tests.
        std::shared_ptr<const void> keeper;
    };

    const std::vector<uint8_t>& Bytes() const { return *_contents->bytes; }

    void ReadHeader() {
        const std::vector<uint8_t>& bytes = Bytes();
        // The reads below use fixed offsets up to byte 47, so the length comes before everything
        // else.
        if (bytes.size() < kSceneBundleHeaderSize)
            Fail("the file has " + std::to_string(bytes.size()) + " bytes, fewer than its header");
        if (std::memcmp(bytes.data(), kSceneBundleMagic, sizeof kSceneBundleMagic) != 0)
            Fail("the file does not start with the scene bundle magic");
        const uint32_t version = ReadUint32(&bytes[8]);
        // The version is settled before the flags and sizes are read, so that a file of another
        // version is reported as such and not by some confusing complaint about its layout.
        if (version != kSceneBundleVersion) {
            const std::string repack = "; repack the model with this version's quillmere-pack";
            const std::string only = " (only " + std::to_string(kSceneBundleVersion) + ")";
            if (version < kSceneBundleVersion)
                Fail("format version " + std::to_string(version) +
                     " was written by an older quillmere-pack and is not supported" + only +
                     repack);
            Fail("format version " + std::to_string(version) + " is not supported" + only + repack);
        }
        const uint32_t flags = ReadUint32(&bytes[12]);
        // An unknown bit is refused and not ignored, since it may mean that the bytes are stored
        // in a way this reader cannot interpret.
        if ((flags & ~kSceneBundleTableZstd) != 0)
            Fail("unknown header flags are set");
        _tableCompressed = (flags & kSceneBundleTableZstd) != 0;
        const uint64_t tocSize = ReadUint64(&bytes[16]);
        _dataOffset = ReadUint64(&bytes[24]);
        _dataSize = ReadUint64(&bytes[32]);
        _checksum = ReadUint64(&bytes[40]);
        const uint64_t fileSize = bytes.size();
        if (tocSize > kMaxTableSize)
            Fail("the table of contents claims " + std::to_string(tocSize) +
                 " bytes, more than the " + std::to_string(kMaxTableSize) + " allowed");
        // The subtraction cannot wrap, because the file is known to hold at least the 48 header
        // bytes.
        if (tocSize > fileSize - kSceneBundleHeaderSize)
            Fail("the table of contents runs past the end of the file");
        if (_dataOffset % kSceneBundleChunkAlignment != 0)
            Fail("the data section is not aligned to 16 bytes");
        if (_dataOffset < kSceneBundleHeaderSize + tocSize)
            Fail("the data section overlaps the table of contents");
        // Compares by subtraction, since the sum of two sizes taken from the file could wrap
        // around and seem to match. In a file of 1000 bytes with a table of 200, the table ends at
        // 248, the data can start at 256, and its size must then be 744. The message forms the sum
        // only when it fits.
        if (_dataOffset > fileSize || _dataSize != fileSize - _dataOffset)
            Fail("the file has " + std::to_string(fileSize) + " bytes, not the " +
                 (_dataOffset > UINT64_MAX - _dataSize ? std::string("impossible")
                                                       : std::to_string(_dataOffset + _dataSize)) +
                 " its header gives (truncated or extended)");
        _tocSize = tocSize;
        // Summing starts behind the header, which holds the expected checksum itself.
        _summed = kSceneBundleHeaderSize;
    }

    float SumSlice() {
        const std::vector<uint8_t>& bytes = Bytes();
        const auto until = std::chrono::steady_clock::now() + kChecksumStepTime;
        // Sums at least one slice even when the time is already up, so each call gets further. The
        // clock is read between slices, not within one, so a step can overrun by a slice. A file
        // that ends with its header passes through here with 0 bytes.
        do {
            const size_t length = std::min(kChecksumSlice, bytes.size() - _summed);
            _sum.Add(std::span(bytes).subspan(_summed, length));
            _summed += length;
        } while (_summed < bytes.size() && std::chrono::steady_clock::now() < until);
        // With half of the file summed this gives 0.05 + 0.55 * 0.5 = 0.325.
        if (_summed < bytes.size())
            return 0.05f + 0.55f * static_cast<float>(_summed) / static_cast<float>(bytes.size());
        // Nothing in the table or the data section is interpreted before this comparison has
        // passed.
        if (_sum.Value() != _checksum)
            Fail("the checksum does not match, the bundle is damaged");
        _stage = Stage::Table;
        return 0.6f;
    }

    // The table's JSON text: where it lies, or decoded from its zstd frame, which may give no more
    // than the table's limit.
    std::string_view TableText() {
        const std::span<const uint8_t> stored =
            std::span(Bytes()).subspan(kSceneBundleHeaderSize, static_cast<size_t>(_tocSize));
        if (!_tableCompressed)
            return {reinterpret_cast<const char*>(stored.data()), stored.size()};
        // The size the frame states is held against the limit before the string grows, so a small
        // frame that claims gigabytes costs no memory.
        const auto size = ZstdFrameSize(stored);
        if (const auto* problem = std::get_if<std::string>(&size))
            Fail("the compressed table of contents cannot be read: " + *problem);
        const uint64_t decoded = std::get<uint64_t>(size);
        if (decoded > kMaxTableSize)
            Fail("the table of contents decodes to " + std::to_string(decoded) +
                 " bytes, more than the " + std::to_string(kMaxTableSize) + " allowed");
        // The text goes into a member because the returned view points into it and has to outlast
        // this call.
        _tableText.resize(static_cast<size_t>(decoded));
        if (const auto problem =
                DecodeChunk(ChunkCodec::Zstd, 0, stored,
                            {reinterpret_cast<uint8_t*>(_tableText.data()), _tableText.size()}))
            Fail("the compressed table of contents cannot be read: " + *problem);
        return _tableText;
    }

    void ParseTable() {
        const std::string_view text = TableText();
        // The field of a component is the deepest regular path: table, object list, object,
        // component list, component, fields, tagged value and the list of a vector make 8 levels,
        // so the limit leaves room.
        if (JsonNestingDepth(text) > kMaxTableNesting)
            Fail("the table of contents nests deeper than " + std::to_string(kMaxTableNesting) +
                 " levels");
        // Errors of the JSON library become the reader's own failure, so that callers meet one
        // type of exception for bad content. A number beyond the range of a double, such as 1e999,
        // ends up here too.
        try {
            _table = json::parse(text.begin(), text.end());
        } catch (const json::exception& error) {
            Fail(std::string("the table of contents is not valid JSON (") + error.what() + ")");
        }
        ObjectAt(_table, "the table of contents");
    }

    const json& Section(const char* name) const {
        // A missing section is a failure, while an empty list passes. The audio clips, which may
        // be absent, are not read through this method.
        return ListAt(Member(_table, name, "the table of contents"), Quoted(name));
    }

    void ReadChunks() {
        const json& chunks = Section("chunks");
        std::vector<size_t> byOffset;
        uint64_t decodedTotal = 0;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const std::string where = "chunk " + std::to_string(i);
            const json& record = ObjectAt(chunks[i], where);
            Chunk chunk{};
            chunk.offset = Size(Member(record, "offset", where), where + " offset");
            chunk.size = Size(Member(record, "size", where), where + " size");
            chunk.rawSize = Size(Member(record, "rawSize", where), where + " rawSize");
            const std::string codec = Text(Member(record, "codec", where), where + " codec");
            const auto known = ChunkCodecFromName(codec);
            if (!known)
                Fail(where + " codec is " + Quoted(codec) + ", not one of " + ChunkCodecNames());
            chunk.codec = *known;
            // Together with the aligned start of the buffer and of the data section, this puts a
            // chunk used in place on a 16-byte address, as ChunkOf needs for reading it as floats
            // or vectors.
            if (chunk.offset % kSceneBundleChunkAlignment != 0)
                Fail(where + " at offset " + std::to_string(chunk.offset) +
                     " is not aligned to 16 bytes");
            // Forms no sum that could wrap. In a section of 100 bytes, a chunk of 8 bytes at
            // offset 96 fails because only 4 are left. The first comparison is what makes the
            // subtraction valid.
            if (chunk.offset > _dataSize || chunk.size > _dataSize - chunk.offset)
                Fail(where + " (offset " + std::to_string(chunk.offset) + ", " +
                     std::to_string(chunk.size) + " bytes) lies past the end of the data section");
            if (chunk.rawSize > kMaxChunkRawSize)
                Fail(where + " rawSize is " + std::to_string(chunk.rawSize) + ", more than the " +
                     std::to_string(kMaxChunkRawSize) + " a chunk may hold");
            if (chunk.codec == ChunkCodec::None && chunk.rawSize != chunk.size)
                Fail(where + " is stored as it is, yet its rawSize " +
                     std::to_string(chunk.rawSize) + " is not its size " +
                     std::to_string(chunk.size));
            // The stride goes to StrideProblem at its full 64 bits and is narrowed only once
            // accepted. For codecs without one the key is not looked at, and the stride stays 0.
            if (UsesStride(chunk.codec)) {
                const uint64_t stride = Size(Member(record, "stride", where), where + " stride");
                if (auto problem = StrideProblem(chunk.codec, stride, chunk.rawSize))
                    Fail(where + " (" + codec + ") " + *problem);
                chunk.stride = static_cast<size_t>(stride);
            }
            chunk.bytes = std::span(Bytes()).subspan(
                static_cast<size_t>(_dataOffset + chunk.offset), static_cast<size_t>(chunk.size));
            if (chunk.codec == ChunkCodec::None) {
                // Holding the loaded bytes keeps the chunk's span valid, and a keeper that is set
                // makes DecodeSome pass over it. Such a chunk needs no memory of its own, so it
                // does not count towards the decoded total.
                chunk.keeper = _contents->bytes;
            } else {
                decodedTotal += chunk.rawSize;  // each at most 1 GiB: the sum cannot wrap
                if (decodedTotal > kMaxDecodedBundleSize)
                    Fail("the chunks up to " + where + " decode to " +
                         std::to_string(decodedTotal) + " bytes, more than the " +
                         std::to_string(kMaxDecodedBundleSize) + " a bundle may decode to");
            }
            _chunks.push_back(std::move(chunk));
            byOffset.push_back(i);
        }
        // Sorts positions and not the chunks themselves: the other sections refer to a chunk by
        // its place in the table, so _chunks has to keep that order.
        std::sort(byOffset.begin(), byOffset.end(),
                  [&](size_t a, size_t b) { return _chunks[a].offset < _chunks[b].offset; });
        for (size_t i = 1; i < byOffset.size(); ++i) {
            const Chunk& before = _chunks[byOffset[i - 1]];
            const Chunk& after = _chunks[byOffset[i]];
            if (before.size > 0 && after.size > 0 && before.offset + before.size > after.offset)
                Fail("chunks " + std::to_string(byOffset[i - 1]) + " and " +
                     std::to_string(byOffset[i]) + " overlap");
        }
        _decodeTotal = decodedTotal;
    }

    // Decodes the chunks stored otherwise than as they are, as many in one step as fit in the
    // step's time (at least one), each into a buffer of its own.
    float DecodeSome() {
        const auto until = std::chrono::steady_clock::now() + kDecodeStepTime;
        bool decodedOne = false;
        for (; _decodedCount < _chunks.size(); ++_decodedCount) {
            Chunk& chunk = _chunks[_decodedCount];
            if (chunk.keeper)
                continue;  // used where it lies
            // The first chunk of a step skips the clock, so one that takes longer than the whole
            // limit still gets done. Breaking off leaves _decodedCount on this chunk, and the next
            // step resumes with it.
            if (decodedOne && std::chrono::steady_clock::now() >= until)
                break;
            decodedOne = true;
            // ReadChunks has already limited rawSize and the total over these chunks, so the
            // allocation is bounded before DecodeChunk sees the data.
            auto buffer = std::make_shared<ChunkBuffer>(static_cast<size_t>(chunk.rawSize));
            if (auto problem = DecodeChunk(chunk.codec, chunk.stride, chunk.bytes, buffer->Bytes()))
                Fail("chunk " + std::to_string(_decodedCount) + " (" +
                     std::string(ChunkCodecName(chunk.codec)) + ", " +
                     std::to_string(chunk.rawSize) +
                     " bytes once decoded) cannot be decoded: " + *problem);
            // From here on the chunk looks like one used in place. The span has to be taken before
            // the buffer pointer is moved into the keeper.
            chunk.bytes = buffer->Bytes();
            chunk.keeper = std::move(buffer);
            _decodedBytes += chunk.rawSize;
        }
        // Progress goes by bytes, as chunks differ in size. The maximum with 1 avoids a division
        // by zero when the chunks to decode hold no bytes at all.
        if (_decodedCount < _chunks.size())
            return 0.65f + 0.15f * static_cast<float>(_decodedBytes) /
                               static_cast<float>(std::max<uint64_t>(_decodeTotal, 1));
        _stage = Stage::Assets;
        return 0.8f;
    }

    // Gives usable data only after the Decode stage, since `bytes` still refers to the stored form
    // before that. Several users may name the same chunk, and they then share its memory.
    const Chunk& ChunkAt(const json& reference, const std::string& where) const {
        return _chunks[Index(reference, _chunks.size(), where + " chunk")];
    }

    // A chunk seen as values of T, each float of which must be finite.
    template <class T>
    BundleContents::Array<T> ChunkOf(const json& reference, const std::string& where) const {
        const Chunk& chunk = ChunkAt(reference, where);
        if (chunk.bytes.size() % sizeof(T) != 0)
            Fail(where + " has " + std::to_string(chunk.bytes.size()) +
                 " bytes, not a whole number of " + std::to_string(sizeof(T)) + "-byte values");
        // Integers need no such check; ReadIndices looks at their range. Vectors and colours are
        // walked as plain floats, which their packed layout permits. The message counts whole
        // values: for Vector3, a bad float at position 7 is reported as value 2, from 7 / 3.
        if constexpr (!std::is_integral_v<T>) {
            const auto* floats = reinterpret_cast<const float*>(chunk.bytes.data());
            for (size_t i = 0; i < chunk.bytes.size() / sizeof(float); ++i) {
                if (!std::isfinite(floats[i]))
                    Fail(where + " holds a value that is not finite (value " +
                         std::to_string(i / (sizeof(T) / sizeof(float))) + ")");
            }
        }
        // Nothing is copied. The view comes with the keeper of its memory, and whoever stores the
        // one must store the other.
        return {{reinterpret_cast<const T*>(chunk.bytes.data()), chunk.bytes.size() / sizeof(T)},
                chunk.keeper};
    }

    // An encoded image's file must be of the format it claims, and a PNG of the size it claims.
    static void CheckEncodedFile(const BundleContents::ImageData& image, int width, int height,
                                 const std::string& where) {
        // Needs at least one level, so ReadImages calls this after it has filled them in. For a
        // JPEG the signature is the whole test; its width and height are not compared with the
        // record.
        const std::span<const uint8_t> file = image.levels.front().bytes;
        const std::span<const uint8_t> signature = image.format == TextureFormat::PNG
                                                       ? std::span<const uint8_t>(kPngSignature)
                                                       : std::span<const uint8_t>(kJpegSignature);
        if (file.size() < signature.size() ||
            !std::equal(signature.begin(), signature.end(), file.begin()))
            Fail(where + " is not a " + std::string(TextureFormatName(image.format)) +
                 " file (its signature is missing)");
        if (image.format != TextureFormat::PNG)
            return;
        if (file.size() < kPngHeaderEnd)
            Fail(where + " is too short for a PNG header");
        const uint32_t fileWidth = ReadBigEndianUint32(&file[kPngWidthAt]);
        const uint32_t fileHeight = ReadBigEndianUint32(&file[kPngWidthAt + 4]);
        // The record's sides lie between 1 and 16384, so casting them to unsigned keeps their
        // values, whereas casting the file's numbers to int could turn a huge one negative.
        if (fileWidth != static_cast<uint32_t>(width) ||
            fileHeight != static_cast<uint32_t>(height))
            Fail(where + " is " + std::to_string(width) + " x " + std::to_string(height) +
                 " but its PNG file is " + std::to_string(fileWidth) + " x " +
                 std::to_string(fileHeight));
    }

    void ReadImages() {
        const json& images = Section("images");
        for (size_t i = 0; i < images.size(); ++i) {
            std::string where = "image " + std::to_string(i);
            const json& record = ObjectAt(images[i], where);
            BundleContents::ImageData image;
            image.name = Text(Member(record, "name", where), where + " name");
            where += " " + Quoted(image.name);
            const std::string format = Text(Member(record, "format", where), where + " format");
            const auto known = TextureFormatFromName(format);
            if (!known)
                Fail(where + " has the unknown format " + Quoted(format));
            image.format = *known;
            const int width = static_cast<int>(
                Integer(Member(record, "width", where), 1, kMaxTextureSide, where + " width"));
            const int height = static_cast<int>(
                Integer(Member(record, "height", where), 1, kMaxTextureSide, where + " height"));
            const json& levels = ListAt(Member(record, "levels", where), where + " levels");
            // An encoded image is a single file, so it has one level. Otherwise the full chain is
            // the limit, which also keeps the shifts below small: 256 x 64 allows 9 levels, the
            // last of them 1 x 1.
            const size_t most = IsEncoded(image.format) ? 1 : FullChainLevels(width, height);
            if (levels.empty() || levels.size() > most)
                Fail(where + " has " + std::to_string(levels.size()) + " levels, not 1 to " +
                     std::to_string(most) + " for " + format + " at " + std::to_string(width) +
                     " x " + std::to_string(height));
            std::vector<std::shared_ptr<const void>> keepers;
            for (size_t l = 0; l < levels.size(); ++l) {
                const std::string levelWhere = where + " level " + std::to_string(l);
                // The shorter side would shift down to 0 before the longer one is done, so both
                // are held at 1: level 7 of 256 x 64 is 2 x 1.
                const int levelWidth = std::max(1, width >> l);
                const int levelHeight = std::max(1, height >> l);
                const Chunk& chunk = ChunkAt(levels[l], levelWhere);
                const size_t expected = TextureLevelBytes(image.format, levelWidth, levelHeight);
                // Pixel and block formats have to match their computed size to the byte. An
                // encoded file may have any size but zero, and `expected` plays no part for it.
                if (IsEncoded(image.format) ? chunk.bytes.empty() : chunk.bytes.size() != expected)
                    Fail(levelWhere + " is " + std::to_string(levelWidth) + " x " +
                         std::to_string(levelHeight) + " " + format + " and needs " +
                         (IsEncoded(image.format) ? std::string("a file")
                                                  : std::to_string(expected) + " bytes") +
                         ", its chunk has " + std::to_string(chunk.bytes.size()));
                image.levels.push_back({levelWidth, levelHeight, chunk.bytes});
                keepers.push_back(chunk.keeper);
            }
            if (IsEncoded(image.format))
                CheckEncodedFile(image, width, height, where);
            // The levels may lie in different chunks with different owners, so the image gets one
            // keeper that holds on to all of them.
            image.keeper = KeepAll(std::move(keepers));
            _contents->images.push_back(std::move(image));
        }
    }

    // Each clip is decoded here, so that a bundle whose sound is damaged is refused like any
    // other damage, naming the clip, instead of playing silence later.
    void ReadAudioClips() {
        const json* clips = OptionalMember(_table, "audioClips");
        if (!clips)
            return;
        const json& list = ListAt(*clips, Quoted("audioClips"));
        for (size_t i = 0; i < list.size(); ++i) {
            std::string where = "audio clip " + std::to_string(i);
            const json& record = ObjectAt(list[i], where);
            std::string name = Text(Member(record, "name", where), where + " name");
            where += " " + Quoted(name);
            const std::string encoding =
                Text(Member(record, "encoding", where), where + " encoding");
            if (encoding == kPcmAudioEncoding) {
                const int channels =
                    static_cast<int>(Integer(Member(record, "channels", where), 1,
                                             kMaxBundleAudioChannels, where + " channels"));
                const int frequency =
                    static_cast<int>(Integer(Member(record, "frequency", where), 1,
                                             kMaxBundleAudioFrequency, where + " frequency"));
                const auto samples = ChunkOf<float>(Member(record, "data", where), where);
                // Samples are interleaved, so a frame is one sample per channel: 7 samples in 2
                // channels would leave half a frame at the end.
                if (samples.values.size() % static_cast<size_t>(channels) != 0)
                    Fail(where + " has " + std::to_string(samples.values.size()) +
                         " samples, not a whole number of " + std::to_string(channels) +
                         "-channel frames");
                // The samples are copied into a vector that is handed over, so a clip made here
                // does not rely on the chunk's memory.
                _contents->audioClips.push_back(AudioClip::FromSamples(
                    std::move(name), channels, frequency,
                    std::vector<float>(samples.values.begin(), samples.values.end())));
                continue;
            }
            const std::optional<AudioType> type = AudioTypeFromName(encoding);
            if (!type || *type == AudioType::UNKNOWN)
                Fail(where + " has the unknown encoding " + Quoted(encoding));
            const Chunk& file = ChunkAt(Member(record, "data", where), where);
            // Only a FormatException is reworded to name the clip; other exceptions pass through.
            // `name` is moved away in the call, so the message relies on the copy already in
            // `where`.
            try {
                _contents->audioClips.push_back(
                    DecodeAudioClip(std::move(name), file.bytes, *type));
            } catch (const FormatException& error) {
                std::string reason = error.what();
                if (reason.ends_with('.'))
                    reason.pop_back();  // the bundle's message ends with its own
                Fail(where + " does not decode: " + reason);
            }
        }
    }

    void ReadTextures() {
        const json& textures = Section("textures");
        for (size_t i = 0; i < textures.size(); ++i) {
            std::string where = "texture " + std::to_string(i);
            const json& record = ObjectAt(textures[i], where);
            BundleContents::TextureData texture;
            texture.name = Text(Member(record, "name", where), where + " name");
            where += " " + Quoted(texture.name);
            texture.image =
                Index(Member(record, "image", where), _contents->images.size(), where + " image");
            // The stored number is cast straight to the enum, here and for the filter, so the
            // enumerators must keep the values the format gives them. The range check keeps out
            // numbers that name no mode.
            texture.wrap = static_cast<TextureWrapMode>(
                Integer(Member(record, "wrap", where), 0, 2, where + " wrap mode"));
            texture.filter = static_cast<FilterMode>(
                Integer(Member(record, "filter", where), 0, 2, where + " filter mode"));
            texture.mipMaps = Flag(Member(record, "mipmaps", where), where + " mipmaps");
            _contents->textures.push_back(std::move(texture));
        }
    }

    // The triangle indices of a chunk of `indexSize`-byte indices, as 32-bit values: 16-bit ones
    // are widened into a buffer of their own.
    BundleContents::Array<uint32_t> ReadIndices(const json& reference, size_t indexSize,
                                                size_t vertexCount, const std::string& where) {
        BundleContents::Array<uint32_t> indices;
        // ReadMeshes has refused other sizes than 2 and 4, so the second branch means 16-bit
        // indices.
        if (indexSize == 4) {
            indices = ChunkOf<uint32_t>(reference, where);
        } else {
            const BundleContents::Array<uint16_t> narrow = ChunkOf<uint16_t>(reference, where);
            // Takes 4 bytes for each index in place of 2. The result is kept alive by this buffer
            // alone and does not hold on to the 16-bit chunk.
            auto wide = std::make_shared<ChunkBuffer>(narrow.values.size() * sizeof(uint32_t));
            auto* values = reinterpret_cast<uint32_t*>(wide->Bytes().data());
            std::copy(narrow.values.begin(), narrow.values.end(), values);
            indices.values = {values, narrow.values.size()};
            indices.keeper = std::move(wide);
        }
        if (indices.values.size() % 3 != 0)
            Fail(where + " has " + std::to_string(indices.values.size()) +
                 " indices, not whole triangles");
        // Holds the indices against this mesh's own vertex count, so that each one returned lies
        // inside the vertex array. In a mesh without vertices any index fails, and only empty
        // sub-meshes pass.
        for (uint32_t index : indices.values) {
            if (index >= vertexCount)
                Fail(where + " has the triangle index " + std::to_string(index) + ", past its " +
                     std::to_string(vertexCount) + " vertices");
        }
        return indices;
    }

    void ReadMeshes() {
        const json& meshes = Section("meshes");
        for (size_t i = 0; i < meshes.size(); ++i) {
            std::string where = "mesh " + std::to_string(i);
            const json& record = ObjectAt(meshes[i], where);
            BundleContents::MeshData mesh;
            mesh.name = Text(Member(record, "name", where), where + " name");
            where += " " + Quoted(mesh.name);
            mesh.vertices =
                ChunkOf<Vector3>(Member(record, "vertices", where), where + " vertices");
            const size_t vertexCount = mesh.vertices.values.size();
            if (vertexCount > UINT32_MAX)
                Fail(where + " has more vertices than 32-bit indices reach");
            // The element type comes from the array passed in, so each key is read as what its
            // member of MeshData holds. A missing key leaves the array as it is; one that is
            // present must match the vertex count, so that one index fits all the arrays.
            auto perVertex = [&](const char* key, auto& array) {
                const json* reference = OptionalMember(record, key);
                if (!reference)
                    return;
                using T = typename std::decay_t<decltype(array.values)>::value_type;
                array = ChunkOf<T>(*reference, where + " " + key);
                if (array.values.size() != vertexCount)
                    Fail(where + " has " + std::to_string(array.values.size()) + " " + key +
                         " for " + std::to_string(vertexCount) + " vertices");
            };
            perVertex("normals", mesh.normals);
            perVertex("tangents", mesh.tangents);
            perVertex("uv", mesh.uv);
            perVertex("colors", mesh.colors);
            const json& indexSizeValue = Member(record, "indexSize", where);
            const auto indexSize =
                static_cast<size_t>(Integer(indexSizeValue, 2, 4, where + " indexSize"));
            // The range check lets 3 through, as it knows only a lowest and a highest value.
            if (indexSize == 3)
                Fail(where + " indexSize is 3, not 2 or 4");
            // Sixteen bits reach the indices 0 to 65535, which makes 65536 vertices; a further one
            // could not be addressed.
            if (indexSize == 2 && vertexCount > kMaxShortIndexVertices)
                Fail(where + " has " + std::to_string(vertexCount) +
                     " vertices, too many for 16-bit indices");
            const json& subMeshes =
                ListAt(Member(record, "subMeshes", where), where + " sub-meshes");
            for (size_t s = 0; s < subMeshes.size(); ++s)
                mesh.subMeshes.push_back(ReadIndices(subMeshes[s], indexSize, vertexCount,
                                                     where + " sub-mesh " + std::to_string(s)));
            const json& bounds = ObjectAt(Member(record, "bounds", where), where + " bounds");
            mesh.bounds.center =
                ReadVector3(Member(bounds, "center", where + " bounds"), where + " bounds centre");
            mesh.bounds.extents = ReadVector3(Member(bounds, "extents", where + " bounds"),
                                              where + " bounds extents");
            const Vector3 extents = mesh.bounds.extents;
            // Zero passes, which a flat mesh needs along its thin axis.
            if (extents.x < 0 || extents.y < 0 || extents.z < 0)
                Fail(where + " has negative bounds extents");
            _contents->meshes.push_back(std::move(mesh));
        }
    }

    void ReadMaterials() {
        const json& materials = Section("materials");
        for (size_t i = 0; i < materials.size(); ++i) {
            std::string where = "material " + std::to_string(i);
            const json& record = ObjectAt(materials[i], where);
            BundleContents::MaterialData material;
            material.name = Text(Member(record, "name", where), where + " name");
            where += " " + Quoted(material.name);
            const std::string shader = Text(Member(record, "shader", where), where + " shader");
            // An empty name skips the lookup and is no failure. A name that Shader::Find does not
            // know is one, so shaders have to be registered before the bundle is read.
            if (!shader.empty()) {
                material.shader = Shader::Find(shader);
                if (!material.shader)
                    Fail(where + " uses the unknown shader " + Quoted(shader));
            }
            // The JSON library iterates over an object in key order, so this list and the two
            // after it come out sorted by name, not in the order of the text.
            for (const auto& [name, value] :
                 ObjectAt(Member(record, "colors", where), where + " colours").items())
                material.colors.emplace_back(name, ReadColor(value, where + " colour " + name));
            for (const auto& [name, value] :
                 ObjectAt(Member(record, "floats", where), where + " floats").items())
                material.floats.emplace_back(name, Float(value, where + " float " + name));
            for (const auto& [name, value] :
                 ObjectAt(Member(record, "textures", where), where + " textures").items()) {
                const std::string slotWhere = where + " texture " + name;
                const json& slot = ObjectAt(value, slotWhere);
                BundleContents::TextureSlotData data{name, std::nullopt, {}, {}};
                // A null or missing texture leaves the slot empty but does not drop it: the scale
                // and offset are required either way.
                if (const json* texture = OptionalMember(slot, "texture"))
                    data.texture = Index(*texture, _contents->textures.size(), slotWhere);
                data.scale = ReadVector2(Member(slot, "scale", slotWhere), slotWhere + " scale");
                data.offset = ReadVector2(Member(slot, "offset", slotWhere), slotWhere + " offset");
                material.textures.push_back(std::move(data));
            }
            _contents->materials.push_back(std::move(material));
        }
    }

    const std::map<std::string, size_t>& DeclaredFields(const std::string& type,
                                                        const Component& prototype) {
        // Each type name is visited once, and later components of that type share the result. The
        // reference stays valid while further types are added, because inserting into a std::map
        // does not move its entries.
        auto known = _declared.find(type);
        if (known != _declared.end())
            return known->second;
        FieldTypes fields;
        // VisitOwnFields is not const, hence the cast. ReadComponent creates the prototype as a
        // non-const object, so casting the const away is well defined.
        const_cast<Component&>(prototype).VisitOwnFields(fields);
        return _declared.emplace(type, std::move(fields.types)).first->second;
    }

    BundleContents::ComponentData ReadComponent(const json& value, const std::string& where) {
        const json& record = ObjectAt(value, where);
        BundleContents::ComponentData component;
        component.type = Text(Member(record, "type", where), where + " type");
        // The component is made only to learn about its type: which fields it declares, and
        // whether it is an audio source, mesh filter or mesh renderer. It is destroyed on return,
        // and what remains is the data in ComponentData. This happens for each record, so the
        // constructor runs as often as the type occurs.
        const std::unique_ptr<Component> prototype = ComponentTypes::Create(component.type);
        if (!prototype)
            Fail(where + " has the unknown component type " + Quoted(component.type));
        const std::string typeWhere = where + " (" + component.type + ")";
        const auto& declared = DeclaredFields(component.type, *prototype);
        for (const auto& [name, tagged] :
             ObjectAt(Member(record, "fields", typeWhere), typeWhere + " fields").items()) {
            const std::string fieldWhere = typeWhere + " field " + name;
            auto type = declared.find(name);
            if (type == declared.end())
                Fail(fieldWhere + " is not a field of that type");
            const std::string_view expected = kBundleFieldTypes[type->second];
            // The value must be an object with exactly one key, the declared tag. For a field
            // declared as float, {"float": 60} passes and 60 goes to ReadFieldValue; {"int": 60}
            // is refused although the number would fit. Testing the size first means begin() is
            // used only when there is an entry.
            if (!tagged.is_object() || tagged.size() != 1 || tagged.begin().key() != expected)
                Fail(fieldWhere + " is not tagged as the " + std::string(expected) +
                     " it is declared as");
            component.fields.emplace_back(
                name, ReadFieldValue(type->second, tagged.begin().value(), fieldWhere));
        }
        if (const json* enabled = OptionalMember(record, "enabled"))
            component.enabled = Flag(*enabled, typeWhere + " enabled");
        // The cast also accepts classes derived from AudioSource, and the two below work the same
        // way. References are read only for the kind of component they belong to, so a "clip" on a
        // camera is passed over without an error.
        if (dynamic_cast<const AudioSource*>(prototype.get())) {
            if (const json* clip = OptionalMember(record, "clip"))
                component.clip = Index(*clip, _contents->audioClips.size(), typeWhere + " clip");
        }
        if (dynamic_cast<const MeshFilter*>(prototype.get())) {
            if (const json* mesh = OptionalMember(record, "mesh"))
                component.mesh = Index(*mesh, _contents->meshes.size(), typeWhere + " mesh");
        }
        if (dynamic_cast<const MeshRenderer*>(prototype.get())) {
            if (const json* materials = OptionalMember(record, "materials")) {
                const std::string listWhere = typeWhere + " materials";
                for (const json& material : ListAt(*materials, listWhere))
                    component.materials.push_back(
                        Index(material, _contents->materials.size(), listWhere));
            }
            if (const json* cast = OptionalMember(record, "castShadows"))
                component.castShadows = Flag(*cast, typeWhere + " castShadows");
        }
        return component;
    }

    void ReadObjects() {
        const json& objects = Section("objects");
        for (size_t i = 0; i < objects.size(); ++i) {
            std::string where = "object " + std::to_string(i);
            const json& record = ObjectAt(objects[i], where);
            BundleContents::ObjectData object;
            object.name = Text(Member(record, "name", where), where + " name");
            where += " " + Quoted(object.name);
            object.tag = Text(Member(record, "tag", where), where + " tag");
            object.active = Flag(Member(record, "active", where), where + " active");
            object.position = ReadVector3(Member(record, "position", where), where + " position");
            object.rotation =
                ReadQuaternion(Member(record, "rotation", where), where + " rotation");
            object.scale = ReadVector3(Member(record, "scale", where), where + " scale");
            // Checks against the length of the JSON list and not of _contents->objects, which is
            // still growing: object 0 may name object 5 as its child.
            for (const json& child : ListAt(Member(record, "children", where), where + " children"))
                object.children.push_back(Index(child, objects.size(), where + " child"));
            const json& components =
                ListAt(Member(record, "components", where), where + " components");
            for (size_t c = 0; c < components.size(); ++c)
                object.components.push_back(
                    ReadComponent(components[c], where + " component " + std::to_string(c)));
            _contents->objects.push_back(std::move(object));
        }
    }

    void ReadScenes() {
        const json& scenes = Section("scenes");
        const auto& objects = _contents->objects;
        // Counts how often each object is named, as a child or as a root. The indices were checked
        // when they were read, so they can be used directly.
        std::vector<size_t> placements(objects.size(), 0);
        for (const auto& object : objects) {
            for (size_t child : object.children)
                ++placements[child];
        }
        std::set<std::string> paths;
        for (size_t i = 0; i < scenes.size(); ++i) {
            std::string where = "scene " + std::to_string(i);
            const json& record = ObjectAt(scenes[i], where);
            BundleContents::SceneData scene;
            scene.path = Text(Member(record, "path", where), where + " path");
            where += " " + Quoted(scene.path);
            // "Assets/Scenes/Villa.unity" gives "Villa". Only paths have to differ: two scenes in
            // different folders may end up with the same name.
            scene.name = std::filesystem::path(scene.path).stem().string();
            if (scene.name.empty())
                Fail(where + " has a path without a file name");
            if (!paths.insert(scene.path).second)
                Fail(where + " is listed twice");
            for (const json& root : ListAt(Member(record, "roots", where), where + " roots")) {
                scene.roots.push_back(Index(root, objects.size(), where + " root"));
                ++placements[scene.roots.back()];
            }
            _contents->scenes.push_back(std::move(scene));
        }
        // This has to pass before the walk below, which depends on it: when an object is named at
        // most once, the walk comes to it at most once, and so it ends. Objects named nowhere are
        // left to the last loop.
        for (size_t i = 0; i < objects.size(); ++i) {
            if (placements[i] > 1)
                Fail("object " + std::to_string(i) + " " + Quoted(objects[i].name) + " is placed " +
                     std::to_string(placements[i]) + " times");
        }
        // Every object placed once and reached from a root: the objects form trees.
        std::vector<bool> reached(objects.size(), false);
        for (auto& scene : _contents->scenes) {
            // An explicit list of pending objects takes the place of recursion, so a deep
            // hierarchy does not use up the call stack. Roots count as depth 1: 256 levels pass
            // and an object on the 257th fails.
            std::vector<std::pair<size_t, size_t>> pending;  // object, depth
            for (size_t root : scene.roots)
                pending.emplace_back(root, 1);
            while (!pending.empty()) {
                auto [index, depth] = pending.back();
                pending.pop_back();
                if (depth > kMaxSceneBundleDepth)
                    Fail("scene " + Quoted(scene.path) + " nests objects deeper than " +
                         std::to_string(kMaxSceneBundleDepth) + " levels");
                reached[index] = true;
                ++scene.objectCount;
                for (size_t child : objects[index].children)
                    pending.emplace_back(child, depth + 1);
            }
        }
        // Counting placements alone would miss a cycle. If object 0 has child 1 and object 1 has
        // child 0, each is placed once, neither can be a root as well, and the walk does not come
        // to them, so they are reported here.
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!reached[i])
                Fail("object " + std::to_string(i) + " " + Quoted(objects[i].name) +
                     " belongs to no scene (or is its own ancestor)");
        }
    }

    // Created up front and filled in place by the stages; Contents() hands out this same object
    // once the last stage has finished.
    std::shared_ptr<BundleContents> _contents = std::make_shared<BundleContents>();
    Stage _stage = Stage::Header;
    uint64_t _tocSize = 0;
    uint64_t _dataOffset = 0;
    uint64_t _dataSize = 0;
    uint64_t _checksum = 0;
    // The file position of the next byte to sum, counted from the start of the file and not from
    // the end of the header.
    size_t _summed = 0;
    BundleChecksum _sum;
    bool _tableCompressed = false;
    std::string _tableText;  // a compressed table's text, while it is parsed
    json _table;
    std::vector<Chunk> _chunks;
    uint64_t _decodeTotal = 0;  // the raw bytes of the chunks to decode
    uint64_t _decodedBytes = 0;
    size_t _decodedCount = 0;  // the chunks looked at by the decoding steps
    // For each component type name, its settable fields with the indices of their value types,
    // filled by DeclaredFields.
    std::map<std::string, std::map<std::string, size_t>> _declared;
};

std::shared_ptr<const void> KeepAll(std::vector<std::shared_ptr<const void>> keepers) {
    // Levels often share an owner: chunks used in place are all held by the loaded bytes. Sorting
    // brings equal pointers together so that unique() can drop the repeats. A single owner left
    // over is returned as it is, without another allocation; several go into a shared vector that
    // releases them together. An empty list gives a pointer to an empty vector, not null.
    std::sort(keepers.begin(), keepers.end());
    keepers.erase(std::unique(keepers.begin(), keepers.end()), keepers.end());
    if (keepers.size() == 1)
        return std::move(keepers.front());
    return std::make_shared<const std::vector<std::shared_ptr<const void>>>(std::move(keepers));
}

SceneBundleReader::SceneBundleReader(std::shared_ptr<const std::vector<uint8_t>> bytes)
    : _parser(std::make_unique<Parser>(std::move(bytes))) {}

// Defined here, where Parser is a complete type, because deleting through the unique_ptr needs its
// destructor.
SceneBundleReader::~SceneBundleReader() = default;

float SceneBundleReader::Step() {
    return _parser->Step();
}

bool SceneBundleReader::IsDone() const {
    return _parser->IsDone();
}

std::shared_ptr<BundleContents> SceneBundleReader::Contents() const {
    return _parser->Contents();
}

std::shared_ptr<BundleContents> SceneBundleReader::Read(
    std::shared_ptr<const std::vector<uint8_t>> bytes) {
    SceneBundleReader reader(std::move(bytes));
    // Runs the steps back to back on the calling thread, so the time limits only divide the work
    // and do not shorten it. An exception from a step leaves through here, and the reader is
    // destroyed with what it had read.
    while (!reader.IsDone())
        reader.Step();
    return reader.Contents();
}

}  // namespace Engine
