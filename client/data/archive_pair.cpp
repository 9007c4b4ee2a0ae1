/*
 * Opens a two-file archive, turns its index into in-memory maps once, then serves lookups and byte
 * ranges from the payload. OpenOriginalArchive checks the sizes, picks the layout and runs
 * parseDirectory, which walks the folder tree recursively with one shared Cursor and fills
 * entries_; baseNames_ is derived from that afterwards. Lookups go through AssetNameKey, so the
 * keys built while parsing must have the same form: ASCII upper case, with the folder part ending
 * in a backslash. After opening, the maps no longer change, and payload reads take readLock_.
 */
#include "client/data/archive_pair.h"

#include "client/data/asset_name.h"
#include "client/foundation/game_text.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::uint64_t kMaxIndexBytes = 33554432;
constexpr std::uint64_t kMaxReadLimit = 268435456;
constexpr std::uint32_t kMaxNameLength = 1024;
// One bound for three things: distinct indexed folders, file records in the whole archive and
// child folders of a single folder.
constexpr std::uint32_t kMaxCount = 100000;
constexpr int kMaxDepth = 32;

// The loop runs one step past the end so that the last part is pushed too: "a\b" gives "a" and
// "b", and an empty text gives one empty part. The views point into the caller's text.
std::vector<std::string_view> SplitBackslash(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || text[i] == '\\')
        {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Path order: component by component.
bool PathLess(const std::string& a, const std::string& b)
{
    // A plain string comparison would put "a b\x" before "a\x", since a space sorts below a
    // backslash; by components "a" comes before "a b".
    const auto pa = SplitBackslash(a);
    const auto pb = SplitBackslash(b);
    return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

// Turns a refusal thrown by KvpakCheckEntryName into false, so that one bad name skips a record
// instead of failing the whole archive.
bool PassesEntryNameRules(std::string_view bytes)
{
    try
    {
        KvpakCheckEntryName(bytes);
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

std::u16string AnsiToWide(std::string_view bytes)
{
    return MultiByteToWideText(platform::kCpAcp, 0, bytes);
}

} // namespace

// Reads the index front to back. Both readers check left() before moving, so pos never passes size
// and the subtraction in left() cannot wrap.
struct OriginalArchive::Cursor
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;

    std::size_t left() const { return size - pos; }
    std::uint64_t number(std::size_t width)
    {
        if (left() < width)
            RaiseAssetError("KVH index is truncated");
        std::uint64_t value = 0;
        // Low byte first: the bytes 01 02 00 00 give 0x0201, which is 513.
        for (std::size_t i = 0; i < width; ++i)
            value |= static_cast<std::uint64_t>(data[pos + i]) << (8 * i);
        pos += width;
        return value;
    }
    std::string name()
    {
        const auto length = static_cast<std::uint32_t>(number(4));
        if (length > kMaxNameLength || length > left())
            RaiseAssetError("KVH invalid filename length");
        const char* start = reinterpret_cast<const char*>(data + pos);
        pos += length;
        // The cursor moves by the stored length, but the text stops at the first zero byte within
        // it.
        return std::string(start, strnlen(start, length));
    }
};

bool IsArchivePairPath(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u"\\/");
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0)
        return false;
    std::u16string_view extension = name.substr(dot);
    // Drops a stream suffix, so "data.kvh:x" is judged by ".kvh".
    extension = extension.substr(0, extension.find(u':'));
    return EqualsIgnoreAsciiCase(extension, u".kvh") || EqualsIgnoreAsciiCase(extension, u".kvf");
}

// Multiplies by 33 and adds each byte, wrapping at 32 bits: "a" and "A" both give 5381 * 33 + 97 =
// 177670. Folding ASCII case here lets find() hash an upper-cased name and still meet the hash of
// the name as written. Bytes from 0x80 up count as negative numbers.
std::uint32_t ArchiveNameHash(std::string_view name)
{
    std::uint32_t hash = 5381;
    for (char c : name)
    {
        std::int32_t value = static_cast<std::int8_t>(c);
        if (c >= 'A' && c <= 'Z')
            value += 32;
        hash = hash * 33 + static_cast<std::uint32_t>(value);
    }
    return hash;
}

