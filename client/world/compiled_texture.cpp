#include "client/world/compiled_texture.h"

#include "client/data/cooked/cooked_container.h"
#include "client/world/ntex_scramble.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using platform::gpu::Format;

constexpr std::uint8_t kNtexMagic[8] = {0xAB, 'N', 'T', 'E', 'X', 0xBB, 0x0D, 0x0A};
constexpr std::uint8_t kKtx2Identifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '2',
                                              '0',  0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kLevelEntryBytes = 24;
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = 67108864;
constexpr std::string_view kFileLevelsKey = "quillmere.fileLevels";

std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
    {
        value = value << 8 | bytes[offset + static_cast<std::size_t>(i)];
    }
    return value;
}

std::uint64_t U64(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint64_t{U32(bytes, offset)} | std::uint64_t{U32(bytes, offset + 4)} << 32;
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void PutU64(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value)
{
    PutU32(bytes, offset, static_cast<std::uint32_t>(value));
    PutU32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

[[noreturn]] void Ktx2Error(const std::string& text)
{
    throw std::runtime_error("KTX2: " + text);
}

// [offset, offset + length) inside a file of `size` bytes, without overflow.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

std::vector<CompiledFormat> MakeFormatTable()
{
    constexpr std::uint32_t kAll = 0xFFFFFFFF;
    return {
        {37,
         Format::R8G8B8A8Unorm,
         0,
         1,
         0,
         {{0, 8, 0, 0, 255}, {8, 8, 1, 0, 255}, {16, 8, 2, 0, 255}, {24, 8, 15, 0, 255}}},
        {133, Format::BC1Unorm, 8, 128, 0, {{0, 64, 1, 0, kAll}}},
        {135, Format::BC2Unorm, 16, 129, 0, {{0, 64, 15, 0, kAll}, {64, 64, 0, 0, kAll}}},
        {137, Format::BC3Unorm, 16, 130, 0, {{0, 64, 15, 0, kAll}, {64, 64, 0, 0, kAll}}},
        {145, Format::BC7Unorm, 16, 134, 136, {{0, 128, 0, 0, kAll}}},
        {139, Format::BC4Unorm, 8, 131, 0, {{0, 64, 0, 0, kAll}}},
        {141, Format::BC5Unorm, 16, 132, 0, {{0, 64, 0, 0, kAll}, {64, 64, 1, 0, kAll}}},
    };
}

struct LevelShape
{
    std::uint32_t rowBytes = 0;
    std::uint32_t rowCount = 0;
};

LevelShape ShapeOf(const CompiledFormat& format, std::uint32_t width, std::uint32_t height)
{
    if (format.blockBytes == 0)
    {
        return {4 * width, height};
    }
    return {format.blockBytes * ((width + 3) / 4), (height + 3) / 4};
}

bool DfdMatches(std::span<const std::uint8_t> stored, const std::vector<std::uint32_t>& expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        if (U32(stored, i * 4) != expected[i])
        {
            return false;
        }
    }
    return true;
}

// The value of "quillmere.fileLevels" (0 when the key is absent) from the key/value block.
std::uint32_t ReadFileLevels(std::span<const std::uint8_t> block)
{
    std::uint32_t fileLevels = 0;
    std::size_t position = 0;
    while (block.size() - position >= 4)
    {
        const std::uint32_t length = U32(block, position);
        const std::size_t start = position + 4;
        if (length == 0 || length > block.size() - start)
        {
            Ktx2Error("a key/value entry runs past its data");
        }
        const std::span<const std::uint8_t> entry = block.subspan(start, length);
        const auto zero = std::find(entry.begin(), entry.end(), std::uint8_t{0});
        if (zero == entry.end())
        {
            Ktx2Error("a key/value key has no end");
        }
        const auto keyLength = static_cast<std::size_t>(zero - entry.begin());
        const std::string_view key(reinterpret_cast<const char*>(entry.data()), keyLength);
        if (key == kFileLevelsKey)
        {
            const std::span<const std::uint8_t> value = entry.subspan(keyLength + 1);
            if (value.empty() || value.size() > 3 || value.back() != 0)
            {
                Ktx2Error("quillmere.fileLevels is not a short number");
            }
            std::uint32_t number = 0;
            for (std::size_t i = 0; i + 1 < value.size(); ++i)
            {
                if (value[i] < '0' || value[i] > '9')
                {
                    Ktx2Error("quillmere.fileLevels is not a number");
                }
                number = number * 10 + (value[i] - '0');
            }
            // Files hold the key once; should one repeat it, the last value counts.
            fileLevels = number;
        }
        position = std::min(block.size(), (start + length + 3) & ~std::size_t{3});
    }
    return fileLevels;
}

} // namespace

