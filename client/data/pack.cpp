/*
 * Opens pack files, proves and checks them, and reads byte ranges of their entries. The set's
 * constructor calls OpenKvpak for the listed packs in order; that goes from header fields to proof
 * of origin to index digest, and parses the index only then. Entries go into one vector that stops
 * growing when construction ends, with maps from resource id and base-name id to positions in it.
 * Lookups return pointers into that vector, and KvpakReadRange turns an entry and a range into
 * bytes, chunk by chunk through DecodeChunk.
 */
#include "client/data/pack.h"

#include "client/data/asset_name.h"
#include "client/data/release_signature.h"
#include "client/foundation/game_text.h"
#include "platform/codepage.h"
#include "platform/crypto.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace native
{
namespace fs = std::filesystem;

namespace
{

constexpr std::uint64_t kMaxIndexLength = 33554432;
constexpr std::uint32_t kMaxEntries = 100000;
// The shortest possible file: the 128-byte header of format 1, an empty index and the 16 bytes
// that follow an index.
constexpr std::uint64_t kMinPackFile = 144;
constexpr std::uint64_t kMaxReleaseObject = 268435456;
// The largest 32-bit value. With sizes held to it, adding the chunk trailers cannot overflow the
// 64-bit sums in OpenKvpak.
constexpr std::uint64_t kMaxEntrySize = 4294967295u;
constexpr std::size_t kFormat1Header = 128;
constexpr std::size_t kSignedHeader = 192;
// Bytes that follow each stored chunk. They count in every offset calculation but are not part of
// the chunk's data.
constexpr std::uint64_t kChunkTrailer = 16;
// Top bit of a format 3 chunk descriptor; the lower 31 bits are the stored length.
constexpr std::uint32_t kCompressedFlag = 0x80000000u;

// The format tags of formats 1 and 2 are this system's own; format 3's is fixed.
constexpr char kTagFormat1[8] = {'K', 'V', 'P', 'A', 'K', '0', '0', '1'};
constexpr char kTagFormat2[8] = {'K', 'V', 'P', 'A', 'K', '0', '0', '2'};
constexpr char kTagFormat3[8] = {'K', 'V', 'P', 'A', 'K', '0', '0', '3'};

// Reads a little-endian number of at most 8 bytes: the bytes 01 02 give 0x0201, which is 513.
std::uint64_t Le(const std::uint8_t* p, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}

// Rounds up: 65536 bytes take one chunk, 65537 take two, and an empty entry takes none.
std::uint64_t ChunkCount(std::uint64_t size)
{
    return (size + kKvpakChunkSize - 1) / kKvpakChunkSize;
}

// Walks the index bytes without checking bounds itself: callers must test left() before take() or
// at(). It holds a reference, so the vector has to outlive it.
struct IndexCursor
{
    const std::vector<std::uint8_t>& bytes;
    std::size_t pos = 0;
    std::size_t left() const { return bytes.size() - pos; }
    const std::uint8_t* at() const { return bytes.data() + pos; }
    std::uint64_t take(std::size_t width)
    {
        const std::uint64_t value = Le(at(), width);
        pos += width;
        return value;
    }
};

struct ZstdContextDeleter
{
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Room for one raw chunk. Compressed bytes fit as well, because OpenKvpak accepts a compressed
// chunk only if it is shorter than its raw length.
struct alignas(32) ChunkBuffer
{
    std::uint8_t bytes[kKvpakChunkSize];
};

// What one thread needs to decode chunks: its decompression context, a buffer of stored bytes
// and one of decoded bytes. Per thread, so that readers decode side by side without a lock.
struct DecodeScratch
{
    std::unique_ptr<ZSTD_DCtx, ZstdContextDeleter> context;
    std::unique_ptr<ChunkBuffer> compressed;
    std::unique_ptr<ChunkBuffer> decoded;
};

// The scratch starts empty; its buffers and context are made at first use and freed when the
// thread ends. Don't hand the reference to another thread.
DecodeScratch& ThreadDecodeScratch()
{
    thread_local DecodeScratch scratch;
    return scratch;
}

} // namespace

struct KvpakPackSet::Pack
{
    AssetFile file;
    // Place in the pack list, counted from 0 without empty items. The higher position wins when
    // two packs hold the same resource id.
    std::uint64_t position = 0;
    std::array<std::uint8_t, 128> header{};
    std::uint32_t format = 0;

    struct Payload
    {
        // SHA-256 over the payload's stored chunk bytes in order, before decompression and without
        // the trailers.
        PackDigest digest{};
        std::uint64_t firstChunk = 0;
        bool verified = false;
    };
    std::vector<Payload> payloads;
    std::vector<std::uint64_t> chunkOffsets; // format 3, plus one end offset

    // The last partly read chunk and whether payloads were verified: touched only under the
    // set's read mutex. Everything above is fixed once the pack is open.
    std::unique_ptr<ChunkBuffer> cache;
    // Ordinal of the chunk held in the cache, or -1 for none. Real ordinals start at 0, so an
    // empty cache never matches.
    std::int64_t cachedChunk = -1;
};

std::uint64_t KvpakResourceId(const platform::HmacSha256Key& key, std::string_view upperName)
{
    const platform::Sha256Digest mac =
        key.digest(std::span(reinterpret_cast<const std::uint8_t*>(upperName.data()), upperName.size()));
    return Le(mac.data(), 8);
}

std::optional<std::uint64_t> ParseKvpakIndexPath(std::u16string_view name)
{
    if (name.size() < 3 || name[0] != u'~')
        return std::nullopt;
    std::size_t digits = 0;
    std::uint64_t value = 0;
    // The value may wrap on a very long run of digits, but the digit count is checked before it is
    // used. For "~12\a.txt" the loop stops at the backslash with 12.
    while (1 + digits < name.size() && name[1 + digits] >= u'0' && name[1 + digits] <= u'9')
    {
        value = value * 10 + static_cast<std::uint64_t>(name[1 + digits] - u'0');
        ++digits;
    }
    if (digits < 1 || digits > 11 || 1 + digits >= name.size() || name[1 + digits] != u'\\')
        return std::nullopt;
    return value;
}

KvpakPackSet::KvpakPackSet(std::u16string_view packList, std::uint64_t readBound, const PackTrust& trust)
    : readBound_(readBound)
{
    if (readBound < 1 || readBound > 268435456)
        RaiseAssetError("KVPAK invalid read bound");
    if (!trust.namingKey)
        RaiseAssetError("KVPAK naming key is not configured");
    naming_ = std::make_unique<const platform::HmacSha256Key>(*trust.namingKey);

    fs::path baseFolder;
    std::uint64_t position = 0;
    std::size_t start = 0;
    // Ends once start passes the list's length: "a;b" has length 3 and start goes 0, 2, 4. Empty
    // items, as from a trailing semicolon, are skipped and take no position.
    while (start <= packList.size())
    {
        std::size_t end = packList.find(u';', start);
        if (end == std::u16string_view::npos)
            end = packList.size();
        const std::u16string_view item = packList.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        fs::path path{std::u16string(item)};
        // The first pack's path is used as given and sets the folder against which later relative
        // paths are resolved.
        if (position == 0)
            baseFolder = path.parent_path();
        else if (!path.is_absolute())
            path = baseFolder / path;
        OpenKvpak(*this, path, position, trust);
        ++position;
    }
    if (position == 0)
        RaiseAssetError("KVPAK no pack named");
}

KvpakPackSet::~KvpakPackSet() = default;

void OpenKvpak(KvpakPackSet& set, const fs::path& path, std::uint64_t position, const PackTrust& trust)
{
    auto pack = std::make_unique<KvpakPackSet::Pack>();
    pack->file = AssetFile::open(path);
    pack->position = position;
    const auto fileSize = static_cast<std::uint64_t>(pack->file.size());
    if (fileSize < kMinPackFile)
        RaiseAssetError("KVPAK file too short");
    std::array<std::uint8_t, 128>& header = pack->header;
    pack->file.readAt(0, header.data(), header.size());

    std::size_t headerSize = 0;
    if (std::memcmp(header.data(), kTagFormat3, 8) == 0)
        pack->format = 3, headerSize = kSignedHeader;
    else if (std::memcmp(header.data(), kTagFormat2, 8) == 0)
        pack->format = 2, headerSize = kSignedHeader;
    else if (std::memcmp(header.data(), kTagFormat1, 8) == 0)
        pack->format = 1, headerSize = kFormat1Header;
    else
        RaiseAssetError("KVPAK unknown pack format");
    const std::uint32_t format = pack->format;

    const std::uint64_t indexLength = Le(&header[16], 8);
    const auto entryCount = static_cast<std::uint32_t>(Le(&header[96], 4));
    // The test that the file holds the header plus 16 bytes must come before the subtraction,
    // which would wrap on a shorter file. The length limits also bound the buffers allocated
    // below.
    if (Le(&header[8], 4) != format || Le(&header[12], 4) != kKvpakChunkSize ||
        indexLength > kMaxIndexLength || entryCount > kMaxEntries || Le(&header[24], 8) != fileSize ||
        fileSize < headerSize + 16 || indexLength > fileSize - headerSize - 16)
        RaiseAssetError("KVPAK invalid header");
    // Bytes 100 to 103 hold the signing key's id in formats 2 and 3; in format 1 they are still
    // reserved.
    const std::size_t reservedStart = format == 1 ? 100 : 104;
    if (std::any_of(header.begin() + reservedStart, header.end(), [](std::uint8_t b) { return b != 0; }))
        RaiseAssetError("KVPAK reserved header bytes are not zero");

    // Proof of origin: the release's own digest of the whole file, else the header signature.
    const std::optional<PackDigest> registered = trust.releaseObjectDigest(path);
    const std::vector<std::uint8_t>& keyBlob = trust.verificationKey;
    if (registered)
    {
        if (fileSize > kMaxReleaseObject)
            RaiseAssetError("KVPAK release object is too large");
        platform::Sha256Hasher hasher;
        // A small pack needs no full-size buffer.
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(1u << 20, fileSize)));
        // Hashes in pieces of at most 1 MiB. The file has at least 144 bytes, so the piece is
        // never empty and the offset advances.
        for (std::uint64_t offset = 0; offset < fileSize; offset += piece.size())
        {
            const std::size_t length =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), fileSize - offset));
            pack->file.readAt(offset, piece.data(), length);
            hasher.update(std::span(piece.data(), length));
        }
        if (hasher.finish() != *registered)
            RaiseAssetError("KVPAK release object digest mismatch");
    }
    else if (!keyBlob.empty())
    {
        // Format 1 has no room for a signature, so such a pack can pass only through a registered
        // release digest.
        if (format == 1)
            RaiseAssetError("KVPAK unsigned pack refused");
        if (static_cast<std::uint32_t>(Le(&header[100], 4)) != trust.keyId())
            RaiseAssetError("KVPAK signed by another key");
        std::array<std::uint8_t, 64> signature{};
        pack->file.readAt(128, signature.data(), signature.size());
        // The blob has the Windows CNG layout for a P-256 public key: the magic "ECS1", the
        // coordinate length 32, then X and Y. The size test comes first so that the reads stay
        // inside the blob.
        if (keyBlob.size() != kPackKeyBlobSize || std::memcmp(keyBlob.data(), "ECS1", 4) != 0 ||
            Le(&keyBlob[4], 4) != 32)
            RaiseAssetError("KVPAK verification key cannot be imported");
        // The signature covers just the 128 header bytes. The header holds the index digest and
        // the index holds the content digests, so one signature reaches them through that chain.
        const platform::Sha256Digest digest = platform::Sha256(header);
        if (!platform::EcdsaP256VerifyDigest(std::span(keyBlob).subspan(8, 64), digest, signature))
            RaiseAssetError("KVPAK header signature does not verify");
    }
    else
    {
        // Without a key nothing can be proven; a pack is never taken on trust.
        RaiseAssetError("KVPAK pack refused: no verification key installed");
    }

    std::vector<std::uint8_t> index(indexLength);
    pack->file.readAt(headerSize, index.data(), index.size());
    // Ties the index to the header proven above. Parsing must stay behind this check.
    if (!std::equal(header.begin() + 64, header.begin() + 96, platform::Sha256(index).begin()))
        RaiseAssetError("KVPAK index digest mismatch");
    std::uint64_t cursor = headerSize + indexLength + 16;

    // A format 3 entry takes at least 57 fixed bytes plus a 4-byte payload ordinal, and the
    // payload count adds 4 more. Two entries therefore need 126 bytes or more.
    if (format == 3 && indexLength < 61ull * entryCount + 4)
        RaiseAssetError("KVPAK truncated payload index");

    // The slot this pack will take when it is pushed at the end. Nothing may be added to the set's
    // packs in between.
    const std::uint64_t packIndex = set.packs_.size();
    std::vector<KvpakEntry> entries;
    entries.reserve(entryCount);
    IndexCursor in{index};
    std::uint64_t chunksSoFar = 0;
    std::string previousName;
    for (std::uint32_t i = 0; i < entryCount; ++i)
    {
        KvpakEntry entry;
        entry.packIndex = packIndex;
        if (format == 1)
        {
            if (in.left() < 2)
                RaiseAssetError("KVPAK truncated entry");
            const auto length = static_cast<std::size_t>(in.take(2));
            // After the name come 44 bytes: 8 for the size, 4 that are skipped and 32 for the
            // digest. Checking them together lets the reads below go on without further tests.
            if (length == 0 || length > 240 || in.left() < length + 44)
                RaiseAssetError("KVPAK invalid entry extent");
            entry.name.assign(reinterpret_cast<const char*>(in.at()), length);
            in.pos += length;
            KvpakCheckEntryName(entry.name);
            const AssetNameKey key = AssetNameKey::fromEntryBytes(entry.name);
            // Names must rise strictly in their normalized form, so an equal neighbour is refused
            // and one comparison per entry finds every duplicate.
            if (i > 0 && !(key.text() > previousName))
                RaiseAssetError("KVPAK duplicate or unordered entry");
            previousName = key.text();
            entry.resourceId = KvpakResourceId(*set.naming_, key.text());
            entry.baseNameId = KvpakResourceId(*set.naming_, key.fileName());
            entry.size = in.take(8);
            in.pos += 4;
            std::copy(in.at(), in.at() + 32, entry.digest.begin());
            in.pos += 32;
        }
        else
        {
            // The fixed part is 57 bytes, three ids and sizes of 8, a digest of 32 and a length
            // byte at offset 56. That byte says how many folder bytes must follow.
            if (in.left() < 57 || in.left() - 57 < in.at()[56])
                RaiseAssetError("KVPAK truncated entry");
            entry.resourceId = in.take(8);
            entry.baseNameId = in.take(8);
            entry.size = in.take(8);
            std::copy(in.at(), in.at() + 32, entry.digest.begin());
            in.pos += 32;
            const std::size_t folderLength = in.take(1);
            entry.folder.assign(reinterpret_cast<const char*>(in.at()), folderLength);
            in.pos += folderLength;
            if (!entry.folder.empty())
                KvpakCheckEntryName(entry.folder);
            // Strictly rising ids make duplicates within one pack impossible here.
            if (i > 0 && entry.resourceId <= entries.back().resourceId)
                RaiseAssetError("KVPAK duplicate or unordered entry");
        }
        if (entry.size > kMaxEntrySize)
            RaiseAssetError("KVPAK unsupported entry size");
        if (format == 3)
        {
            if (in.left() < 4)
                RaiseAssetError("KVPAK missing payload ordinal");
            entry.payloadOrdinal = static_cast<std::uint32_t>(in.take(4));
        }
        else
        {
            const std::uint64_t chunks = ChunkCount(entry.size);
            // The cursor never passes the file size, so the subtraction cannot wrap. An entry of
            // 100000 bytes has two chunks and takes 100032 bytes in the file.
            if (fileSize - cursor < entry.size + kChunkTrailer * chunks)
                RaiseAssetError("KVPAK entry outside file");
            entry.dataOffset = cursor;
            entry.firstChunk = chunksSoFar;
            chunksSoFar += chunks;
            cursor += entry.size + kChunkTrailer * chunks;
        }
        entries.push_back(std::move(entry));
    }

    if (format == 3)
    {
        if (in.left() < 4)
            RaiseAssetError("KVPAK missing payload table");
        const std::uint64_t payloadCount = in.take(4);
        if (payloadCount > entryCount || payloadCount > in.left() / 32)
            RaiseAssetError("KVPAK invalid payload count");
        // Remembers the first entry that uses each payload. The pointers stay valid because the
        // entries vector no longer grows in this block.
        std::vector<const KvpakEntry*> namer(payloadCount, nullptr);
        for (const KvpakEntry& entry : entries)
        {
            const std::uint32_t ordinal = *entry.payloadOrdinal;
            if (ordinal >= payloadCount)
                RaiseAssetError("KVPAK invalid payload ordinal");
            // Several entries may share one payload, but they must agree on size and digest, since
            // the chunk layout below is worked out from the first one alone.
            if (namer[ordinal] == nullptr)
                namer[ordinal] = &entry;
            else if (namer[ordinal]->size != entry.size || namer[ordinal]->digest != entry.digest)
                RaiseAssetError("KVPAK inconsistent payload alias");
        }
        pack->payloads.resize(payloadCount);
        for (std::uint64_t p = 0; p < payloadCount; ++p)
        {
            // A payload without an entry has no known size, so its chunk count could not be worked
            // out.
            if (namer[p] == nullptr || in.left() < 32)
                RaiseAssetError("KVPAK unreferenced or truncated payload");
            KvpakPackSet::Pack::Payload& payload = pack->payloads[p];
            std::copy(in.at(), in.at() + 32, payload.digest.begin());
            in.pos += 32;
            payload.firstChunk = pack->chunkOffsets.size();
            const std::uint64_t size = namer[p]->size;
            for (std::uint64_t c = 0; c < ChunkCount(size); ++c)
            {
                if (in.left() < 4)
                    RaiseAssetError("KVPAK truncated chunk descriptors");
                const auto descriptor = static_cast<std::uint32_t>(in.take(4));
                // The last chunk is shorter: for a size of 100000, chunk 0 has 65536 raw bytes and
                // chunk 1 has 34464.
                const std::uint64_t raw = std::min(kKvpakChunkSize, size - c * kKvpakChunkSize);
                const std::uint64_t stored = descriptor & ~kCompressedFlag;
                const bool compressed = (descriptor & kCompressedFlag) != 0;
                // A compressed chunk must be shorter than its raw length and an uncompressed one
                // exactly as long. DecodeChunk relies on this: it tells the two apart by length,
                // without the flag.
                if (stored == 0 || (compressed ? stored >= raw : stored != raw) ||
                    stored + kChunkTrailer > fileSize - cursor)
                    RaiseAssetError("KVPAK invalid chunk extent");
                pack->chunkOffsets.push_back(cursor);
                cursor += stored + kChunkTrailer;
            }
        }
        // The closing offset lets the last chunk's length be found by subtraction, as for the
        // others.
        pack->chunkOffsets.push_back(cursor);
        for (KvpakEntry& entry : entries)
            entry.firstChunk = pack->payloads[*entry.payloadOrdinal].firstChunk;
    }

    // The index must be used up and the chunks must end exactly at the end of the file, so no byte
    // goes unaccounted for.
    if (in.pos != index.size() || cursor != fileSize)
        RaiseAssetError("KVPAK trailing data or extent mismatch");

    if (format == 1)
    {
        // A name may not also be a folder of another: with "A\B\C" present, neither "A" nor "A\B"
        // may be an entry. Format 1 alone stores whole names to check.
        std::set<std::string> names;
        for (const KvpakEntry& entry : entries)
            names.insert(AsciiUpper(entry.name));
        for (const std::string& name : names)
        {
            for (std::size_t slash = name.find('\\'); slash != std::string::npos;
                 slash = name.find('\\', slash + 1))
            {
                if (names.count(name.substr(0, slash)) != 0)
                    RaiseAssetError("KVPAK file/directory collision");
            }
        }
    }

    // Publish only a pack that passed every check.
    set.packs_.push_back(std::move(pack));
    for (KvpakEntry& entry : entries)
    {
        const std::size_t entryIndex = set.entries_.size();
        // On a repeated id the entry from the later pack takes over the map slot. The replaced
        // entry stays in the vector, so indexes already given out don't shift; isLive tells the
        // two apart.
        const auto [it, inserted] = set.byId_.try_emplace(entry.resourceId, entryIndex);
        if (!inserted && set.packs_[set.entries_[it->second].packIndex]->position < position)
            it->second = entryIndex;
        set.byBaseName_.emplace(entry.baseNameId, entryIndex);
        set.entries_.push_back(std::move(entry));
    }
}