std::unique_ptr<OriginalArchive> OpenOriginalArchive(const std::filesystem::path& path,
                                                     std::uint64_t readLimit)
{
    auto archive = std::make_unique<OriginalArchive>();
    std::filesystem::path indexPath = path;
    std::filesystem::path payloadPath = path;
    // Both files must open before the limit is checked, so a missing half is reported ahead of a
    // bad read limit.
    archive->index_ = ArchiveInputFile::open(indexPath.replace_extension(".kvh"));
    archive->payload_ = ArchiveInputFile::open(payloadPath.replace_extension(".kvf"));
    if (readLimit < 1 || readLimit > kMaxReadLimit)
        RaiseAssetError("KVH/KVF invalid read bound");
    archive->readLimit_ = readLimit;
    const auto indexSize = static_cast<std::uint64_t>(archive->index_.size());
    if (indexSize < 8 || indexSize > kMaxIndexBytes)
        RaiseAssetError("KVH index exceeds supported bounds");

    std::vector<std::uint8_t> index(indexSize);
    // readAt checks against the size taken at opening; this catches an index that has shrunk
    // since.
    const std::int64_t onDisk = archive->index_.currentSize();
    if (onDisk < 0 || static_cast<std::uint64_t>(onDisk) < indexSize)
        RaiseAssetError("Asset archive read outside file");
    archive->index_.readAt(0, index.data(), index.size());

    // The marker counts only in an index of more than 50 bytes, which also keeps the 51-byte start
    // position inside the buffer.
    archive->longOffsets_ = indexSize > 50 && std::memcmp(index.data(), "KVH", 3) == 0;
    OriginalArchive::Cursor cursor{index.data(), index.size(), archive->longOffsets_ ? 51u : 8u};
    try
    {
        archive->parseDirectory(cursor, std::string(), 0, true);
    }
    catch (...)
    {
        std::fill(index.begin(), index.end(), 0);
        throw;
    }

    // Done after parsing, because a folder listed again can still remove entries while the tree is
    // being read.
    for (const auto& [key, entry] : archive->entries_)
    {
        const std::size_t slash = entry.fullPath.rfind('\\');
        const std::string base =
            slash == std::string::npos ? entry.fullPath : entry.fullPath.substr(slash + 1);
        archive->baseNames_[AsciiUpper(base)].push_back(entry.fullPath);
    }
    for (auto& [name, paths] : archive->baseNames_)
        std::sort(paths.begin(), paths.end(), PathLess);

    // The index is no longer needed; leave none of it behind in freed memory.
    std::fill(index.begin(), index.end(), 0);
    return archive;
}

// Reads one folder record: name, file count, files, child count, then the children by recursion. A
// folder that may not be indexed is still read to its end, because the next record starts where
// this one stops.
void OriginalArchive::parseDirectory(Cursor& cursor, const std::string& parentPath, int depth, bool indexed)
{
    if (depth > kMaxDepth || indexedFolders_.size() >= kMaxCount)
        RaiseAssetError("KVH directory depth/count exceeds supported bounds");
    const std::string name = cursor.name();
    const bool isRoot = depth == 0;
    // A false value is handed down to the children, so nothing below a refused folder is indexed.
    // The root is exempt because its name may be empty.
    const bool thisIndexed = indexed && (isRoot || (!name.empty() && name.find('\\') == std::string::npos &&
                                                    PassesEntryNameRules(parentPath + name)));
    const std::string path = isRoot ? (name.empty() ? std::string() : name + "\\") : parentPath + name + "\\";
    const std::string folderKey = AsciiUpper(path);

    if (thisIndexed && !indexedFolders_.insert(folderKey).second)
    {
        // A folder listed again replaces the files of its earlier listing.
        auto first = entries_.lower_bound(EntryKey{folderKey, 0, std::string()});
        // Hash 0 with an empty name is the lowest key a folder can have, so the run starts there.
        // Subfolders have longer folder keys and keep their files.
        auto last = first;
        while (last != entries_.end() && last->first.folder == folderKey)
            ++last;
        entries_.erase(first, last);
    }

    const auto fileCount = cursor.number(4);
    if (fileRecordTotal_ + fileCount > kMaxCount)
        RaiseAssetError("KVH file count exceeds supported bounds");
    fileRecordTotal_ += fileCount;

    const auto payloadSize = static_cast<std::uint64_t>(payload_.size());
    for (std::uint64_t i = 0; i < fileCount; ++i)
    {
        const std::string fileName = cursor.name();
        const std::string fullPath = path + fileName;
        ArchiveEntry entry;
        entry.offset = cursor.number(longOffsets_ ? 8 : 4);
        entry.size = static_cast<std::uint32_t>(cursor.number(4));
        entry.reserved = static_cast<std::uint32_t>(cursor.number(4));
        // Subtracting avoids an overflow that offset + size could cause. With a payload of 100
        // bytes, offset 90 and size 20 fail because 20 > 10.
        if (entry.offset > payloadSize || entry.size > payloadSize - entry.offset)
            RaiseAssetError("KVH extent outside KVF data");
        if (!thisIndexed || fileName.empty() || fileName.find('\\') != std::string::npos ||
            !PassesEntryNameRules(fullPath))
            continue;
        entry.fullPath = fullPath;
        // A name repeated within the folder, ignoring ASCII case, overwrites the earlier record.
        entries_[EntryKey{folderKey, ArchiveNameHash(fileName), AsciiUpper(fileName)}] = std::move(entry);
    }

    const auto childCount = cursor.number(4);
    if (childCount > kMaxCount)
        RaiseAssetError("KVH child directory count exceeds supported bounds");
    for (std::uint64_t i = 0; i < childCount; ++i)
        parseDirectory(cursor, path, depth + 1, thisIndexed);
}

