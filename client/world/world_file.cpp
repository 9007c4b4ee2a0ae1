/*
 * Turns the bytes of a world into a WorldFile, or into the checked WorldDescription the scene
 * takes. ReadWorldFile picks the cooked or the original form; for the original it reads terrain or
 * a dungeon name, then the model groups, then hands the rest to ReadWorldEnvironment. One
 * AssetCursor walks the sections in file order, since they carry no offsets of their own: a field
 * read with the wrong width shifts everything after it. Errors leave as exceptions, so no
 * half-read world reaches a caller. The last functions build the names of world and scene assets.
 */
#include "client/world/world_file.h"

#include "client/data/asset_name.h"
#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_world.h"
#include "client/data/cooked/world_asset_checks.h"
#include "client/foundation/game_text.h"
#include "client/world/asset_cursor.h"
#include "client/world/field_terrain.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::uint32_t kDungeonMagic = 0x004E5544; // "DUN\0"
constexpr std::uint32_t kWorldFileFieldMagic = 0x00444C46;   // "FLD\0"
constexpr std::uint32_t kWorldFileMaxNames = 10000;
// Caps single record counts while reading, and also the sum of the placements over the groups in
// ReadWorldDescription.
constexpr std::uint32_t kMaxRows = 100000;

[[noreturn]] void WorldFileFail(const char* text)
{
    throw std::runtime_error(text);
}

std::array<CookedVec3, 3> ReadVectors(AssetCursor& cursor)
{
    // Braced initialisers are evaluated left to right, so the three reads follow file order. As
    // arguments of an ordinary call their order would be unspecified.
    return {cursor.readVector(), cursor.readVector(), cursor.readVector()};
}

// Reads the group's names, then rows that refer to them by index. The index is stored unchecked
// here; ReadWorldDescription compares it with the names.
WorldPlacementList ReadModelGroup(AssetCursor& cursor)
{
    WorldPlacementList group;
    group.names = ReadReferenceList(cursor);
    // The second argument is the size of a row in the file: 4 bytes of index and three 12-byte
    // vectors make 40. A count whose rows cannot fit in the bytes left is refused before the
    // reserve.
    const std::uint32_t count = cursor.readCount(kMaxRows, 40);
    group.rows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        WorldPlacementRow row;
        row.model = cursor.readI32();
        row.position = cursor.readVector();
        row.directionA = cursor.readVector();
        row.directionB = cursor.readVector();
        group.rows.push_back(row);
    }
    return group;
}

// The name of a named box is taken as stored up to its first NUL, without the reference
// character rule.
std::string ReadBoxName(AssetCursor& cursor)
{
    // Must come before the memchr, which reads the field through a raw pointer, past the cursor's
    // own checks.
    cursor.require(kReferenceFieldWidth);
    const auto* field = cursor.bytes().data() + cursor.offset();
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, kReferenceFieldWidth));
    std::string name(reinterpret_cast<const char*>(field),
                     end == nullptr ? kReferenceFieldWidth : static_cast<std::size_t>(end - field));
    // Moves past the whole field however short the name is, because the field has a fixed width.
    cursor.skip(kReferenceFieldWidth);
    return name;
}

std::array<std::string, 3> ReadSkyNames(AssetCursor& cursor)
{
    return {cursor.readReference(), cursor.readReference(), cursor.readReference()};
}

// The terrain section's length as the original file lays it out, for cooked worlds too.
std::uint64_t TerrainEndOffset(const WorldFile& world)
{
    if (!world.isField)
    {
        return 0;
    }
    // One factor is widened first so that the product is computed in 64 bits.
    const std::uint64_t samples = std::uint64_t{world.terrainSize} * world.terrainSize;
    // Three bytes per sample and 516 per layer, between fixed parts. A side of 513 with 3 layers
    // and a 256-byte reference gives 8 + 789507 + 4 + 1548 + 256 = 791323.
    return 8 + 3 * samples + 4 + 516 * std::uint64_t{world.layers.size()} + kReferenceFieldWidth;
}

} // namespace

