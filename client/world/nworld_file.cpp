/*
 * Reads an NWORLD file from a byte span into an NworldFile and raises an error at the first rule
 * it finds broken. ReadNworldFile leads: header fields and checksum first, then the digests and
 * the directory, and only then the section contents. The section readers take their fields
 * strictly in stored order through a FieldReader and end with expectEnd. GSRF and LTRN come before
 * FBLK, which is checked against what they stored. To save a second pass over memory, the height
 * samples may already be copied out while the file is hashed.
 */
#include "client/world/nworld_file.h"

#include "platform/crypto.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace native
{
namespace
{

// The last four of these bytes, 188 to 191, hold the checksum of the 188 before them.
constexpr std::uint64_t kHeaderSize = 192;
// The fields add up as 4 + 2 + 2 + 4 + 4 for tag, version, flags, codec and an opaque word, 3 x 8
// for offset and the two sizes, and 32 for the hash. HashBodyAndPlainSections reads the same
// layout by fixed offsets, so a change here must be made in both places.
constexpr std::uint64_t kEntrySize = 72;
constexpr std::uint64_t kMaxBodySize = 2'147'483'456; // the file at most 2 GiB
constexpr std::uint32_t kMaxSections = 256;
// Eight characters without the terminating zero, which is why the comparison in ReadNworldFile
// names 8 bytes and not the array's size.
constexpr char kMagic[] = "NWORLD\r\n";

constexpr std::uint32_t kMeta = NworldTag("META");
constexpr std::uint32_t kGsrf = NworldTag("GSRF");
constexpr std::uint32_t kLtrn = NworldTag("LTRN");
constexpr std::uint32_t kLplc = NworldTag("LPLC");
constexpr std::uint32_t kLenv = NworldTag("LENV");
constexpr std::uint32_t kLmon = NworldTag("LMON");
constexpr std::uint32_t kCmpt = NworldTag("CMPT");
constexpr std::uint32_t kMter = NworldTag("MTER");
constexpr std::uint32_t kMobj = NworldTag("MOBJ");
constexpr std::uint32_t kFblk = NworldTag("FBLK");

constexpr std::uint32_t kMaxSamples = 67'125'249; // 8193 squared
constexpr std::uint32_t kMaxNames = 10'000;
constexpr std::uint32_t kMaxPlacements = 100'000;
constexpr std::uint32_t kMaxEnvironmentRecords = 200'000;
constexpr std::uint32_t kMaxPortals = 255;
constexpr std::uint32_t kMaxAreaValues = 1024;
constexpr std::uint32_t kFieldGroups = 64;
constexpr std::uint32_t kFieldBlocks = 1024;
// One stored patch: its box (6 x f32), group spheres (4 x f32 each) and block masks.
constexpr std::uint64_t kStoredPatchSize = 24 + kFieldGroups * 16 + kFieldBlocks;

// One statement per component keeps the stored order x, y, z; as arguments of a single function
// call the reads could run in another order.
CookedVec3 ReadVec3(FieldReader& in)
{
    CookedVec3 value;
    value.x = in.readF32();
    value.y = in.readF32();
    value.z = in.readF32();
    return value;
}

// The bits are kept as they are, so 0xFFFFFFFF comes out as -1.
std::int32_t ReadI32(FieldReader& in)
{
    return static_cast<std::int32_t>(in.readU32());
}

template <std::size_t N> std::array<std::uint8_t, N> ReadRaw(FieldReader& in)
{
    std::array<std::uint8_t, N> value{};
    const std::span<const std::uint8_t> bytes = in.readBytes(N);
    std::copy(bytes.begin(), bytes.end(), value.begin());
    return value;
}

// Consulted only for sections marked required. A tag listed here passes even if its version is one
// that ReadNworldFile leaves unread, as can happen with FBLK, MTER and MOBJ.
bool IsKnownTag(std::uint32_t tag)
{
    for (const std::uint32_t known : {kMeta, kGsrf, kLtrn, kLplc, kLenv, kLmon, kCmpt, kMter, kMobj, kFblk})
        if (tag == known)
            return true;
    return false;
}

// Entry fields the digests need, at their offsets within a 72-byte directory entry.
std::uint64_t EntryU64(std::span<const std::uint8_t> entry, std::size_t at)
{
    std::uint64_t value = 0;
    // Begins with the highest byte, so the value is little-endian on every host: bytes 01 02
    // followed by six zeros give 0x0201.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | entry[at + static_cast<std::size_t>(i)];
    return value;
}

// Makes no range check of its own; the caller has to make sure that four bytes are there from `at`
// on.
std::uint32_t LittleU32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The height samples and surface ids of a GSRF, copied out while the section is hashed, run by
// run, so they are read from the cache rather than from memory a second time. The ranges are
// worked out from the section's bytes before they are checked; the section reader takes a copy
// only for the very range it reads itself, so a section the checks or the reader refuse fails
// as it would without one.
class SurfaceCopy
{
  public:
    // Nothing is planned unless the section holds the sample count, the samples and the id
    // count it claims.
    explicit SurfaceCopy(std::span<const std::uint8_t> section) : section_(section)
    {
        // The samples follow five 4-byte fields (extent, side, spacing, height scale and offset)
        // and the 4-byte sample count: 20 + 4 = 24.
        constexpr std::size_t kSamplesAt = 24;
        // The copy is a plain memcpy into 16-bit values, which is right only where the host is
        // little-endian too. Elsewhere nothing is planned and ReadGsrf decodes the samples byte by
        // byte.
        if constexpr (std::endian::native != std::endian::little)
            return;
        if (section.size() < kSamplesAt + 4)
            return;
        const std::uint64_t sampleCount = LittleU32(section, kSamplesAt - 4);
        // Widened to 64 bits so that a huge claimed count cannot wrap around and seem to fit. With
        // 4 samples the id count is expected at 24 + 8 = 32.
        const std::uint64_t idCountAt = kSamplesAt + 2 * sampleCount;
        if (sampleCount == 0 || sampleCount > kMaxSamples || idCountAt + 4 > section.size())
            return;
        samples_ = section.subspan(kSamplesAt, 2 * sampleCount);
        // Reserved in full before hashing starts, so copying never reallocates, and the prefetch
        // has a fixed destination to work on.
        sampleValues_.reserve(sampleCount);
        const std::uint64_t idCount = LittleU32(section, idCountAt);
        // Ids are planned only when there is one per sample and all of them lie in the section. A
        // count of 0, which ReadGsrf also accepts, leaves `ids_` empty and the reader to do the
        // work itself.
        if (idCount == sampleCount && idCount <= section.size() - idCountAt - 4)
        {
            ids_ = section.subspan(idCountAt + 4, idCount);
            idValues_.reserve(idCount);
        }
    }

    // Copies what lies in the first `hashed` bytes of the section and is not copied yet.
    void copyHashed(std::size_t hashed)
    {
        // The callback may report more bytes than the section has; nothing past the section's end
        // is read.
        const std::size_t end = std::min(hashed, section_.size());
        if (!samples_.empty())
        {
            const std::size_t from = static_cast<std::size_t>(samples_.data() - section_.data());
            // The number of values already copied is the only record of progress, so repeated
            // calls with the same or a smaller `hashed` copy nothing twice.
            const std::size_t done = from + 2 * sampleValues_.size();
            const std::size_t upTo = std::min(end, from + samples_.size());
            // Needs at least one whole sample. From offset 24, a run that ends at 65 copies 20
            // samples, up to byte 64; the odd byte waits and the next run starts with it.
            if (upTo > done + 1)
            {
                const std::size_t count = (upTo - done) / 2;
                const std::size_t old = sampleValues_.size();
                sampleValues_.resize(old + count); // within the capacity reserved
                std::memcpy(sampleValues_.data() + old, section_.data() + done, 2 * count);
            }
        }
        if (!ids_.empty())
        {
            // The same bookkeeping as for the samples, but with one byte per value, so no run can
            // end in the middle of one.
            const std::size_t from = static_cast<std::size_t>(ids_.data() - section_.data());
            const std::size_t done = from + idValues_.size();
            const std::size_t upTo = std::min(end, from + ids_.size());
            if (upTo > done)
                idValues_.insert(idValues_.end(), section_.begin() + static_cast<std::ptrdiff_t>(done),
                                 section_.begin() + static_cast<std::ptrdiff_t>(upTo));
        }
        // The next run's destination is fetched while that run is hashed, so its copy does not
        // wait for memory either.
        Prefetch(reinterpret_cast<const std::uint8_t*>(sampleValues_.data()), 2 * sampleValues_.size(),
                 2 * sampleValues_.capacity());
        Prefetch(idValues_.data(), idValues_.size(), idValues_.capacity());
    }

    // The copy of exactly these sample bytes, once whole; nullopt otherwise.
    std::optional<std::vector<std::uint16_t>> takeSamples(std::span<const std::uint8_t> bytes)
    {
        // The copy is handed out only for the same address and length, and only when complete.
        // Comparing addresses works because the section reader gets its bytes from the same file
        // buffer that the section was hashed in.
        if (samples_.empty() || bytes.data() != samples_.data() || bytes.size() != samples_.size() ||
            2 * sampleValues_.size() != samples_.size())
            return std::nullopt;
        // Clearing the plan makes this a one-time offer: a second call returns nullopt rather than
        // the emptied vector.
        samples_ = {};
        return std::move(sampleValues_);
    }

    std::optional<std::vector<std::uint8_t>> takeIds(std::span<const std::uint8_t> bytes)
    {
        // Held to the same conditions as takeSamples. The two are independent, so the samples can
        // come from the copy while the ids are read from the section.
        if (ids_.empty() || bytes.data() != ids_.data() || bytes.size() != ids_.size() ||
            idValues_.size() != ids_.size())
            return std::nullopt;
        ids_ = {};
        return std::move(idValues_);
    }

  private:
    static constexpr std::size_t kPrefetchBytes = 4096;

    static void Prefetch(const std::uint8_t* data, std::size_t from, std::size_t capacity)
    {
        // Goes in steps of 64 bytes and stops at the reserved capacity, so no address outside the
        // buffer is formed. Once a buffer is full, `from` equals the capacity and the loop does
        // nothing.
        for (std::size_t at = from; at < std::min(from + kPrefetchBytes, capacity); at += 64)
            __builtin_prefetch(data + at, 1);
    }

    // The three spans look into the caller's file bytes, which must outlive this object. An empty
    // `samples_` or `ids_` means that nothing is planned or that the copy has been taken.
    std::span<const std::uint8_t> section_;
    std::span<const std::uint8_t> samples_;
    std::span<const std::uint8_t> ids_;
    std::vector<std::uint16_t> sampleValues_;
    std::vector<std::uint8_t> idValues_;
};

// The results of hashing ahead, kept by ReadNworldFile until GSRF is read, because the surface
// copy in it is used only then.
struct PlainSectionDigests
{
    std::array<std::uint8_t, 32> body{};
    // One per directory entry; made ahead for the plain sections that lie inside the file.
    std::vector<std::optional<std::array<std::uint8_t, 32>>> sections;
    // Copied out of the largest section when it is a GSRF.
    std::optional<SurfaceCopy> surface;
};

// The digest of everything behind the header and of each plain section in range. Only digests
// are made here; the checks and their order stay with the caller. The body and its largest
// section, which together are nearly all of the work, are hashed side by side on this thread
// until a helper thread gets a second core and goes on with the body (Sha256PairWithHelper):
// about the time of the body alone with two cores free, the pair's time with one. A GSRF that
// is the largest section has its samples and ids copied out as it is hashed.
PlainSectionDigests HashBodyAndPlainSections(std::span<const std::uint8_t> bytes,
                                             std::span<const std::uint8_t> directory,
                                             std::uint64_t sectionsStart)
{
    // The body begins with the directory, so the content hash covers the directory entries as well
    // as the sections.
    const std::span<const std::uint8_t> body = bytes.subspan(kHeaderSize);
    PlainSectionDigests digests;
    const std::uint64_t size = bytes.size();
    const std::size_t count = directory.size() / kEntrySize;
    std::vector<std::optional<std::span<const std::uint8_t>>> plain(count);
    std::uint64_t planned = 0;
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::span<const std::uint8_t> entry = directory.subspan(i * kEntrySize, kEntrySize);
        // Reads eight bytes and keeps the lower four: the codec at offset 8, without the opaque
        // word that follows it.
        const std::uint32_t codec = static_cast<std::uint32_t>(EntryU64(entry, 8));
        const std::uint64_t offset = EntryU64(entry, 16);
        const std::uint64_t storedSize = EntryU64(entry, 24);
        const std::uint64_t decodedSize = EntryU64(entry, 32);
        // `offset > size` has to be tested before `size - offset`, which would wrap otherwise.
        // Entries that fail are passed over without an error, since ReadNworldFile makes the range
        // check again and names the section.
        if (codec != 0 || storedSize != decodedSize || offset < sectionsStart || offset > size ||
            storedSize > size - offset)
            continue;
        plain[i] = bytes.subspan(offset, storedSize);
        planned += storedSize;
        // The strict comparison keeps the first of several equally large sections.
        if (!largest || storedSize > plain[*largest]->size())
            largest = i;
    }
    // Sections of a sound file do not overlap, so they add up to at most the body. A directory
    // that claims more is refused later anyway; its sections are then hashed one by one as the
    // checks reach them, not all ahead.
    digests.sections.resize(count);
    // Only the body is hashed in this case. The missing section digests are made up for in
    // ReadNworldFile, where an empty optional leads to a fresh ComputeSha256.
    if (planned > body.size() || !largest)
    {
        digests.body = ComputeSha256(body);
        return digests;
    }
    const std::span<const std::uint8_t> largestBytes = *plain[*largest];
    std::function<void(std::size_t)> copyOut;
    // The lower four bytes at offset 0 are the tag; version and flags lie above them and are cut
    // off by the cast.
    if (static_cast<std::uint32_t>(EntryU64(directory.subspan(*largest * kEntrySize), 0)) == kGsrf)
    {
        // Put in place before the callback takes its reference. The callback points at the object
        // inside `digests`, so `digests` must stay where it is until the hashing call has
        // returned.
        digests.surface.emplace(largestBytes);
        copyOut = [&surface = *digests.surface](std::size_t hashed) { surface.copyHashed(hashed); };
    }
    // For a largest section other than GSRF, `copyOut` is an empty function. The order of the
    // arguments fixes the order of the result: the body first, the section second.
    const std::array<std::array<std::uint8_t, 32>, 2> pair =
        platform::Sha256PairWithHelper(body, largestBytes, copyOut);
    digests.body = pair[0];
    digests.sections[*largest] = pair[1];
    for (std::size_t i = 0; i < count; ++i)
        if (plain[i] && i != *largest)
            digests.sections[i] = ComputeSha256(*plain[i]);
    return digests;
}

} // namespace