// An entry is live if the id map still points at it and not at a replacement from a later pack.
// The caller holds the lock and passes an index within the vector.
bool KvpakPackSet::isLive(std::size_t entryIndex) const
{
    const auto it = byId_.find(entries_[entryIndex].resourceId);
    return it != byId_.end() && it->second == entryIndex;
}

const KvpakEntry* KvpakPackSet::liveEntry(std::uint64_t resourceId) const
{
    const auto it = byId_.find(resourceId);
    return it == byId_.end() ? nullptr : &entries_[it->second];
}

const KvpakEntry* KvpakPackSet::findById(std::uint64_t resourceId) const
{
    std::shared_lock lock(lock_);
    return liveEntry(resourceId);
}

std::uint64_t KvpakPackSet::idOf(std::u16string_view assetName) const
{
    return KvpakResourceId(*naming_, AssetNameKey::fromAssetName(assetName).text());
}

const KvpakEntry* KvpakPackSet::find(std::u16string_view assetName) const
{
    // The number alone picks the entry; the text after the backslash is not compared. An index out
    // of range or of a replaced entry gives null, with no fallback to a lookup by name.
    if (const auto index = ParseKvpakIndexPath(assetName))
    {
        std::shared_lock lock(lock_);
        if (*index < entries_.size() && isLive(static_cast<std::size_t>(*index)))
            return &entries_[static_cast<std::size_t>(*index)];
        return nullptr;
    }
    const std::uint64_t id = idOf(assetName);
    std::shared_lock lock(lock_);
    return liveEntry(id);
}

