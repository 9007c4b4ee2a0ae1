#include "shared/content_chunking.h"

#include "shared/launcher_helpers.h"

#include "platform/crypto.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstring>

namespace launcher
{
namespace
{

constexpr std::array<std::uint64_t, 256> MakeGearTable()
{
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0;
    for (std::uint64_t& entry : table)
    {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        entry = z ^ (z >> 31);
    }
    return table;
}

// The top `bits` bits of a 64-bit word.
constexpr std::uint64_t TopBits(unsigned bits)
{
    return bits == 0 ? 0 : bits >= 64 ? ~0ull : ~0ull << (64 - bits);
}

} // namespace

// Computed by the compiler, so the table is a constant of the program like any other.
constinit const std::array<std::uint64_t, 256> kGearTable = MakeGearTable();

std::size_t FastCdcCutLength(const std::uint8_t* data, std::size_t n, const CdcParameters& parameters)
{
    if (n <= parameters.minimum)
    {
        return n;
    }
    unsigned bits = 0;
    while ((std::uint64_t{1} << bits) < parameters.average)
    {
        ++bits;
    }
    const std::uint64_t smallMask = TopBits(bits + 1);
    const std::uint64_t largeMask = TopBits(bits - 1);
    const std::size_t normal = std::min<std::size_t>(parameters.average, n);
    const std::size_t limit = std::min<std::size_t>(parameters.maximum, n);
    std::uint64_t hash = 0;
    std::size_t i = parameters.minimum;
    for (; i < normal; ++i)
    {
        hash = (hash << 1) + kGearTable[data[i]];
        if ((hash & smallMask) == 0)
        {
            return i + 1;
        }
    }
    for (; i < limit; ++i)
    {
        hash = (hash << 1) + kGearTable[data[i]];
        if ((hash & largeMask) == 0)
        {
            return i + 1;
        }
    }
    return limit;
}

bool ChunkFileFastCdc(const std::filesystem::path& path, const CdcParameters& parameters, std::vector<ChunkPiece>& pieces,
                      const std::atomic<std::uint8_t>* stop, std::string* fileSha256)
{
    pieces.clear();
    platform::File file = platform::File::open(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!file.valid())
    {
        return false;
    }
    Sha256Hasher whole;
    whole.open();
    const std::size_t capacity = std::size_t{4} * parameters.maximum;
    std::vector<std::uint8_t> buffer(capacity);
    std::size_t begin = 0;
    std::size_t end = 0;
    bool endOfFile = false;
    std::uint64_t offset = 0;
    for (;;)
    {
        if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0)
        {
            return false;
        }
        if (!endOfFile && end - begin < parameters.maximum)
        {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            begin = 0;
            while (end < capacity)
            {
                const std::optional<std::size_t> read = file.read(buffer.data() + end, capacity - end);
                if (!read)
                {
                    return false;
                }
                if (*read == 0)
                {
                    endOfFile = true;
                    break;
                }
                end += *read;
            }
        }
        if (begin == end)
        {
            break;
        }
        const std::uint8_t* piece = buffer.data() + begin;
        const std::size_t length = FastCdcCutLength(piece, end - begin, parameters);
        whole.updateLarge(piece, length);
        const platform::Sha256Digest digest = platform::Sha256(std::span(piece, length));
        pieces.push_back(ChunkPiece{offset, static_cast<std::uint32_t>(length), platform::HexLower(std::span(digest).first(8))});
        offset += length;
        begin += length;
    }
    const std::string hash = whole.finishHex();
    if (fileSha256 != nullptr)
    {
        *fileSha256 = hash;
    }
    return true;
}

std::string FormatChunkList(const std::vector<ChunkPiece>& pieces)
{
    std::string out;
    for (const ChunkPiece& piece : pieces)
    {
        if (!out.empty())
        {
            out.push_back(',');
        }
        out += PieceKey(piece);
    }
    return out;
}

} // namespace launcher
