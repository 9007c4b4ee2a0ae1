/*
 * Appends files to a launcher image and finds them again by reading the finished program from its
 * end. Writing collects the bytes and index rows in memory, then puts the whole file in place
 * through a temporary one. Reading starts at the fixed trailer, which leads to the index, whose
 * rows lead to the entries; a row is used only after its bounds were checked. The writer emits
 * rows and trailer field by field while the reader relies on the sizes below, so a layout change
 * has to be made on both sides.
 */
#include "launcher/setup_payload.h"

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

namespace launcher::install
{
namespace
{

constexpr char kMagic[8] = {'L', 'M', 'R', 'S', 'P', 'A', 'Y', '1'};
// 28 bytes: image end at 0, index offset at 8, count at 16 and the magic at 20, positions the
// reader uses as plain numbers.
constexpr std::size_t kTrailerSize = 8 + 8 + 4 + sizeof(kMagic);
constexpr std::size_t kRowSize = 2 + 8 + 8;
// More rows than any Setup carries means the trailer is not ours.
constexpr std::uint32_t kMostRows = 64;

// Goes from the last byte down, so the first byte ends up lowest: 5A 00 gives 90. The width must
// be at most 8.
std::uint64_t ReadLittle(const unsigned char* bytes, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
    {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void AppendLittle(std::string& out, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
    {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

bool ReadAt(std::ifstream& in, std::uint64_t offset, char* into, std::uint64_t size)
{
    // An earlier read that ran short leaves its fail bits set, and the next seek and read would
    // then fail as well.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(into, static_cast<std::streamsize>(size));
    // A short read is a failure, but a size of 0 succeeds, which lets an empty entry load.
    return static_cast<std::uint64_t>(in.gcount()) == size;
}

std::optional<std::string> ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Nothing means the file did not open; an empty file gives an empty string and can still be
    // carried.
    if (!in)
    {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
    {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<CarriedPayload> ReadCarriedPayloadIndex(const std::filesystem::path& program)
{
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(program, error);
    // A smaller file has no room for a trailer, and the subtraction of its size below would wrap
    // around.
    if (error || fileSize < kTrailerSize)
    {
        return std::nullopt;
    }
    std::ifstream in(program, std::ios::binary);
    std::array<unsigned char, kTrailerSize> trailer{};
    if (!in || !ReadAt(in, fileSize - kTrailerSize, reinterpret_cast<char*>(trailer.data()), kTrailerSize) ||
        std::memcmp(trailer.data() + 20, kMagic, sizeof(kMagic)) != 0)
    {
        return std::nullopt;
    }
    CarriedPayload payload;
    payload.imageEnd = ReadLittle(trailer.data(), 8);
    // The stored offset must agree with the file's size: with two rows in 381 bytes the index
    // starts at 381 - 28 - 36 = 317.
    const std::uint64_t indexOffset = ReadLittle(trailer.data() + 8, 8);
    const auto count = static_cast<std::uint32_t>(ReadLittle(trailer.data() + 16, 4));
    // The index sits right before the trailer and the entries between the image and the index.
    if (count > kMostRows || indexOffset != fileSize - kTrailerSize - std::uint64_t{count} * kRowSize ||
        payload.imageEnd > indexOffset)
    {
        return std::nullopt;
    }
    std::string rows(std::size_t{count} * kRowSize, '\0');
    if (!ReadAt(in, indexOffset, rows.data(), rows.size()))
    {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto* row = reinterpret_cast<const unsigned char*>(rows.data()) + std::size_t{i} * kRowSize;
        const auto id = static_cast<std::uint16_t>(ReadLittle(row, 2));
        const CarriedEntry entry{ReadLittle(row + 2, 8), ReadLittle(row + 10, 8)};
        // Compares the size with the room left before the index instead of adding offset and size,
        // a sum that could overflow. The offset test before it keeps that subtraction from
        // wrapping. A repeated id refuses the whole index.
        if (entry.offset < payload.imageEnd || entry.offset > indexOffset || entry.size > indexOffset - entry.offset ||
            !payload.entries.emplace(id, entry).second)
        {
            return std::nullopt;
        }
    }
    return payload;
}

std::map<std::uint16_t, std::string> LoadCarriedPayload(const std::filesystem::path& program)
{
    const std::optional<CarriedPayload> payload = ReadCarriedPayloadIndex(program);
    if (!payload)
    {
        return {};
    }
    std::ifstream in(program, std::ios::binary);
    std::map<std::uint16_t, std::string> resources;
    for (const auto& [id, entry] : payload->entries)
    {
        // The index check has already kept the size within the file, so a damaged row cannot ask
        // for a huge buffer.
        std::string bytes(entry.size, '\0');
        if (!in || !ReadAt(in, entry.offset, bytes.data(), entry.size))
        {
            // One entry that cannot be read drops those already loaded: the caller gets all of
            // them or none.
            return {};
        }
        resources.emplace(id, std::move(bytes));
    }
    return resources;
}

bool WriteSetupProgram(const std::filesystem::path& launcher,
                       const std::vector<std::pair<std::uint16_t, std::filesystem::path>>& files,
                       const std::filesystem::path& output, std::string& reason)
{
    const std::optional<std::string> image = ReadWhole(launcher);
    if (!image)
    {
        reason = "cannot read " + launcher.string();
        return false;
    }
    // Packing on top would make the old entries and trailer part of the new image, and only the
    // new index would be found.
    if (ReadCarriedPayloadIndex(launcher))
    {
        reason = launcher.string() + " already carries programs";
        return false;
    }
    std::string out = *image;
    std::string index;
    std::set<std::uint16_t> seen;
    for (const auto& [id, path] : files)
    {
        const std::optional<std::string> bytes = ReadWhole(path);
        if (!bytes)
        {
            reason = "cannot read " + path.string();
            return false;
        }
        if (!seen.insert(id).second)
        {
            reason = "id " + std::to_string(id) + " is given twice";
            return false;
        }
        AppendLittle(index, id, 2);
        // Taken before the bytes are appended: after a 304-byte image the first entry starts at
        // 304 and, if it has 13 bytes, the second at 317.
        AppendLittle(index, out.size(), 8);
        AppendLittle(index, bytes->size(), 8);
        out += *bytes;
    }
    const std::uint64_t indexOffset = out.size();
    out += index;
    AppendLittle(out, image->size(), 8);
    AppendLittle(out, indexOffset, 8);
    AppendLittle(out, files.size(), 4);
    out.append(kMagic, sizeof(kMagic));

    // Sits beside the output so the final rename stays in one folder; a failed write leaves a
    // previous output untouched.
    std::filesystem::path temporary = output;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        // Pushes buffered bytes out now, so a full disk shows in the test below and not unseen
        // when the stream closes.
        file.flush();
        if (!file)
        {
            reason = "cannot write " + temporary.string();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::permissions(temporary,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 error);
    if (!error)
    {
        std::filesystem::rename(temporary, output, error);
    }
    if (error)
    {
        reason = "cannot put " + output.string() + " in place: " + error.message();
        // Reusing error is fine here, since the reason already holds its message.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace launcher::install