// The returned reference points into entries_ and is valid only while the archive lives. Names
// that break the path rules throw from fromAssetName before the search.
const ArchiveEntry& OriginalArchive::find(std::u16string_view relativePath) const
{
    const AssetNameKey key = AssetNameKey::fromAssetName(relativePath);
    const std::string fileName(key.fileName());
    const auto it = entries_.find(EntryKey{std::string(key.folder()), ArchiveNameHash(fileName), fileName});
    if (it == entries_.end())
        RaiseAssetError("KVH/KVF asset not found: " + key.text());
    return it->second;
}

std::vector<std::uint8_t> OriginalArchive::readExtent(const ArchiveEntry& entry, std::uint64_t start,
                                                      std::uint64_t length) const
{
    // The limit applies to one call, so a larger file can still be fetched in several ranges.
    // Checking it first also bounds the allocation below.
    if (length > readLimit_ || start > entry.size || length > entry.size - start)
        RaiseAssetError("KVH/KVF requested range exceeds bounds");
    std::vector<std::uint8_t> bytes(length);
    if (length == 0)
        return bytes;
    std::lock_guard lock(readLock_);
    const std::uint64_t position = entry.offset + start;
    const auto payloadSize = static_cast<std::uint64_t>(payload_.size());
    if (position > payloadSize || length > payloadSize - position)
        RaiseAssetError("KVH/KVF read outside plaintext bounds");
    // The payload may have shrunk since opening, so the range is checked against its present size
    // as well.
    const std::int64_t onDisk = payload_.currentSize();
    if (onDisk < 0 || position > static_cast<std::uint64_t>(onDisk) ||
        length > static_cast<std::uint64_t>(onDisk) - position)
        RaiseAssetError("Asset archive read outside file");
    payload_.readAt(position, bytes.data(), bytes.size());
    return bytes;
}

std::vector<std::uint8_t> OriginalArchive::read(std::u16string_view relativePath) const
{
    const ArchiveEntry& entry = find(relativePath);
    return readExtent(entry, 0, entry.size);
}

std::uint64_t OriginalArchive::size(std::u16string_view relativePath) const
{
    return find(relativePath).size;
}

// The order is that of entries_, by folder and then by name hash, so it is not alphabetical within
// a folder.
std::vector<std::u16string> OriginalArchive::list() const
{
    std::vector<std::u16string> names;
    names.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        names.push_back(AnsiToWide(entry.fullPath));
    return names;
}

std::vector<std::u16string> OriginalArchive::findByBaseName(std::u16string_view name) const
{
    RequireSingleFileName(name, "KVH/KVF basename lookup requires one relative filename");
    std::vector<std::u16string> found;
    // An empty name gives no matches; fromAssetName would throw on it.
    if (name.empty())
        return found;
    const auto it = baseNames_.find(AssetNameKey::fromAssetName(name).text());
    if (it == baseNames_.end())
        return found;
    for (const std::string& path : it->second)
        found.push_back(AnsiToWide(path));
    return found;
}

} // namespace native