// Reads the tables strictly one after another. Tables that are not kept still have to be skipped
// at their exact size, and the final check on remaining bytes catches a layout that does not add
// up.
WorldEnvironment ReadWorldEnvironment(std::span<const std::uint8_t> bytes, std::size_t offset, bool isDungeon)
{
    CheckLoginAssetSize(bytes.size());
    if (offset > bytes.size())
    {
        WorldFileFail("World environment offset is outside its source");
    }
    AssetCursor cursor(bytes, offset);
    WorldEnvironment environment;

    environment.maniAssets = ReadReferenceList(cursor);
    // 44 bytes a row: two 4-byte integers and three 12-byte vectors.
    const std::uint32_t maniCount = cursor.readCount(kMaxRows, 44);
    environment.maniRows.reserve(maniCount);
    for (std::uint32_t i = 0; i < maniCount; ++i)
    {
        WorldManiRow row;
        row.value1 = cursor.readI32();
        row.value2 = cursor.readI32();
        row.vectors = ReadVectors(cursor);
        environment.maniRows.push_back(row);
    }
    environment.maniText = cursor.readReference();
    const std::uint32_t effectCount = cursor.readCount(kMaxRows, 40);
    environment.effects.reserve(effectCount);
    for (std::uint32_t i = 0; i < effectCount; ++i)
    {
        WorldEffectRow row;
        row.vectors = ReadVectors(cursor);
        row.value = cursor.readI32();
        environment.effects.push_back(row);
    }
    cursor.skip(12);

    // The names stay local: an object gets its name copied in, so the index is not needed
    // afterwards.
    const std::vector<std::string> objectNames = ReadReferenceList(cursor);
    const std::uint32_t objectCount = cursor.readCount(kMaxRows, 40);
    for (std::uint32_t i = 0; i < objectCount; ++i)
    {
        // Read as signed, so that -1 shows up as negative in the range test below.
        const std::int32_t name = cursor.readI32();
        WorldObjectPlacement placement;
        // The vectors are read before the name is judged, so an entry that is left out still moves
        // the cursor over its full 40 bytes.
        placement.position = cursor.readVector();
        placement.directionA = cursor.readVector();
        placement.directionB = cursor.readVector();
        // An entry naming no object is left out, as the original client does.
        if (name >= 0 && static_cast<std::size_t>(name) < objectNames.size())
        {
            environment.objects.push_back({objectNames[static_cast<std::size_t>(name)], placement, 0});
        }
    }

    environment.musicAssets = ReadReferenceList(cursor);
    const std::uint32_t musicCount = cursor.readCount(kMaxRows, 36);
    environment.musicZones.reserve(musicCount);
    for (std::uint32_t i = 0; i < musicCount; ++i)
    {
        WorldMusicZone zone;
        zone.minimum = cursor.readVector();
        zone.maximum = cursor.readVector();
        zone.rotation = cursor.readScalar();
        const std::uint32_t music = cursor.readU32();
        // 0xFFFFFFFF stands for a zone without music and passes; any other value must index
        // musicAssets.
        if (music != 0xFFFFFFFF && music >= environment.musicAssets.size())
        {
            WorldFileFail("World music reference is outside its asset list");
        }
        // The cast turns 0xFFFFFFFF into -1, which is how a zone without music appears in the
        // record.
        zone.music = static_cast<std::int32_t>(music);
        zone.value = cursor.readI32();
        environment.musicZones.push_back(zone);
    }

    environment.soundAssets = ReadReferenceList(cursor);
    // 28 is just the fixed part of a zone, two vectors and the sound count. The sounds that follow
    // vary in number and have their own count check.
    const std::uint32_t zoneCount = cursor.readCount(kMaxRows, 28);
    environment.soundZones.reserve(zoneCount);
    for (std::uint32_t i = 0; i < zoneCount; ++i)
    {
        WorldSoundZone zone;
        zone.first = cursor.readVector();
        zone.second = cursor.readVector();
        const std::uint32_t sounds = cursor.readCount(kMaxRows, 4);
        zone.sounds.reserve(sounds);
        for (std::uint32_t k = 0; k < sounds; ++k)
        {
            zone.sounds.push_back(cursor.readI32());
        }
        environment.soundZones.push_back(std::move(zone));
    }
    const std::uint32_t ambientCount = cursor.readCount(kMaxRows, 20);
    environment.ambientSounds.reserve(ambientCount);
    for (std::uint32_t i = 0; i < ambientCount; ++i)
    {
        WorldAmbientSound sound;
        const std::uint32_t index = cursor.readU32();
        // There is no "none" value here, unlike for music: 0xFFFFFFFF fails too.
        if (index >= environment.soundAssets.size())
        {
            WorldFileFail("World ambient sound reference is outside its asset list");
        }
        sound.sound = static_cast<std::int32_t>(index);
        sound.position = cursor.readVector();
        sound.scalar = cursor.readScalar();
        environment.ambientSounds.push_back(sound);
    }
    // The table is not kept, but its count must be read to know how far to skip. The count is
    // widened before the multiplication.
    cursor.skip(std::size_t{cursor.readCount(kMaxRows, 28)} * 28);

    // 556 is the sum of the reads and skips below: 12 + 12 + 4 + 512 + 1 + 2 + 1 + 12. Changing
    // one of them means changing this number.
    const std::uint32_t portalCount = cursor.readCount(kMaxRows, 556);
    environment.portals.reserve(portalCount);
    for (std::uint32_t i = 0; i < portalCount; ++i)
    {
        WorldPortal portal;
        portal.index = static_cast<std::uint8_t>(i);
        portal.first = cursor.readVector();
        portal.second = cursor.readVector();
        portal.scalar = cursor.readScalar();
        cursor.skip(512);
        portal.byteValue = cursor.readU8();
        portal.shortValue = static_cast<std::int16_t>(cursor.readU16());
        cursor.skip(1);
        portal.third = cursor.readVector();
        environment.portals.push_back(portal);
    }
    cursor.skip(std::size_t{cursor.readCount(kMaxRows, 40)} * 40);

    // Two vectors, a scalar, two 256-byte fields and two 4-byte values: 24 + 4 + 512 + 8 = 548.
    const std::uint32_t boxCount = cursor.readCount(kMaxRows, 548);
    environment.namedBoxes.reserve(boxCount);
    for (std::uint32_t i = 0; i < boxCount; ++i)
    {
        WorldNamedBox box;
        box.first = cursor.readVector();
        box.second = cursor.readVector();
        box.scalar = cursor.readScalar();
        box.name = ReadBoxName(cursor);
        cursor.skip(256);
        box.value = cursor.readI32();
        cursor.skip(4);
        environment.namedBoxes.push_back(std::move(box));
    }

    // The aggregate counts the NPC entries and all their patrol points together.
    std::uint32_t aggregate = cursor.readCount(kMaxRows, 1);
    // An NPC uses up one entry plus one per patrol point. With an aggregate of 3, an NPC with 2
    // points brings it to 0 and ends the loop; with 3 points it would need 4 and fails.
    while (aggregate > 0)
    {
        WorldNpcRow npc;
        npc.value1 = cursor.readI32();
        npc.value2 = cursor.readI32();
        npc.position = cursor.readVector();
        cursor.skip(4);
        const std::uint32_t points = cursor.readCount(kMaxRows, 12);
        // Keeps the subtraction below from wrapping under zero, which would make the loop run on
        // through unrelated bytes. The sum is 64-bit so that it cannot wrap itself.
        if (std::uint64_t{points} + 1 > aggregate)
        {
            WorldFileFail("World NPC patrol count exceeds its aggregate header");
        }
        cursor.skip(std::size_t{points} * 12);
        aggregate -= points + 1;
        environment.npcs.push_back(npc);
    }

    // A field stores its sky names before the colours, and they are required. A dungeon stores
    // them after the scene values and may omit them.
    if (!isDungeon)
    {
        environment.skyNames = ReadSkyNames(cursor);
    }
    environment.colours = ReadVectors(cursor);
    environment.sceneValue1 = cursor.readScalar();
    environment.sceneValue2 = cursor.readScalar();
    // Any bytes left in a dungeon at this point must be exactly the three name fields: fewer fail
    // inside the read, more fail at the check below.
    if (isDungeon && cursor.remaining() > 0)
    {
        environment.skyNames = ReadSkyNames(cursor);
    }
    if (cursor.remaining() != 0)
    {
        WorldFileFail("Unsupported trailing world environment data");
    }
    return environment;
}