NtexScramble IdentityNtexScramble()
{
    NtexScramble scramble;
    for (std::uint8_t k = 0; k < 17; ++k)
    {
        scramble.order[k] = k;
    }
    return scramble;
}

NtexScramble ParseNtexScramble(std::string_view text)
{
    std::vector<std::uint64_t> numbers;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == ' ' || text[i] == ',' || text[i] == '\t' || text[i] == '\n')
        {
            ++i;
            continue;
        }
        if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X")
        {
            i += 2;
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value, 16);
        if (error != std::errc{} ||
            (end != text.data() + text.size() && *end != ' ' && *end != ',' && *end != '\t' && *end != '\n'))
        {
            throw std::runtime_error(
                "NTEX: the texture scramble setting is not a list of hexadecimal numbers");
        }
        numbers.push_back(value);
        i = static_cast<std::size_t>(end - text.data());
    }
    if (numbers.empty())
    {
        return IdentityNtexScramble();
    }
    if (numbers.size() != 37)
    {
        throw std::runtime_error("NTEX: the texture scramble setting needs 37 numbers");
    }
    NtexScramble scramble;
    std::array<bool, 17> seen{};
    for (std::size_t k = 0; k < 17; ++k)
    {
        if (numbers[k] > 16 || seen[numbers[k]])
        {
            throw std::runtime_error("NTEX: the texture scramble order is not a permutation of 0 to 16");
        }
        seen[numbers[k]] = true;
        scramble.order[k] = static_cast<std::uint8_t>(numbers[k]);
        if (numbers[17 + k] > 0xFFFFFFFFu)
        {
            throw std::runtime_error("NTEX: a texture scramble header mask is wider than 32 bits");
        }
        scramble.headerMasks[k] = static_cast<std::uint32_t>(numbers[17 + k]);
    }
    for (std::size_t k = 0; k < 3; ++k)
    {
        scramble.levelMasks[k] = numbers[34 + k];
    }
    return scramble;
}

const NtexScramble& BuildNtexScramble()
{
    static const NtexScramble scramble = ParseNtexScramble(kNtexScrambleSetting);
    return scramble;
}

const CompiledFormat& FindCompiledFormat(std::uint32_t vkFormat)
{
    static const std::vector<CompiledFormat> table = MakeFormatTable();
    for (const CompiledFormat& row : table)
    {
        if (row.vkFormat == vkFormat)
        {
            return row;
        }
    }
    throw std::runtime_error("KTX2: Vulkan format " + std::to_string(vkFormat) +
                             " is not one the client reads");
}

std::vector<std::uint32_t> BuildExpectedDfd(const CompiledFormat& format, std::uint32_t model)
{
    const auto samples = static_cast<std::uint32_t>(format.samples.size());
    const std::uint32_t blockSize = 24 + 16 * samples;
    std::vector<std::uint32_t> words = {4 + blockSize,
                                        0,
                                        blockSize << 16 | 2,
                                        model | 0x10100,
                                        format.blockBytes != 0 ? 0x303u : 0u,
                                        format.blockBytes != 0 ? format.blockBytes : 4u,
                                        0};
    for (const auto& [offset, length, channel, lower, upper] : format.samples)
    {
        words.push_back(((channel << 8) | (length - 1)) << 16 | offset);
        words.push_back(0);
        words.push_back(lower);
        words.push_back(upper);
    }
    return words;
}

std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t side = std::max(width, height);
    std::uint32_t count = 1;
    while (side > 1)
    {
        side /= 2;
        ++count;
    }
    return count;
}

std::vector<std::uint8_t> UnwrapNtex(std::span<const std::uint8_t> bytes, const NtexScramble& scramble)
{
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kNtexMagic, sizeof kNtexMagic) != 0)
    {
        throw std::runtime_error("NTEX: not an NTEX texture");
    }
    if (U32(bytes, 8) != CookedReleaseStamp())
    {
        throw std::runtime_error("NTEX: texture was cooked for a different client release");
    }
    std::vector<std::uint8_t> ktx(bytes.begin(), bytes.end());
    std::array<std::uint32_t, 17> header{};
    for (std::size_t k = 0; k < 17; ++k)
    {
        header[k] = U32(bytes, 12 + 4 * std::size_t{scramble.order[k]}) ^ scramble.headerMasks[k];
    }
    for (std::size_t k = 0; k < 17; ++k)
    {
        PutU32(ktx, 12 + 4 * k, header[k]);
    }
    std::memcpy(ktx.data(), kKtx2Identifier, sizeof kKtx2Identifier);
    const std::uint64_t levelCount = header[7];
    if ((ktx.size() - kHeaderBytes) / kLevelEntryBytes < levelCount)
    {
        throw std::runtime_error("NTEX level index runs past the file");
    }
    for (std::uint64_t level = 0; level < levelCount; ++level)
    {
        for (std::size_t field = 0; field < 3; ++field)
        {
            const std::size_t offset =
                kHeaderBytes + static_cast<std::size_t>(level) * kLevelEntryBytes + 8 * field;
            PutU64(ktx, offset, U64(ktx, offset) ^ scramble.levelMasks[field]);
        }
    }
    return ktx;
}