std::uint64_t KvpakPackSet::baseNameIdOf(std::u16string_view assetName) const
{
    return KvpakResourceId(*naming_, AssetNameKey::fromAssetName(assetName).fileName());
}

std::uint64_t KvpakPackSet::entryCount() const
{
    std::shared_lock lock(lock_);
    // Counts distinct resource ids, so entries replaced by a later pack are left out.
    return byId_.size();
}

std::vector<std::u16string> KvpakPackSet::findByBaseName(std::u16string_view fileName) const
{
    std::vector<std::u16string> found;
    // Pass a bare file name: the id is taken over the whole argument, while the map's ids cover
    // just the file name part of each entry.
    const std::uint64_t id = idOf(fileName);
    std::shared_lock lock(lock_);
    const auto [first, last] = byBaseName_.equal_range(id);
    for (auto it = first; it != last; ++it)
    {
        if (!isLive(it->second))
            continue;
        const KvpakEntry& entry = entries_[it->second];
        if (!entry.name.empty())
        {
            found.push_back(MultiByteToWideText(platform::kCpAcp, 0, entry.name));
            continue;
        }
        // Without a stored name the result is an index path that find can resolve, such as
        // "~12\folder\file.txt" for entry 12.
        std::u16string path = u"~";
        for (char c : std::to_string(it->second))
            path += static_cast<char16_t>(c);
        path += u'\\';
        if (!entry.folder.empty())
            path += MultiByteToWideText(platform::kCpAcp, 0, entry.folder) + u"\\";
        path += fileName;
        found.push_back(std::move(path));
    }
    return found;
}