// Both forms end in the same record, so callers need not know which one they passed.
WorldFile ReadWorldFile(std::span<const std::uint8_t> bytes, bool withEnvironment)
{
    // The tag decides first, because cooked bytes do not begin with either of the original magics.
    if (CookedBlob::hasTag(bytes, "NWLD"))
    {
        WorldFile world = ReadCookedWorld(bytes);
        if (!withEnvironment)
        {
            // The cooked reader has no switch for the environment, so it is dropped afterwards to
            // match what the original form returns.
            world.contents.reset();
        }
        return world;
    }
    CheckLoginAssetSize(bytes.size());
    AssetCursor cursor(bytes);
    const std::uint32_t magic = cursor.readU32();
    if (magic != kDungeonMagic && magic != kWorldFileFieldMagic)
    {
        WorldFileFail("Scene requires an original DUN or FLD world");
    }
    WorldFile world;
    world.isField = magic == kWorldFileFieldMagic;
    if (world.isField)
    {
        // Takes the whole file rather than the cursor, and reports where the terrain ends.
        FieldTerrain terrain = ReadFieldTerrain(bytes);
        world.terrainExtent = terrain.extent;
        world.terrainSize = terrain.side;
        world.heights = std::move(terrain.heights);
        world.materials = std::move(terrain.layers);
        world.layers = std::move(terrain.slots);
        world.terrainReference = std::move(terrain.finalReference);
        // The old cursor still stands just behind the magic, so it is replaced by one at the end
        // of the terrain, where the model groups start.
        cursor = AssetCursor(bytes, static_cast<std::size_t>(terrain.endOffset));
    }
    else
    {
        world.dungeonName = cursor.readReference();
    }
    for (WorldPlacementList& group : world.placements)
    {
        group = ReadModelGroup(cursor);
    }
    // Taken before the environment is read, so it holds that section's length in either case;
    // ReadWorldDescription sets it to 0 when the section was read.
    world.trailingBytes = cursor.remaining();
    if (withEnvironment)
    {
        world.contents = ReadWorldEnvironment(bytes, cursor.offset(), !world.isField);
    }
    return world;
}

