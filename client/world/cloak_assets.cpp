/*
 * Builds the file paths for a character's cloak, parses the profile and texture list files, and
 * combines both into one asset for a slot record. LoadCloakAsset() drives the rest: it looks up
 * the worn items, picks a profile file by race, model code and outfit, parses it through
 * ReadCloakProfileSet(), and then checks that the mesh and texture files the profile points to
 * exist. Both readers accept a cooked form, recognised by its tag, or the original bytes. The
 * emblem functions at the end stand apart from that path and work on the shared emblem lists.
 */
#include "client/world/cloak_assets.h"

#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_cloaks.h"
#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/character_attachments.h"
#include "client/world/character_parts.h"
#include "client/world/interface_artwork.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace native
{

namespace
{

// A name entry is a 4-byte id followed by the 128-byte name field.
constexpr std::size_t kCloakNameEntrySize = 132;
constexpr std::size_t kCloakNameFieldSize = 128;
constexpr std::uint32_t kCloakSectionLimit = 4096;

// Reads forward through a profile file. sectionCount() proves that a whole section fits before its
// entries are read, so nameEntry() and profile() take their bytes without a check of their own;
// call them no more often than the count it returned, with the matching entry size.
class CloakProfileCursor
{
  public:
    explicit CloakProfileCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t u32()
    {
        // at_ does not pass the end of the bytes, so this subtraction cannot wrap.
        if (bytes_.size() - at_ < 4)
            throw std::runtime_error("Cloak profile is truncated");
        // Little-endian. The top byte is widened to unsigned first, because shifting it by 24 as
        // an int could reach the sign bit.
        const std::uint32_t value = static_cast<std::uint32_t>(bytes_[at_]) | (bytes_[at_ + 1] << 8) |
                                    (bytes_[at_ + 2] << 16) | (static_cast<std::uint32_t>(bytes_[at_ + 3]) << 24);
        at_ += 4;
        return value;
    }
    std::uint32_t sectionCount(std::size_t entrySize)
    {
        const std::uint32_t count = u32();
        // The count has a fixed ceiling and must also fit in what is left: 4097 is refused
        // whatever the file's size, and 2 names need 264 more bytes.
        if (count > kCloakSectionLimit || std::size_t{count} * entrySize > bytes_.size() - at_)
            throw std::runtime_error("Cloak profile section count exceeds its authenticated entry");
        return count;
    }
    CloakNameEntry nameEntry()
    {
        CloakNameEntry entry;
        entry.id = static_cast<std::int32_t>(u32());
        const std::span<const std::uint8_t> field = bytes_.subspan(at_, kCloakNameFieldSize);
        // The search stays inside the 128-byte field, so a usable name has at most 127 characters
        // and its zero.
        const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
        if (end == field.end())
            throw std::runtime_error("Cloak profile mesh name is not terminated");
        entry.name.assign(field.begin(), end);
        if (entry.name.empty())
            throw std::runtime_error("Cloak profile mesh name is empty");
        // Bytes from 0x80 up are refused whether char is signed (they are below 0x20) or unsigned
        // (they are above 0x7E). A forward slash passes.
        for (const char c : entry.name)
            if (c < 0x20 || c > 0x7E || c == ':' || c == '\\')
                throw std::runtime_error("Cloak profile mesh name is not a safe archive-relative name");
        at_ += kCloakNameFieldSize;
        return entry;
    }
    CloakProfile profile()
    {
        std::span<const std::uint8_t, kCloakProfileSize> record(bytes_.data() + at_, kCloakProfileSize);
        at_ += kCloakProfileSize;
        return DecodeCloakProfile(record);
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::u16string CloakGamePath(std::string_view text)
{
    return GameTextToWide(text);
}

// Indexed by race, so callers check that the race is at most 3 first.
const std::array<const char*, 4> kCloakRaceCodes{"hu", "el", "vi", "de"};

} // namespace

int CloakEquipState(bool suppressed, std::uint8_t cloakItemType)
{
    if (suppressed)
        return 0;
    return cloakItemType != 0 ? 2 : 1;
}

int CloakBodyKind(std::uint8_t race, std::uint8_t sex, bool maleModelCode)
{
    static constexpr std::array<int, 4> kBase{0, 4, 12, 8};
    if (race > 3)
        return -1;
    // Race 2, sex 1 and a male code give 12 + 2 + 1 = 15. Valid results fill 0 to 15, the range
    // ClothBodySphereOf() has rows for.
    return kBase[race] + (sex != 0 ? 2 : 0) + (maleModelCode ? 1 : 0);
}

std::u16string CloakProfilePath(std::string_view raceFolder, std::string_view modelCode, std::uint32_t number)
{
    return u"cloak\\Character\\" + CloakGamePath(raceFolder) + u"\\" +
           CloakGamePath(std::to_string(number) + "_" + std::string(modelCode) + ".pc");
}

std::u16string CloakTextureListPath(std::uint8_t race)
{
    if (race > 3)
        throw std::runtime_error("Cloak texture race is outside the original four");
    std::string code = kCloakRaceCodes[race];
    // Subtracting 32 gives the capital only for lower-case ASCII letters, which is what
    // kCloakRaceCodes holds: 'h' (104) becomes 'H' (72).
    std::transform(code.begin(), code.end(), code.begin(), [](char c) { return static_cast<char>(c - 32); });
    return u"cloak\\clothTexture\\" + CloakGamePath("CLOTH_TEXTHRE_" + code + ".CTL");
}

std::u16string CloakTexturePath(std::uint8_t race, std::string_view name)
{
    if (race > 3)
        throw std::runtime_error("Cloak texture race is outside the original four");
    return u"cloak\\clothtexture\\" + CloakGamePath(kCloakRaceCodes[race]) + u"\\" + CloakGamePath(name);
}

CloakProfileSet ReadCloakProfileSet(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NCLO"))
        return ReadCookedCloakProfile(bytes);
    // The sections carry no offsets, so each one starts where the one before ended and they must
    // be read in this order.
    CloakProfileCursor cursor(bytes);
    CloakProfileSet set;
    for (std::uint32_t i = 0, count = cursor.sectionCount(kCloakNameEntrySize); i < count; ++i)
        set.baseMeshes.push_back(cursor.nameEntry());
    for (std::uint32_t i = 0, count = cursor.sectionCount(kCloakProfileSize); i < count; ++i)
        set.profiles.push_back(cursor.profile());
    for (std::uint32_t i = 0, count = cursor.sectionCount(kCloakNameEntrySize); i < count; ++i)
        set.clothMeshes.push_back(cursor.nameEntry());
    return set;
}

CloakTextureList ReadCloakTextureList(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NCLO"))
        return ReadCookedCloakTextures(bytes);
    CloakTextureList names;
    if (bytes.size() < 4)
        return names;
    std::int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    // A negative count gives no names. The second test asks for the whole entry: with 256-byte
    // names, the fourth needs 4 + 4 * 256 = 1028 bytes.
    for (std::int32_t i = 0; i < count && bytes.size() >= 4 + (std::size_t(i) + 1) * kCloakTextureNameSize; ++i)
    {
        const auto* first = bytes.data() + 4 + std::size_t(i) * kCloakTextureNameSize;
        // A name without a zero takes its whole entry.
        names.emplace_back(first, std::find(first, first + kCloakTextureNameSize, std::uint8_t{0}));
    }
    return names;
}

CloakAsset LoadCloakAsset(const GameData& data, const CharacterSlotRecord& record, const ItemDefinitionMap& items)
{
    // Filled step by step, and valid is set only at the very end. An early return may leave the
    // profile, body kind or mesh path filled in, so callers must test valid first.
    CloakAsset asset;
    const std::uint8_t cloakType = record.itemType(7);
    if (cloakType == 0)
        return asset;
    // The key holds the type in the high byte and the id in the low one: type 30, id 1 is 0x1E01.
    const auto cloak = items.find(static_cast<std::uint16_t>(cloakType << 8 | record.itemId(7)));
    if (cloak == items.end())
        return asset;
    std::uint32_t variant = 0;
    if (record.itemType(1) != 0)
    {
        const auto upper = items.find(static_cast<std::uint16_t>(record.itemType(1) << 8 | record.itemId(1)));
        if (upper == items.end())
            return asset;
        const auto s = static_cast<std::uint8_t>(upper->second.fieldK & 0xFF);
        // Values 1 to 8 give variants 0 to 7, and so files 1 to 8. A value of 0 wraps to 255 and,
        // like 9 and above, falls back to variant 0.
        const auto less = static_cast<std::uint8_t>(s - 1);
        variant = less < 8 ? less : 0;
    }
    const CharacterModelName names = CharacterModelNames(record.appearance());
    const std::u16string profilePath = CloakProfilePath(names.raceFolder, names.modelCode, variant + 1);
    if (!data.exists(profilePath))
        return asset;
    // Declared outside the block so that the parsed set outlives the file's bytes, which are
    // dropped at the closing brace.
    CloakProfileSet set;
    {
        const WipedAssetBytes bytes(data.read(profilePath));
        set = ReadCloakProfileSet(bytes.bytes());
    }
    const std::size_t p = cloak->second.modelNumber;
    if (p >= set.profiles.size())
        return asset;
    asset.profile = set.profiles[p];
    asset.bodyKind = static_cast<std::uint32_t>(CloakBodyKind(record.race(), record.sex(), true));
    const std::u16string folder = u"cloak\\Character\\" + CloakGamePath(names.raceFolder);
    const std::int32_t base = asset.profile.baseMeshIndex;
    // The base mesh is required. The static mesh and the texture below are optional, and a bad
    // index or an absent file just leaves their path empty.
    if (base < 0 || static_cast<std::size_t>(base) >= set.baseMeshes.size())
        return asset;
    asset.clothMeshPath = folder + u"\\3DC\\" + CloakGamePath(set.baseMeshes[base].name);
    if (!data.exists(asset.clothMeshPath))
        return asset;
    const std::int32_t still = asset.profile.staticMeshIndex;
    if (still >= 0 && static_cast<std::size_t>(still) < set.clothMeshes.size())
    {
        std::u16string path = folder + u"\\3DC\\Static\\" + CloakGamePath(set.clothMeshes[still].name);
        if (data.exists(path))
            asset.staticMeshPath = std::move(path);
    }
    const std::int32_t texture = asset.profile.clothTextureIndex;
    if (texture >= 0 && data.exists(CloakTextureListPath(record.race())))
    {
        const WipedAssetBytes list(data.read(CloakTextureListPath(record.race())));
        const CloakTextureList textures = ReadCloakTextureList(list.bytes());
        if (static_cast<std::size_t>(texture) < textures.size())
        {
            std::u16string path = CloakTexturePath(record.race(), textures[texture]);
            if (data.exists(path))
                asset.clothTexturePath = std::move(path);
        }
    }
    asset.valid = true;
    return asset;
}

std::shared_ptr<const EmblemSet> SharedCloakEmblemSet(const GameData& data)
{
    return data.originalTables().get("Cloak emblem lists", [&]
                                     { return ComposeEmblemSet(ReadEmblemOrCloakAsset(data, u"emblemlist.dat"),
                                                               ReadEmblemOrCloakAsset(data, u"emblemback.dat"),
                                                               ReadEmblemOrCloakAsset(data, u"emblemfront.dat")); });
}

std::optional<std::u16string> LoadEmblemTextures(const EmblemSet& set, std::uint8_t kind, std::uint8_t number)
{
    const std::optional<std::filesystem::path> path = EmblemTexturePath(set, kind, number);
    if (!path)
        return std::nullopt;
    // The paths built above separate folders with backslashes, so forward slashes are turned to
    // match.
    std::u16string wide = path->u16string();
    std::replace(wide.begin(), wide.end(), u'/', u'\\');
    return wide;
}

} // namespace native