// Goes from the lowest byte up, so 0x4154454D reads as META. Bytes outside the printable ASCII
// range become question marks, which keeps error texts readable for a damaged or foreign tag.
std::string SectionTagText(std::uint32_t tag)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto byte = static_cast<std::uint8_t>(tag >> shift);
        text += byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '?';
    }
    return text;
}

// Takes a section from the accepted map, whose entries have passed the range and hash checks, so
// the subspan needs no test of its own. The version must be exactly 1; a section that may come in
// other versions has to be opened another way, as FBLK, MTER and MOBJ are.
FieldReader OpenRequiredSection(std::span<const std::uint8_t> file,
                                const std::map<std::uint32_t, NworldSectionEntry>& accepted,
                                std::uint32_t tag)
{
    const auto found = accepted.find(tag);
    if (found == accepted.end())
        RaiseNworldError("missing required section " + SectionTagText(tag));
    const NworldSectionEntry& entry = found->second;
    if (entry.version != 1)
        RaiseNworldError("unsupported version of section " + SectionTagText(tag));
    return FieldReader(file.subspan(entry.offset, entry.storedSize), SectionTagText(tag));
}

// Appends to `names`, and the limit of 10,000 applies to the one list being read, not to the
// vector's total.
void ReadNameList(FieldReader& in, std::vector<std::string>& names)
{
    const std::uint32_t count = in.readCount(kMaxNames, 4);
    names.reserve(names.size() + count);
    for (std::uint32_t i = 0; i < count; ++i)
        names.push_back(in.readString(256));
}