WorldDescription ReadWorldDescription(std::span<const std::uint8_t> bytes, bool withEnvironment)
{
    WorldDescription description;
    description.world = ReadWorldFile(bytes, withEnvironment);
    std::size_t total = 0;
    for (const WorldPlacementList& group : description.world.placements)
    {
        total += group.rows.size();
        // Tested after each group is added: exactly 100000 passes, 100001 fails.
        if (total > kMaxRows)
        {
            WorldFileFail("Login scene instance budget exceeded");
        }
        for (const WorldPlacementRow& row : group.rows)
        {
            // The cast makes a negative index huge (-1 becomes 4294967295), so a single comparison
            // refuses both negative and too large values. A group without names accepts no row.
            if (static_cast<std::uint32_t>(row.model) >= group.names.size())
            {
                WorldFileFail("Login object reference outside name array");
            }
        }
    }
    description.terrainEndOffset = TerrainEndOffset(description.world);
    // The size of the bytes passed in, so a cooked world reports its own size and not that of its
    // original.
    description.fileSize = bytes.size();
    if (withEnvironment)
    {
        // ReadWorldEnvironment accepts nothing after its last field, so nothing is left over once
        // it has returned.
        description.world.trailingBytes = 0;
    }
    return description;
}

std::u16string OriginalWorldFileName(std::uint16_t mapNumber)
{
    const std::string number = std::to_string(mapNumber);
    // Decimal digits are ASCII, so copying them char by char into UTF-16 is exact. There is no
    // zero padding: 42 gives "42".
    return u"world\\" + std::u16string(number.begin(), number.end()) + u".wld";
}

std::u16string SceneAssetPath(std::u16string_view folder, std::string_view reference)
{
    const std::u16string wide = GameTextToWide(reference);
    try
    {
        (void)ValidateAssetPath(wide);
    }
    catch (const std::exception& error)
    {
        // Adds the reference to the message, because the validation error alone does not tell
        // which name was bad.
        throw std::runtime_error("Invalid source scene reference '" + std::string(reference) + "': " + error.what());
    }
    return std::u16string(folder) + u"\\" + wide;
}

std::string WithDdsExtension(std::string name, std::size_t minimumLength)
{
    // The floor of 3 keeps size() - 3 from wrapping when a caller passes a smaller minimum. No dot
    // is looked for: with a minimum of 3, "abc" becomes "dds", while with 4 it stays as it is.
    if (name.size() >= std::max<std::size_t>(minimumLength, 3))
    {
        name.replace(name.size() - 3, 3, "dds");
    }
    return name;
}

} // namespace native