TextureImage ReadKtx2Texture(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderBytes ||
        std::memcmp(bytes.data(), kKtx2Identifier, sizeof kKtx2Identifier) != 0)
    {
        Ktx2Error("not a KTX 2.0 file");
    }
    const CompiledFormat& format = FindCompiledFormat(U32(bytes, 12));
    const std::uint32_t width = U32(bytes, 20);
    const std::uint32_t height = U32(bytes, 24);
    const std::uint32_t levelCount = U32(bytes, 40);
    if (U32(bytes, 16) != 1 || U32(bytes, 28) != 0 || U32(bytes, 32) != 0 || U32(bytes, 36) != 1 ||
        U32(bytes, 44) != 0)
    {
        Ktx2Error("only uncompressed 2D textures with one face and one layer are read");
    }
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        std::uint64_t{width} * height > kMaxPixels)
    {
        Ktx2Error("dimension budget exceeded");
    }
    if (format.vkFormat == 145 && (width % 4 != 0 || height % 4 != 0))
    {
        Ktx2Error("BC7 texture is not whole blocks");
    }
    if (levelCount != FullMipCount(width, height))
    {
        Ktx2Error("the mip chain is incomplete");
    }
    if (U64(bytes, 64) != 0 || U64(bytes, 72) != 0)
    {
        Ktx2Error("unexpected supercompression global data");
    }
    const std::uint64_t indexEnd = kHeaderBytes + std::uint64_t{levelCount} * kLevelEntryBytes;
    if (bytes.size() < indexEnd)
    {
        Ktx2Error("truncated level index");
    }

    const std::uint64_t dfdOffset = U32(bytes, 48);
    const std::uint64_t dfdLength = U32(bytes, 52);
    const std::vector<std::uint32_t> expected = BuildExpectedDfd(format, format.colourModel);
    bool dfdGood = dfdOffset >= indexEnd && dfdLength == expected.size() * 4 &&
                   Inside(dfdOffset, dfdLength, bytes.size());
    if (dfdGood)
    {
        const auto stored =
            bytes.subspan(static_cast<std::size_t>(dfdOffset), static_cast<std::size_t>(dfdLength));
        dfdGood = DfdMatches(stored, expected) ||
                  (format.alsoAcceptedModel != 0 &&
                   DfdMatches(stored, BuildExpectedDfd(format, format.alsoAcceptedModel)));
    }
    if (!dfdGood)
    {
        Ktx2Error("the data format descriptor does not match the format");
    }

    const std::uint64_t kvdOffset = U32(bytes, 56);
    const std::uint64_t kvdLength = U32(bytes, 60);
    if (!Inside(kvdOffset, kvdLength, bytes.size()) || (kvdLength != 0 && kvdOffset < indexEnd))
    {
        Ktx2Error("key/value data out of bounds");
    }
    const std::uint32_t fileLevels = ReadFileLevels(
        bytes.subspan(static_cast<std::size_t>(kvdOffset), static_cast<std::size_t>(kvdLength)));
    if (fileLevels < 1 || fileLevels > levelCount)
    {
        Ktx2Error("quillmere.fileLevels is missing or larger than the chain");
    }

    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = format.format;
    const std::uint64_t alignment = format.blockBytes != 0 ? format.blockBytes : 4;
    for (std::uint32_t i = 0; i < levelCount; ++i)
    {
        const std::size_t entry = kHeaderBytes + std::size_t{i} * kLevelEntryBytes;
        const std::uint64_t offset = U64(bytes, entry);
        const std::uint64_t length = U64(bytes, entry + 8);
        const LevelShape shape = ShapeOf(format, std::max(1u, width >> i), std::max(1u, height >> i));
        const std::uint64_t size = std::uint64_t{shape.rowBytes} * shape.rowCount;
        if (length != size || U64(bytes, entry + 16) != size || offset < indexEnd ||
            offset % alignment != 0 || !Inside(offset, length, bytes.size()))
        {
            Ktx2Error("a level does not match its size or lies outside the file");
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        TextureMip level{shape.rowBytes, shape.rowCount,
                         std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(length))};
        if (i == 0)
        {
            image.base = std::move(level);
        }
        else if (i < fileLevels)
        {
            image.mips.push_back(std::move(level));
        }
        else
        {
            image.cookedMips.push_back(std::move(level));
        }
    }
    return image;
}

TextureImage DecodeCompiledTexture(std::span<const std::uint8_t> bytes, const NtexScramble& scramble)
{
    return ReadKtx2Texture(UnwrapNtex(bytes, scramble));
}

} // namespace native