// Fills the world's name, its references and its named rectangles; no other section is needed for
// it.
void ReadMetaSection(FieldReader& in, NworldWorld& world)
{
    world.worldName = in.readString(4096);
    const std::uint32_t referenceCount = in.readCount(1024, 12);
    for (std::uint32_t i = 0; i < referenceCount; ++i)
    {
        NworldReference reference;
        reference.path = in.readString(4096);
        reference.hash = in.readString(64);
        reference.value = in.readU64();
        world.references.push_back(std::move(reference));
    }
    const std::uint32_t regionCount = in.readCount(1024, 20);
    for (std::uint32_t i = 0; i < regionCount; ++i)
    {
        NworldModernRegion region;
        region.name = in.readString(4096);
        region.minFirst = in.readF32();
        region.minSecond = in.readF32();
        region.maxFirst = in.readF32();
        region.maxSecond = in.readF32();
        // Written as a negated "greater than", so a NaN bound is refused too, along with
        // rectangles of zero width or depth.
        if (!(region.maxFirst > region.minFirst) || !(region.maxSecond > region.minSecond))
            RaiseNworldError("META: empty modern region");
        world.modernRegions.push_back(std::move(region));
    }
    in.expectEnd();
}

namespace
{

// `copied` may be null. With or without it the surface ends up the same; the copy only saves
// reading the samples and ids a second time.
void ReadGsrf(FieldReader& in, NworldWorld& world, SurfaceCopy* copied)
{
    NworldSurface& surface = world.surface;
    surface.extent = in.readU32();
    surface.side = in.readU32();
    surface.spacing = in.readF32();
    surface.heightScale = in.readF32();
    surface.heightOffset = in.readF32();
    bool consistent = false;
    // A side of 0 stands for a world without a surface and must go with an extent of 0.
    // ReadNworldFile later accepts this form for dungeons and refuses it for fields.
    if (surface.side == 0)
        consistent = surface.extent == 0;
    else
        consistent = surface.side >= 2 && surface.side <= 8193 && surface.spacing > 0 &&
                     surface.extent != 0 &&
                     std::abs(static_cast<float>(surface.side - 1) * surface.spacing -
                              static_cast<float>(surface.extent)) <= 0.001f;
    if (!consistent)
        RaiseNworldError("GSRF: inconsistent extent, side and spacing");

    const std::uint32_t sampleCount = in.readCount(kMaxSamples, 2);
    // A side of 0 calls for a count of 0 as well, so an empty surface passes through the code
    // below with empty spans.
    if (sampleCount != static_cast<std::uint64_t>(surface.side) * surface.side)
        RaiseNworldError("GSRF: sample count does not match the side");
    const std::span<const std::uint8_t> samples = in.readBytes(std::uint64_t{sampleCount} * 2);
    std::optional<std::vector<std::uint16_t>> copiedSamples;
    // The reader has already moved past the samples, so the id count is read from the right place
    // whether or not the copy is used.
    if (copied)
        copiedSamples = copied->takeSamples(samples);
    if (copiedSamples)
        surface.samples = std::move(*copiedSamples);
    else if constexpr (std::endian::native == std::endian::little)
    {
        surface.samples.resize(sampleCount);
        if (!samples.empty()) // an empty surface has no buffers to copy between
            std::memcpy(surface.samples.data(), samples.data(), samples.size());
    }
    else
    {
        surface.samples.resize(sampleCount);
        // Puts the low byte first by arithmetic, for hosts where a memcpy would swap the two
        // bytes.
        for (std::uint32_t i = 0; i < sampleCount; ++i)
            surface.samples[i] = static_cast<std::uint16_t>(samples[2 * i] | samples[2 * i + 1] << 8);
    }

    const std::uint32_t idCount = in.readCount(kMaxSamples, 1);
    // Surface ids are all or nothing: none at all, or one for each sample.
    if (idCount != 0 && idCount != sampleCount)
        RaiseNworldError("GSRF: surface id count does not match the samples");
    const std::span<const std::uint8_t> ids = in.readBytes(idCount);
    std::optional<std::vector<std::uint8_t>> copiedIds;
    if (copied)
        copiedIds = copied->takeIds(ids);
    if (copiedIds)
        surface.surfaceIds = std::move(*copiedIds);
    else
        surface.surfaceIds.assign(ids.begin(), ids.end());
    in.expectEnd();
}

} // namespace

