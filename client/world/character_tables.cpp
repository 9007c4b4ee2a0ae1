/*
 * Turns the bytes of the character tables into records. Each public reader first looks for the
 * cooked "NCHR" form and passes it to the cooked reader; other input goes to a parser that walks
 * it front to back with one cursor, so the fields must be read in file order, skipped ones
 * included. The part tables must end exactly after their last entry, while original action tables
 * and catalogs may carry further bytes. Reading an action table does not judge whether an action
 * can be played; that is left to the selection step.
 */
#include "client/world/character_tables.h"

#include "client/data/cooked/cooked_characters.h"
#include "client/world/character_asset_reading.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

constexpr std::uint64_t kTableSignatureLength = 3;
// "pandaIT2" is five letters in front of an ordinary IT2 signature, so that form's signature is
// checked at byte 5 and its contents start at byte 8.
constexpr std::uint64_t kPandaPrefixLength = 5;
// The skip blocks close every entry of their form; three entries make an IT2 file 3072 bytes
// longer than the plain one.
constexpr std::uint64_t kPandaSkipBlock = 1536;
constexpr std::uint64_t kIt2SkipBlock = 1024;
// The smallest MON record: the skipped block's length, the kind, 17 empty names, the part count,
// the value and the event count.
constexpr std::uint64_t kMinCatalogRecordBytes = 85;