std::vector<std::u16string> KvpakPackSet::list() const
{
    std::shared_lock lock(lock_);
    std::vector<std::pair<std::string, const KvpakEntry*>> live;
    live.reserve(byId_.size());
    for (const auto& [id, index] : byId_)
    {
        const KvpakEntry& entry = entries_[index];
        // One live entry without a name makes the whole call throw, so a partial list is never
        // returned.
        if (entry.name.empty())
            RaiseAssetError("KVPAK002 keeps no file names; the tools read them from SetPackNameDirectory");
        live.emplace_back(AsciiUpper(entry.name), &entry);
    }
    std::sort(live.begin(), live.end(),
              [](const auto& a, const auto& b)
              {
                  // Comparing as unsigned puts ANSI bytes from 0x80 up after the ASCII ones, even
                  // where char is signed.
                  return std::lexicographical_compare(
                      a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                      [](char x, char y)
                      { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
              });
    std::vector<std::u16string> names;
    names.reserve(live.size());
    for (const auto& item : live)
        names.push_back(MultiByteToWideText(platform::kCpAcp, 0, item.second->name));
    return names;
}

namespace
{

// Reads chunk `chunk` of the entry (raw length `raw`) into `out`. A verifying read feeds
// the stored bytes to `hasher`.
void DecodeChunk(const KvpakPackSet::Pack& pack, const KvpakEntry& entry, std::uint64_t chunk, std::uint64_t raw,
                 std::uint8_t* out, platform::Sha256Hasher* hasher)
{
    // Chunks lie raw at a fixed stride of 65552 bytes, so chunk 2 starts 131104 bytes after the
    // first. The hasher is null here, as only format 3 has payloads to verify.
    if (pack.format != 3)
    {
        pack.file.readAt(entry.dataOffset + (kKvpakChunkSize + kChunkTrailer) * chunk, out, raw);
        return;
    }
    const std::uint64_t ordinal = entry.firstChunk + chunk;
    // The distance to the next offset includes this chunk's trailer, which is taken off again.
    const std::uint64_t stored = pack.chunkOffsets[ordinal + 1] - pack.chunkOffsets[ordinal] - kChunkTrailer;
    if (stored == raw)
    {
        pack.file.readAt(pack.chunkOffsets[ordinal], out, raw);
        if (hasher != nullptr)
            hasher->update(std::span(out, raw));
        return;
    }
    DecodeScratch& scratch = ThreadDecodeScratch();
    if (!scratch.compressed)
        scratch.compressed = std::make_unique<ChunkBuffer>();
    // A separate buffer from the decoded one, because KvpakReadRange may pass that one as the
    // output.
    std::uint8_t* in = scratch.compressed->bytes;
    pack.file.readAt(pack.chunkOffsets[ordinal], in, stored);

    ZSTD_frameHeader frame{};
    // Requires exactly one ordinary frame that fills the stored bytes, uses no dictionary and
    // declares no other raw size. Without the last test a second frame could follow, and the
    // decompressor would go on into it.
    if (ZSTD_getFrameHeader(&frame, in, stored) != 0 || frame.frameType != ZSTD_frame || frame.dictID != 0 ||
        frame.windowSize > kKvpakChunkSize ||
        (frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && frame.frameContentSize != raw) ||
        ZSTD_findFrameCompressedSize(in, stored) != stored)
        RaiseAssetError("KVPAK invalid compressed frame");
    if (!scratch.context)
    {
        scratch.context.reset(ZSTD_createDCtx());
        if (!scratch.context)
            RaiseAssetError("KVPAK chunk decompression failed");
    }
    const std::size_t produced = ZSTD_decompressDCtx(scratch.context.get(), out, raw, in, stored);
    // A short result is refused too, since the caller counts on raw bytes having been written.
    if (ZSTD_isError(produced) || produced != raw)
        RaiseAssetError("KVPAK chunk decompression failed");
    if (hasher != nullptr)
        hasher->update(std::span(in, stored));
}

} // namespace

std::vector<std::uint8_t> KvpakReadRange(const KvpakPackSet& set, const KvpakEntry& entry,
                                         std::uint64_t offset, std::uint64_t length)
{
    // Testing the offset first keeps the subtraction from wrapping. Comparing the length with what
    // remains also avoids an overflowing offset + length.
    if (length > set.readBound_ || offset > entry.size || length > entry.size - offset)
        RaiseAssetError("KVPAK requested range exceeds bounds");
    // Reading and decoding run with no lock held (positional reads, per-thread decoders); the
    // mutex guards only the pack's cached chunk and the payloads' verified flags.
    KvpakPackSet::Pack& pack = *set.packs_[entry.packIndex];
    KvpakPackSet::Pack::Payload* payload =
        entry.payloadOrdinal ? &pack.payloads[*entry.payloadOrdinal] : nullptr;
    bool verify = false;
    // The digest covers a whole payload, so only a read of the complete entry can be compared with
    // it. Two threads may both find the flag unset; each then verifies and sets it, which does no
    // harm.
    if (payload != nullptr && offset == 0 && length == entry.size)
    {
        std::lock_guard lock(set.readMutex_);
        verify = !payload->verified;
    }
    std::optional<platform::Sha256Hasher> hasher;
    if (verify)
        hasher.emplace();

    // Copies the cached chunk's bytes when it holds `ordinal`.
    const auto copyCached = [&](std::int64_t ordinal, std::uint64_t within, std::uint8_t* out, std::uint64_t take)
    {
        // Test and copy share one lock, or another thread could replace the chunk between them.
        std::lock_guard lock(set.readMutex_);
        if (pack.cachedChunk != ordinal)
            return false;
        std::memcpy(out, pack.cache->bytes + within, take);
        return true;
    };

    std::vector<std::uint8_t> result(length);
    std::uint64_t done = 0;
    while (done < length)
    {
        const std::uint64_t chunk = offset / kKvpakChunkSize;
        const std::uint64_t within = offset % kKvpakChunkSize;
        const std::uint64_t raw = std::min(kKvpakChunkSize, entry.size - chunk * kKvpakChunkSize);
        // Reading 100000 bytes from offset 70000 of a 200000-byte entry starts in chunk 1 at 4464
        // and takes 61072 bytes, then 38928 from the start of chunk 2.
        const std::uint64_t take = std::min(raw - within, length - done);
        const auto ordinal = static_cast<std::int64_t>(entry.firstChunk + chunk);
        // A whole chunk is decoded straight into the result and leaves the cache as it was. A
        // verifying read skips the cache, because the hasher needs the stored bytes of every
        // chunk.
        if (take == raw && (verify || !copyCached(ordinal, 0, result.data() + done, take)))
        {
            DecodeChunk(pack, entry, chunk, raw, result.data() + done, hasher ? &*hasher : nullptr);
        }
        else if (take != raw && !copyCached(ordinal, within, result.data() + done, take))
        {
            DecodeScratch& scratch = ThreadDecodeScratch();
            if (!scratch.decoded)
                scratch.decoded = std::make_unique<ChunkBuffer>();
            // No hasher is needed: a verifying read spans the whole entry, so it never takes part
            // of a chunk.
            DecodeChunk(pack, entry, chunk, raw, scratch.decoded->bytes, nullptr);
            std::memcpy(result.data() + done, scratch.decoded->bytes + within, take);
            std::lock_guard lock(set.readMutex_);
            if (!pack.cache)
                pack.cache = std::make_unique<ChunkBuffer>();
            // The whole chunk is kept, so further small reads in it need no decoding. Decoding
            // into the thread's own buffer first keeps the lock down to this copy.
            std::memcpy(pack.cache->bytes, scratch.decoded->bytes, raw);
            pack.cachedChunk = ordinal;
        }
        offset += take;
        done += take;
    }
    if (verify)
    {
        // On a mismatch the bytes are dropped and the flag stays unset, so the next whole read
        // verifies again.
        if (hasher->finish() != payload->digest)
            RaiseAssetError("KVPAK encoded payload digest mismatch");
        std::lock_guard lock(set.readMutex_);
        payload->verified = true;
    }
    return result;
}

} // namespace native