// For callers without a surface copy: the samples and ids then come straight from the section's
// bytes.
void ReadGsrfSection(FieldReader& in, NworldWorld& world)
{
    ReadGsrf(in, world, nullptr);
}

// Sets `isField`, which ReadFblkSection and the later checks in ReadNworldFile depend on, so this
// has to run before them.
void ReadLtrnSection(FieldReader& in, NworldWorld& world)
{
    WorldFile& file = world.description.world;
    const std::uint8_t kind = in.readU8();
    if (kind > 1)
        RaiseNworldError("LTRN: invalid layout kind");
    file.isField = kind == 1;
    file.dungeonName = in.readString(4096);
    // A slot takes at least 12 bytes: 4 for its tiling and 4 for each of its two texts when they
    // are empty.
    const std::uint32_t slotCount = in.readCount(255, 12);
    for (std::uint32_t i = 0; i < slotCount; ++i)
    {
        WorldLayerRecord slot;
        slot.texture = in.readString(4096);
        slot.tiling = in.readF32();
        slot.reference = in.readString(4096);
        file.layers.push_back(std::move(slot));
    }
    file.terrainReference = in.readString(4096);
    in.expectEnd();
}

void ReadLplcSection(FieldReader& in, NworldWorld& world)
{
    // The budget is shared by all groups. The sum is checked after each group's count, before its
    // rows are reserved or read.
    std::uint32_t total = 0;
    for (WorldPlacementList& group : world.description.world.placements)
    {
        ReadNameList(in, group.names);
        // One row is 40 bytes: a 4-byte index and three vectors of 12.
        const std::uint32_t count = in.readCount(kMaxPlacements, 40);
        total += count;
        if (total > kMaxPlacements)
            RaiseNworldError("LPLC: placement budget exceeded");
        group.rows.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            WorldPlacementRow row;
            const std::uint32_t index = in.readU32();
            // The index refers to the name list of this same group, which is why the names are
            // read before the rows.
            if (index >= group.names.size())
                RaiseNworldError("LPLC: placement references a missing name");
            row.model = static_cast<std::int32_t>(index);
            row.position = ReadVec3(in);
            row.directionA = ReadVec3(in);
            row.directionB = ReadVec3(in);
            group.rows.push_back(row);
        }
    }
    in.expectEnd();
}