bool TableStartsWith(std::span<const std::uint8_t> bytes, std::uint64_t at, const char* text)
{
    // The size is tested first, so input shorter than the text answers false and the comparison
    // does not run past the end.
    const std::size_t n = std::strlen(text);
    return bytes.size() >= at + n && std::equal(text, text + n, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Size cap, then the three-letter signature at `at` (one of `signatures`); the cursor stands
// after it.
CharacterAssetCursor OpenCharacterTable(std::span<const std::uint8_t> bytes, std::uint64_t at,
                                        std::initializer_list<const char*> signatures)
{
    CheckCharacterAssetSize(bytes);
    // Without this check a file such as "IT" would be reported as an unsupported signature instead
    // of a truncated one.
    if (bytes.size() < at + kTableSignatureLength)
    {
        throw std::runtime_error("Truncated character asset");
    }
    if (std::none_of(signatures.begin(), signatures.end(),
                     [&](const char* signature) { return TableStartsWith(bytes, at, signature); }))
    {
        throw std::runtime_error("Unsupported character table signature");
    }
    return CharacterAssetCursor(bytes, at + kTableSignatureLength);
}

std::vector<std::string> ReadTableNames(CharacterAssetCursor& cursor)
{
    // The width 4 is the least a name can take, its length field. The count is held against the
    // limit and the bytes left before the reserve below relies on it.
    const std::uint32_t count = ReadCharacterCount(cursor, kMaxPartTableNames, 4);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        names.push_back(ReadCharacterReference(cursor));
    }
    return names;
}

bool TableIndexFits(std::int32_t index, std::size_t count)
{
    // -1 is the one negative index allowed and refers to no name. With two names -1, 0 and 1 fit,
    // -2 and 2 do not. The sign is tested before the cast, which would turn -1 into a huge number.
    return index >= -1 && (index < 0 || static_cast<std::size_t>(index) < count);
}

// Bytes 0 and 2 of the stored colour change places; byte 3 is dropped.
std::uint32_t SwingTrailColour(std::uint32_t stored)
{
    // 0xAB332211 becomes 0x00112233: 0x11 moves up to byte 2, 0x22 stays and 0x33 comes down to
    // byte 0. The shift binds tighter than the mask.
    return (stored & 0xFFu) << 16 | (stored & 0xFF00u) | (stored >> 16 & 0xFFu);
}

// The last dot decides, so "a.b.ANI" passes. A name that is nothing but ".ani" has its dot at 0
// and fails.
bool HasAniExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
    {
        return false;
    }
    const std::string extension = name.substr(dot);
    // The length must be known to be 4 before comparing, because std::equal walks ".ani" for as
    // long as the extension lasts.
    return extension.size() == 4 &&
           std::equal(extension.begin(), extension.end(), ".ani", [](char a, char b) {
               // std::tolower is undefined for negative values, which a plain char above 0x7F can
               // have.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// An entry's position in the result is its action number, so unused numbers keep their empty
// place.
std::vector<CharacterActionEntry> ReadOriginalActionTable(std::span<const std::uint8_t> bytes)
{
    CharacterAssetCursor cursor = OpenCharacterTable(bytes, 0, {"AL3"});
    const std::uint32_t count = ReadCharacterCount(cursor, kMaxCharacterActions, 4);
    std::vector<CharacterActionEntry> entries(count);
    for (CharacterActionEntry& entry : entries)
    {
        entry.name = ReadCharacterReference(cursor);
        if (entry.name.empty())
        {
            // An unused number has no fixed fields behind its name. Reading on here would consume
            // 24 bytes of the entries that follow.
            continue;
        }
        entry.completion = cursor.readU8();
        SkipCharacterBytes(cursor, 3);
        // The value is kept unchecked; a stored 0xFFFFFFFF becomes -1 and is refused only when an
        // action that continues is selected.
        entry.nextAction = static_cast<std::int32_t>(cursor.readU32());
        entry.scalar0 = cursor.readScalar();
        entry.scalar1 = cursor.readScalar();
        SkipCharacterBytes(cursor, 8);
    }
    return entries;
}

ModelEntryTable ReadOriginalItemPartTable(std::span<const std::uint8_t> bytes)
{
    CheckCharacterAssetSize(bytes);
    const bool panda = TableStartsWith(bytes, 0, "pandaIT2");
    const bool it2 = panda || TableStartsWith(bytes, 0, "IT2");
    // A start that matches neither IT2 form is treated as plain ITM with no skip block, and the
    // signature check in the next statement refuses it if it is not.
    const std::uint64_t skipBlock = panda ? kPandaSkipBlock : it2 ? kIt2SkipBlock : 0;
    CharacterAssetCursor cursor = OpenCharacterTable(bytes, panda ? kPandaPrefixLength : 0, {it2 ? "IT2" : "ITM"});

    ModelEntryTable table;
    table.meshNames = ReadTableNames(cursor);
    table.textureNames = ReadTableNames(cursor);
    // The smallest entry has six 4-byte fields, 24 bytes. The optional colour and the skip block
    // are not counted here, so a file cut inside them fails later, while they are read.
    const std::uint32_t count = ReadCharacterCount(cursor, kMaxPartTableEntries, 24);
    table.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ModelEntryRecord entry;
        entry.mesh = cursor.readI32();
        entry.texture = cursor.readI32();
        entry.value = static_cast<std::int32_t>(cursor.readU32());
        SkipCharacterBytes(cursor, 4);
        // Any nonzero flag means 16 more bytes: 4 skipped, the colour and two scalars. They sit
        // before the mode, so the flag decides where the mode is read.
        if (cursor.readU32() != 0)
        {
            SkipCharacterBytes(cursor, 4);
            entry.colour = SwingTrailColour(cursor.readU32());
            entry.colourScalarA = cursor.readScalar();
            entry.colourScalarB = cursor.readScalar();
            entry.hasColour = 1;
        }
        // The number itself is converted, not its bits: a stored 7 becomes 7.0f.
        entry.scalar = static_cast<float>(cursor.readU32());
        SkipCharacterBytes(cursor, skipBlock);
        // The indexes are checked once the whole entry has been read, so a truncated entry is
        // reported as truncated even if its indexes are bad too.
        if (!TableIndexFits(entry.mesh, table.meshNames.size()) ||
            !TableIndexFits(entry.texture, table.textureNames.size()))
        {
            throw std::runtime_error("Unsupported ITM entry " + std::to_string(i) + ": mesh " +
                                     std::to_string(entry.mesh) + "/" + std::to_string(table.meshNames.size()) +
                                     ", texture " + std::to_string(entry.texture) + "/" +
                                     std::to_string(table.textureNames.size()));
        }
        table.entries.push_back(entry);
    }
    RequireCharacterAssetEnd(cursor);
    return table;
}

ModelEntryTable ReadOriginalModelPartTable(std::span<const std::uint8_t> bytes)
{
    CharacterAssetCursor cursor = OpenCharacterTable(bytes, 0, {"ML2"});
    ModelEntryTable table;
    table.meshNames = ReadTableNames(cursor);
    table.textureNames = ReadTableNames(cursor);
    // Entries here have a fixed size of three 4-byte fields, so the count check covers all the
    // bytes that the loop reads.
    const std::uint32_t count = ReadCharacterCount(cursor, kMaxPartTableEntries, 12);
    table.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ModelEntryRecord entry;
        entry.mesh = cursor.readI32();
        entry.texture = cursor.readI32();
        const std::uint32_t alphaMode = cursor.readU32();
        // Only modes 0 to 2 are accepted here, whereas the item table takes its mode without a
        // range check.
        if (!TableIndexFits(entry.mesh, table.meshNames.size()) ||
            !TableIndexFits(entry.texture, table.textureNames.size()) || alphaMode > 2)
        {
            throw std::runtime_error("Unsupported MLT reference or alpha mode");
        }
        entry.scalar = static_cast<float>(alphaMode);
        entry.value = -1;
        table.entries.push_back(entry);
    }
    RequireCharacterAssetEnd(cursor);
    return table;
}

std::vector<MonsterModelRecord> ReadOriginalModelCatalog(std::span<const std::uint8_t> bytes)
{
    CharacterAssetCursor cursor = OpenCharacterTable(bytes, 0, {"MO2", "MO3", "MO4"});
    const bool extraReference = !TableStartsWith(bytes, 0, "MO2");
    // No fixed limit applies, only the bytes left in the file. MO3 and MO4 records hold one more
    // name, so 85 bytes remains a lower bound for them.
    const std::uint32_t count = ReadCharacterCount(cursor, 0xFFFFFFFFu, kMinCatalogRecordBytes);
    std::vector<MonsterModelRecord> records;
    for (std::uint32_t r = 0; r < count; ++r)
    {
        MonsterModelRecord record;
        // The inner call reads the block's length and checks it against the rest of the file, so
        // an overlong length fails at the length field.
        SkipCharacterBytes(cursor, ReadCharacterCount(cursor, 0xFFFFFFFFu, 1));
        record.kind = cursor.readU8();
        // The file stores no count for the clips and sounds. The sizes of the record's own arrays
        // set how many names are read, so changing them changes the format.
        for (std::string& clip : record.clips)
        {
            clip = ReadLenientCharacterReference(cursor);
        }
        for (std::string& sound : record.sounds)
        {
            sound = ReadLenientCharacterReference(cursor);
        }
        // MO2 has no such name; reading one there would take the part count for a name length.
        if (extraReference)
        {
            record.overrideText = ReadLenientCharacterReference(cursor);
        }
        const std::uint32_t parts = ReadCharacterCount(cursor, kMaxCatalogParts, 8);
        record.parts.resize(parts);
        for (MonsterModelPart& part : record.parts)
        {
            part.first = ReadLenientCharacterReference(cursor);
            part.second = ReadLenientCharacterReference(cursor);
        }
        // The four bytes are kept as an integer without conversion, even where the writer stored a
        // float: 1.75f arrives as 0x3FE00000.
        record.value = cursor.readI32();
        const std::uint32_t events = ReadCharacterCount(cursor, 0xFFFFFFFFu, 8);
        record.events.reserve(events);
        for (std::uint32_t e = 0; e < events; ++e)
        {
            // The first number needs its own statement because the order in which call arguments
            // are evaluated is not fixed; two reads inside one call could swap the pair.
            const std::int32_t first = cursor.readI32();
            record.events.emplace_back(first, cursor.readI32());
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

std::vector<CharacterActionEntry> ReadActionTable(std::span<const std::uint8_t> bytes)
{
    if (IsCookedCharacterAsset(bytes, "NCHR"))
    {
        return ReadCookedActionTable(bytes);
    }
    return ReadOriginalActionTable(bytes);
}

CharacterActionEntry SelectCharacterAction(std::span<const std::uint8_t> bytes, std::uint32_t action)
{
    // The same text stands in ParsedActionTable::select, which answers for cooked tables; the two
    // must stay equal.
    static constexpr const char* kOutside = "Character action outside ALT table";
    if (!IsCookedCharacterAsset(bytes, "NCHR"))
    {
        // The count alone says whether the action can be there, before any entry is read.
        CharacterAssetCursor cursor = OpenCharacterTable(bytes, 0, {"AL3"});
        if (action >= ReadCharacterCount(cursor, kMaxCharacterActions, 4))
        {
            throw std::runtime_error(kOutside);
        }
    }
    // The whole table is parsed for one action, so a damaged entry anywhere makes the selection
    // fail, even if the wanted entry is sound.
    return ParsedActionTable(bytes).select(action);
}

CharacterActionEntry ParsedActionTable::select(std::uint32_t action) const
{
    if (action >= entries_.size())
    {
        throw std::runtime_error("Character action outside ALT table");
    }
    const CharacterActionEntry& entry = entries_[action];
    // This also refuses unused action numbers, whose name is empty.
    if (!HasAniExtension(entry.name))
    {
        throw std::runtime_error("Selected character action has no original ANI reference");
    }
    // Only completion 2 follows nextAction, so for 0 and 1 its value is not looked at.
    const bool continues = entry.completion == 2;
    // The cast makes a negative next action a large number, so one comparison refuses both ends.
    // The message prints the same unsigned form.
    if (entry.completion < 0 || entry.completion > 2 ||
        (continues && static_cast<std::uint32_t>(entry.nextAction) >= entries_.size()))
    {
        throw std::runtime_error("Unsupported ALT completion metadata: action " + std::to_string(action) +
                                 ", mode " + std::to_string(static_cast<std::uint32_t>(entry.completion)) +
                                 ", next " + std::to_string(static_cast<std::uint32_t>(entry.nextAction)));
    }
    return entry;
}

ModelEntryTable ReadItemPartTable(std::span<const std::uint8_t> bytes)
{
    if (IsCookedCharacterAsset(bytes, "NCHR"))
    {
        // The flag tells the cooked reader which kind of part table is wanted; a cooked body-part
        // table is refused here.
        return ReadCookedModelEntryTable(bytes, true);
    }
    return ReadOriginalItemPartTable(bytes);
}

ModelEntryTable ReadModelPartTable(std::span<const std::uint8_t> bytes)
{
    if (IsCookedCharacterAsset(bytes, "NCHR"))
    {
        return ReadCookedModelEntryTable(bytes, false);
    }
    return ReadOriginalModelPartTable(bytes);
}

std::vector<MonsterModelRecord> ReadModelCatalog(std::span<const std::uint8_t> bytes)
{
    if (IsCookedCharacterAsset(bytes, "NCHR"))
    {
        return ReadCookedMonsterModels(bytes);
    }
    return ReadOriginalModelCatalog(bytes);
}

} // namespace native