// The lists follow one another without tags between them, so the order of reads is the format
// itself: one field left out or swapped shifts everything behind it. In each loop the count is
// read once, in the first clause, before the rows. Most lists have the same upper limit; portals
// have their own of 255.
void ReadLenvSection(FieldReader& in, WorldEnvironment& environment)
{
    ReadNameList(in, environment.maniAssets);
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 44); i < n; ++i)
    {
        WorldManiRow row;
        row.value1 = ReadI32(in);
        row.value2 = ReadI32(in);
        for (CookedVec3& vector : row.vectors)
            vector = ReadVec3(in);
        environment.maniRows.push_back(row);
    }
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 40); i < n; ++i)
    {
        WorldObjectRecord object;
        object.name = in.readString(256);
        object.placement.position = ReadVec3(in);
        object.placement.directionA = ReadVec3(in);
        object.placement.directionB = ReadVec3(in);
        environment.objects.push_back(std::move(object));
    }
    environment.maniText = in.readString(256);
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 40); i < n; ++i)
    {
        WorldEffectRow effect;
        for (CookedVec3& vector : effect.vectors)
            vector = ReadVec3(in);
        effect.value = ReadI32(in);
        environment.effects.push_back(effect);
    }
    ReadNameList(in, environment.musicAssets);
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 36); i < n; ++i)
    {
        WorldMusicZone zone;
        zone.minimum = ReadVec3(in);
        zone.maximum = ReadVec3(in);
        zone.rotation = in.readF32();
        zone.music = ReadI32(in);
        zone.value = ReadI32(in);
        environment.musicZones.push_back(zone);
    }
    ReadNameList(in, environment.soundAssets);
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 20); i < n; ++i)
    {
        WorldAmbientSound sound;
        sound.sound = ReadI32(in);
        sound.position = ReadVec3(in);
        sound.scalar = in.readF32();
        environment.ambientSounds.push_back(sound);
    }
    // The 28 bytes are two vectors and the sound count, the size of a zone that lists no sounds.
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 28); i < n; ++i)
    {
        WorldSoundZone zone;
        zone.first = ReadVec3(in);
        zone.second = ReadVec3(in);
        const std::uint32_t soundCount = in.readCount(kMaxEnvironmentRecords, 4);
        zone.sounds.reserve(soundCount);
        for (std::uint32_t s = 0; s < soundCount; ++s)
            zone.sounds.push_back(ReadI32(in));
        environment.soundZones.push_back(std::move(zone));
    }
    // A portal is 44 bytes: 1 for the index, 24 for two vectors, 4 for the scalar, 1 and 2 for the
    // small values and 12 for the last vector.
    for (std::uint32_t i = 0, n = in.readCount(kMaxPortals, 44); i < n; ++i)
    {
        WorldPortal portal;
        portal.index = in.readU8();
        portal.first = ReadVec3(in);
        portal.second = ReadVec3(in);
        portal.scalar = in.readF32();
        portal.byteValue = in.readU8();
        portal.shortValue = static_cast<std::int16_t>(in.readU16());
        portal.third = ReadVec3(in);
        environment.portals.push_back(portal);
    }
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 37); i < n; ++i)
    {
        WorldNamedBox box;
        box.first = ReadVec3(in);
        box.second = ReadVec3(in);
        box.scalar = in.readF32();
        box.name = in.readString(256);
        box.value = ReadI32(in);
        const std::uint8_t flag = in.readU8();
        // Checked before it turns into the record's flag, so a byte such as 2 is refused rather
        // than taken as true.
        if (flag > 1)
            RaiseNworldError("LENV: invalid named-box flag");
        box.flag = flag;
        environment.namedBoxes.push_back(std::move(box));
    }
    for (std::uint32_t i = 0, n = in.readCount(kMaxEnvironmentRecords, 20); i < n; ++i)
    {
        WorldNpcRow npc;
        npc.value1 = ReadI32(in);
        npc.value2 = ReadI32(in);
        npc.position = ReadVec3(in);
        environment.npcs.push_back(npc);
    }
    // Sky names and colours have no stored count; the sizes of the destination containers decide
    // how much is read, so resizing those changes the file format.
    for (std::string& name : environment.skyNames)
        name = in.readString(256);
    for (CookedVec3& colour : environment.colours)
        colour = ReadVec3(in);
    environment.sceneValue1 = in.readF32();
    environment.sceneValue2 = in.readF32();
    in.expectEnd();
}

void ReadLmonSection(FieldReader& in, NworldWorld& world)
{
    // An area without values takes 20 bytes: four integers and its value count.
    const std::uint32_t count = in.readCount(kMaxEnvironmentRecords, 20);
    world.serverMapAreas.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ServerMapArea area;
        area.centreX = ReadI32(in);
        area.centreZ = ReadI32(in);
        area.halfWidth = ReadI32(in);
        area.halfDepth = ReadI32(in);
        const std::uint32_t valueCount = in.readCount(kMaxAreaValues, 4);
        area.values.reserve(valueCount);
        for (std::uint32_t v = 0; v < valueCount; ++v)
            area.values.push_back(in.readU32());
        world.serverMapAreas.push_back(std::move(area));
    }
    in.expectEnd();
}

// Stores the compile report as it stands. No field of it is judged here, not even the error count.
void ReadCmptSection(FieldReader& in, NworldCompileReport& report)
{
    report.firstValue = in.readU32();
    report.firstText = in.readString(1024);
    report.secondText = in.readString(64);
    report.thirdText = in.readString(64);
    report.openContractErrors = in.readU32();
    report.lastValue = in.readU32();
    in.expectEnd();
}

// Needs GSRF and LTRN to have been read, because it compares itself with the surface's extent and
// side and with `isField`.
void ReadFblkSection(FieldReader& in, NworldWorld& world)
{
    const NworldSurface& surface = world.surface;
    const std::uint32_t patchesPerRow = in.readU32();
    if (in.readU32() != 0)
        RaiseNworldError("FBLK: unknown flags");
    // The extent must be a multiple of 1024, with a sample every 2 units and one patch for each
    // 1024. An extent of 2048 needs a side of 1025 and 2 patches per row.
    if (!world.description.world.isField || surface.extent == 0 || surface.extent % 1024 != 0 ||
        surface.side != surface.extent / 2 + 1 || patchesPerRow != surface.extent / 1024)
        RaiseNworldError("FBLK: patches do not match the field");
    const std::uint64_t patchCount = std::uint64_t{patchesPerRow} * patchesPerRow;
    // The bytes for all patches are demanded before the vector is allocated. Two patches per row
    // make 4 patches of 24 + 1024 + 1024 = 2072 bytes, 8288 in all.
    in.require(patchCount * kStoredPatchSize);
    std::vector<FieldPatchSummary> patches(patchCount);
    for (FieldPatchSummary& patch : patches)
    {
        for (float& value : patch.low)
            value = in.readF32();
        for (float& value : patch.high)
            value = in.readF32();
        // Equal bounds are allowed, so a perfectly flat patch passes.
        for (int axis = 0; axis < 3; ++axis)
            if (patch.low[axis] > patch.high[axis])
                RaiseNworldError("FBLK: invalid patch box");
        patch.groupSpheres.resize(kFieldGroups);
        for (BoundingSphere& sphere : patch.groupSpheres)
        {
            sphere.x = in.readF32();
            sphere.y = in.readF32();
            sphere.z = in.readF32();
            sphere.radius = in.readF32();
            if (sphere.radius < 0)
                RaiseNworldError("FBLK: invalid group sphere");
        }
        const std::span<const std::uint8_t> masks = in.readBytes(kFieldBlocks);
        patch.layerMasks.assign(masks.begin(), masks.end());
    }
    in.expectEnd();
    // Handed over only after the whole section has been read, so the world never holds half of the
    // patches.
    world.fieldPatches = std::move(patches);
}

NworldFile ReadNworldFile(std::span<const std::uint8_t> bytes)
{
    const std::uint64_t size = bytes.size();
    // The lower limit comes first: it keeps the subtraction from wrapping and makes the fixed
    // header offsets used below valid.
    if (size < kHeaderSize || size - kHeaderSize > kMaxBodySize)
        RaiseNworldError("file size out of range");
    if (std::memcmp(bytes.data(), kMagic, 8) != 0)
        RaiseNworldError("not an NWORLD file");

    NworldFile file;
    FieldReader header(bytes.first(kHeaderSize), "header");
    (void)header.readBytes(8);
    file.majorVersion = header.readU16();
    file.minorVersion = header.readU16();
    file.requiredMinorVersion = header.readU16();
    const std::uint16_t headerSize = header.readU16();
    // The required minor version decides, not the file's own: a file of version 1.5 that asks only
    // for minor 1 is accepted.
    if (file.requiredMinorVersion > 1 || file.majorVersion != 1)
        RaiseNworldError("unsupported format version " + std::to_string(file.majorVersion) + "." +
                         std::to_string(file.minorVersion));
    if (headerSize != kHeaderSize)
        RaiseNworldError("unexpected header size");
    // Read straight from the bytes because the header reader is still near the front. Version and
    // header size are checked before this, so a file of another format version is reported as such
    // and not as a checksum error.
    const std::uint32_t storedChecksum =
        static_cast<std::uint32_t>(bytes[188]) | static_cast<std::uint32_t>(bytes[189]) << 8 |
        static_cast<std::uint32_t>(bytes[190]) << 16 | static_cast<std::uint32_t>(bytes[191]) << 24;
    if (Crc32(bytes.first(188)) != storedChecksum)
        RaiseNworldError("header checksum mismatch");
    file.requiredFeatures = header.readU64();
    // Bits 0 and 1 are the ones accepted. An unknown bit here refuses the file, while
    // `secondFeatures` is stored without a check.
    if ((file.requiredFeatures & ~std::uint64_t{3}) != 0)
        RaiseNworldError("requires unsupported features");
    file.secondFeatures = header.readU64();
    file.worldId = ReadRaw<16>(header);
    file.map = header.readU16();
    (void)header.readU16();
    file.coordinateSystem = header.readU32();
    if (file.coordinateSystem != 1)
        RaiseNworldError("unsupported coordinate system");
    for (float& value : file.boundsMin)
        value = header.readF32();
    for (float& value : file.boundsMax)
        value = header.readF32();
    file.opaque64 = header.readU64();
    file.opaque32 = header.readU32();
    const std::uint32_t sectionCount = header.readU32();
    const std::uint64_t directoryOffset = header.readU64();
    file.contentHash = ReadRaw<32>(header);
    file.opaqueBytes = ReadRaw<32>(header);
    // The directory has to start right behind the header. The size comparison is made in 64 bits
    // and ensures that both subspans taken from the directory below stay inside the file.
    if (sectionCount > kMaxSections || directoryOffset != kHeaderSize ||
        sectionCount * kEntrySize > size - kHeaderSize)
        RaiseNworldError("section directory out of range");

    const std::uint64_t sectionsStart = kHeaderSize + sectionCount * kEntrySize;
    const std::span<const std::uint8_t> directoryBytes =
        bytes.subspan(kHeaderSize, sectionCount * kEntrySize);
    PlainSectionDigests digests = HashBodyAndPlainSections(bytes, directoryBytes, sectionsStart);
    // Compared before a directory entry is acted on, since the directory is part of the hashed
    // body.
    if (digests.body != file.contentHash)
        RaiseNworldError("content hash mismatch (corrupt file)");

    // The directory: plain sections are proven by their own hash and accepted; a section in a
    // codec this reader lacks is skipped unless the file marks it required.
    FieldReader directory(directoryBytes, "directory");
    // Holds plain sections only, by tag. `ranges` gets the same sections for the overlap check
    // further down.
    std::map<std::uint32_t, NworldSectionEntry> accepted;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (std::uint32_t i = 0; i < sectionCount; ++i)
    {
        NworldSectionEntry entry;
        entry.tag = directory.readU32();
        entry.version = directory.readU16();
        entry.flags = directory.readU16();
        entry.codec = directory.readU32();
        entry.opaque = directory.readU32();
        entry.offset = directory.readU64();
        entry.storedSize = directory.readU64();
        entry.decodedSize = directory.readU64();
        entry.hash = ReadRaw<32>(directory);
        const std::string tagText = SectionTagText(entry.tag);
        // Offsets must lie behind the directory and be multiples of 16. As in the hashing step,
        // `entry.offset > size` guards the subtraction after it.
        if (entry.offset < sectionsStart || entry.offset % 16 != 0 || entry.offset > size ||
            entry.storedSize > size - entry.offset)
            RaiseNworldError("section " + tagText + " out of range");
        if (entry.codec == 0 && entry.storedSize == entry.decodedSize)
        {
            // A digest is absent here when the directory claimed more bytes than the body has, and
            // is then made on the spot. The lookup by `i` relies on both loops walking the
            // directory in the same order.
            const std::array<std::uint8_t, 32> digest =
                digests.sections[i] ? *digests.sections[i]
                                    : ComputeSha256(bytes.subspan(entry.offset, entry.storedSize));
            if (digest != entry.hash)
                RaiseNworldError("section " + tagText + " hash mismatch");
            if (accepted.contains(entry.tag))
                RaiseNworldError("duplicate section " + tagText);
            accepted.emplace(entry.tag, entry);
            ranges.emplace_back(entry.offset, entry.offset + entry.storedSize);
            file.sections.push_back(entry);
        }
        else if ((entry.flags & 1) != 0)
        {
            RaiseNworldError("section " + tagText + " uses an unsupported codec");
        }
    }

    // Once sorted by start, comparing neighbours is enough. A section from 336 to 400 may be
    // followed by one at 400, but not by one at 384.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second)
            RaiseNworldError("overlapping sections");

    // The map is ordered by the tags' u32 values, the order the first offender is named in.
    for (const auto& [tag, entry] : accepted)
        if (!IsKnownTag(tag) && (entry.flags & 1) != 0)
            RaiseNworldError("unknown required section " + SectionTagText(tag));

    NworldWorld& world = file.world;
    world.map = file.map;
    world.worldId = file.worldId;
    world.coordinateSystem = file.coordinateSystem;
    world.boundsMin = file.boundsMin;
    world.boundsMax = file.boundsMax;

    {
        FieldReader in = OpenRequiredSection(bytes, accepted, kMeta);
        ReadMetaSection(in, world);
    }
    {
        FieldReader in = OpenRequiredSection(bytes, accepted, kGsrf);
        // The pointer is null unless GSRF was the largest plain section and was hashed ahead.
        ReadGsrf(in, world, digests.surface ? &*digests.surface : nullptr);
    }
    {
        FieldReader in = OpenRequiredSection(bytes, accepted, kLtrn);
        ReadLtrnSection(in, world);
    }
    // Refers into `file.world`, so what is set through `layout` ends up in the returned file.
    WorldFile& layout = world.description.world;
    // Field worlds need a surface and dungeons must have none. This can be tested only now, as the
    // surface comes from GSRF and the kind from LTRN.
    if (layout.isField && world.surface.side == 0)
        RaiseNworldError("GSRF: a field world has no gameplay surface");
    if (!layout.isField && world.surface.side != 0)
        RaiseNworldError("GSRF: a dungeon world has a heightfield");
    {
        FieldReader in = OpenRequiredSection(bytes, accepted, kLplc);
        ReadLplcSection(in, world);
    }
    {
        FieldReader in = OpenRequiredSection(bytes, accepted, kLenv);
        // The contents must exist before the next line can hand out a reference to them.
        layout.contents = WorldEnvironment{};
        ReadLenvSection(in, *layout.contents);
    }
    // This section may be missing, but one that is present has to be version 1, because
    // OpenRequiredSection refuses the others.
    if (accepted.contains(kLmon))
    {
        FieldReader in = OpenRequiredSection(bytes, accepted, kLmon);
        ReadLmonSection(in, world);
    }
    {
        FieldReader in = OpenRequiredSection(bytes, accepted, kCmpt);
        ReadCmptSection(in, file.compileReport);
    }

    // The stored patch summaries are taken in their first version; a later one is left for the
    // scene build to work out anew, as a file without them is.
    if (const auto found = accepted.find(kFblk); found != accepted.end() && found->second.version == 1)
    {
        FieldReader in(bytes.subspan(found->second.offset, found->second.storedSize), "FBLK");
        ReadFblkSection(in, world);
    }

    // MTER is kept up to version 1 and MOBJ up to version 2. Version 0 and later versions are
    // passed over without an error, so a consumer has to cope with a missing entry.
    for (const auto& [tag, highest] : {std::pair{kMter, 1}, std::pair{kMobj, 2}})
    {
        const auto found = accepted.find(tag);
        if (found == accepted.end() || found->second.version == 0 || found->second.version > highest)
            continue;
        const std::span<const std::uint8_t> stored =
            bytes.subspan(found->second.offset, found->second.storedSize);
        // Copied rather than viewed, so the kept bytes stay valid after the caller's buffer is
        // gone. Their content is not examined here.
        file.keptSections[tag].assign(stored.begin(), stored.end());
        file.keptVersions[tag] = found->second.version;
    }

    // Dungeons skip this and keep the layout's terrain fields as they were. For fields, the extent
    // and side stay in the surface record too, but its samples and ids are moved out.
    if (layout.isField)
    {
        layout.terrainExtent = world.surface.extent;
        layout.terrainSize = world.surface.side;
        // The samples move into the description: nothing reads them from the surface record.
        layout.heights = std::move(world.surface.samples);
        layout.materials = std::move(world.surface.surfaceIds);
    }
    return file;
}

} // namespace native
