/*
 * Builds the wing model a character wears and works out where it hangs on the body. LoadWingModel
 * goes from the equipped item to its definition record, from there to a monster number, and from
 * that to a model whose parts, textures and idle clip it moves into a WingModel. The placement
 * comes from a table keyed by race, class and sex, read from either of two formats, with a default
 * when the table cannot be used. A wing that cannot be loaded usually ends as a null result, so
 * the character can be shown without one.
 */
#include "client/world/wing_models.h"

#include "client/data/game_data.h"
#include "client/data/tables/actor_definitions.h"
#include "client/data/tables/excel_sheet.h"
#include "client/data/tables/item_definitions.h"
#include "client/net/character_slot_record.h"
#include "client/world/character_tables.h"
#include "client/world/entity_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{

namespace
{

constexpr const char16_t* kWingPositionSheet = u"ExcelXml\\WingPosition.xml";
constexpr std::uint8_t kWingItemRecordKind = 121;
// Start of the little-endian 32-bit monster number in the raw item record, bytes 114-117.
constexpr std::size_t kWingMonsterOffset = 114;
constexpr std::uint16_t kWingCatalogKind = 1000;
constexpr std::uint8_t kWingDefaultRenderByte = 255;
// Pi / 180 rounded to single precision and kept as a double; the full double value would give
// slightly different angles.
constexpr double kWingDegreesToRadians = 0.01745329238474369;

// Puts a 3x3 rotation into a 4x4 matrix. The last row stays free of translation; WingAttachmentFor
// puts that in the last row of its own matrix.
Matrix4 WingRows(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22)
{
    return {{{a00, a01, a02, 0}, {a10, a11, a12, 0}, {a20, a21, a22, 0}, {0, 0, 0, 1}}};
}

// The model stays null and the text says why; LoadWingModel tests for the null model.
EntityModelBuild DeclinedWing(std::string text)
{
    EntityModelBuild build;
    build.failure = std::move(text);
    return build;
}

WingPositionTable ParseWingSheet(std::span<const std::uint8_t> bytes)
{
    WingPositionTable table;
    const ExcelSheet sheet = LoadExcelSheet(bytes, 1);
    if (!sheet.valid)
        return table;
    // Caps the loop, whatever row count the sheet claims.
    const std::int32_t rows = std::min<std::int32_t>(sheet.rowCount, 65536);
    for (std::int32_t row = 3; row <= rows; ++row)
    {
        std::int32_t family = 0, job = 0, sex = 0;
        WingPositionSlot slot;
        sheet.intCell(row, "FAMILY", family);
        sheet.intCell(row, "JOB", job);
        sheet.intCell(row, "SEX", sex);
        sheet.intCell(row, "BONE_IDX", slot.bone);
        sheet.intCell(row, "WING_ROT_X", slot.rotationX);
        sheet.intCell(row, "WING_ROT_Y", slot.rotationY);
        sheet.intCell(row, "WING_ROT_Z", slot.rotationZ);
        sheet.floatCell(row, "WING_UP_DOWN", slot.upDown);
        sheet.floatCell(row, "WING_FRONT_BACK", slot.frontBack);
        sheet.floatCell(row, "WING_LEFT_RIGHT", slot.leftRight);
        // One bad row rejects the whole table, so no character gets a half-read placement. The
        // negative checks must precede the casts to size_t, which would turn -1 into a huge index.
        // Valid keys are family 0-4, job 0-5 and sex 0-1, 5 x 6 x 2 = 60 in all.
        if (family < 0 || job < 0 || sex < 0 || family > 4 || job > 5 || sex > 1 || !std::isfinite(slot.upDown) ||
            !std::isfinite(slot.frontBack) || !std::isfinite(slot.leftRight))
            return {};
        // If two rows have the same key, the later one wins.
        table.slots[WingPositionSlotIndex(static_cast<std::size_t>(family), static_cast<std::size_t>(job),
                                          static_cast<std::size_t>(sex))] = slot;
    }
    // Set only after every row has passed, so a valid table is a fully read one.
    table.valid = true;
    return table;
}

} // namespace

// The first byte that is not blank decides the format: '{' means the cooked form, anything else,
// including empty input, goes to the sheet parser. The blanks are skipped just for this test; both
// parsers get the full bytes.
WingPositionTable ParseWingPositionTable(std::span<const std::uint8_t> bytes)
{
    std::size_t first = 0;
    while (first < bytes.size() &&
           (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\r' || bytes[first] == '\n'))
        ++first;
    if (first < bytes.size() && bytes[first] == '{')
    {
        try
        {
            return {LoadCookedWingPositions(bytes), true};
        }
        catch (const std::runtime_error&)
        {
            // A rejected cooked sheet places every character's wings by default.
            return {};
        }
    }
    return ParseWingSheet(bytes);
}

std::shared_ptr<const WingPositionTable> LoadWingPositionTable(const GameData& data)
{
    return data.originalTables().get("WingPosition.xml",
                                     [&]
                                     {
                                         // A missing file gives an invalid table instead of an
                                         // exception, and the wings then use the default
                                         // attachment.
                                         if (!data.exists(kWingPositionSheet))
                                             return WingPositionTable{};
                                         const WipedAssetBytes bytes(data.read(kWingPositionSheet));
                                         return ParseWingPositionTable(bytes.bytes());
                                     });
}

WingAttachment WingAttachmentFor(const WingPositionTable* table, std::uint8_t race, std::uint8_t classIndex,
                                 std::uint8_t sex)
{
    WingAttachment out;
    // The bounds match those ParseWingSheet enforces, so the index below stays inside the table.
    // Any failure returns the default attachment.
    if (table == nullptr || !table->valid || race > 4 || classIndex > 5 || sex > 1)
        return out;
    const WingPositionSlot& e = table->slots[WingPositionSlotIndex(race, classIndex, sex)];
    const auto angle = [](std::int32_t degrees) { return static_cast<float>(degrees * kWingDegreesToRadians); };
    const float ax = angle(e.rotationX), ay = angle(e.rotationY), az = angle(e.rotationZ);
    const Matrix4 rx = WingRows(1, 0, 0, 0, std::cos(ax), std::sin(ax), 0, -std::sin(ax), std::cos(ax));
    const Matrix4 ry = WingRows(std::cos(ay), 0, -std::sin(ay), 0, 1, 0, std::sin(ay), 0, std::cos(ay));
    const Matrix4 rz = WingRows(std::cos(az), std::sin(az), 0, -std::sin(az), std::cos(az), 0, 0, 0, 1);
    Matrix4 t = kIdentityMatrix4;
    // The front-back offset changes sign: a value of 10 moves the wing to -10 on z.
    t[3] = {e.leftRight, e.upDown, -e.frontBack, 1};
    out.bone = e.bone;
    // Matrix products do not commute: the translation comes first, then the turns about x, y and
    // z. Another order would put the wing elsewhere as soon as an angle is not zero.
    out.matrix = MultiplyMatrices(MultiplyMatrices(MultiplyMatrices(t, rx), ry), rz);
    return out;
}

float WingClipTime(float time, std::uint32_t lastFrame, float frameSeconds)
{
    // Time counts in frames at 30 per second. From 9.5 with a last frame of 10, a step of 0.02 s
    // gives 10.1 and restarts at 0; the excess 0.1 is dropped. Exactly 10 is still kept.
    const float next = time + frameSeconds * 30.0f;
    return next > static_cast<float>(lastFrame) ? 0.0f : next;
}

// Each check declines with its own text before the model is assembled, so AssembleEntityModel gets
// a record with geometry, a usable idle clip and its clip files present.
EntityModelBuild LoadWingMonsterModel(const GameData& data, std::uint32_t monster)
{
    const std::shared_ptr<const std::vector<MonsterRecord>> definitions = SharedMonsterDefinitions(data);
    if (monster >= definitions->size())
        return DeclinedWing("Wing monster outside Monster.KData");
    const MonsterRecord& definition = (*definitions)[monster];
    // The definition's value1 selects which of two catalogs modelNumber indexes; the same number
    // means a different model in each.
    const bool wingCatalog = definition.value1 == kWingCatalogKind;
    const std::u16string folder = wingCatalog ? u"Character\\Wing" : u"Monster";
    const std::u16string path = wingCatalog ? u"Character\\Wing\\Wing.MON" : u"Monster\\Monster.MON";
    // The two catalogs need different names here, or one could be handed out in place of the
    // other.
    const auto catalog = data.originalTables().get(wingCatalog ? "Wing.MON models" : "Monster.MON models",
                                                   [&]
                                                   {
                                                       const WipedAssetBytes bytes(data.read(path));
                                                       return ReadModelCatalog(bytes.bytes());
                                                   });
    if (definition.modelNumber >= catalog->size())
        return DeclinedWing("Wing model outside its MON catalog");
    const ModelCatalogRecord& record = (*catalog)[definition.modelNumber];
    if (record.kind != kWingDefaultRenderByte)
        return DeclinedWing("Wing non-default render byte remains unconverted");
    // One part with a file name is enough; empty part entries are allowed.
    if (std::none_of(record.parts.begin(), record.parts.end(),
                     [](const MonsterModelPart& part) { return !part.first.empty(); }))
        return DeclinedWing("Wing model has no geometry");
    if (!EntityClipSlotUsable(record.clips[kEntityIdleClip]))
        return DeclinedWing("Wing model has no idle clip 6");
    if (!ModelClipFilesExist(data, folder, record))
        return DeclinedWing("Wing model has a missing original clip");
    EntityModelBuild build;
    build.model = AssembleEntityModel(data, folder, record);
    build.model->monster = definition;
    return build;
}

// Every null return comes before the shared texture list is touched, so a wing that is turned down
// leaves textures unchanged.
std::shared_ptr<const WingModel> LoadWingModel(const GameData& data, const CharacterSlotRecord& record,
                                               ItemDefinitionHandle& items, std::vector<TextureImage>& textures)
{
    const std::uint8_t type = record.itemType(16);
    if (type == 0)
        return nullptr;
    const ItemDefinitionMap& definitions = items.definitions();
    // The key packs type and index: type 12 with index 3 is 12 x 256 + 3 = 3075.
    const auto found = definitions.find(static_cast<std::uint16_t>(type * 256 + record.itemId(16)));
    if (found == definitions.end())
        return nullptr;
    const std::vector<std::uint8_t>& raw = found->second.rawRecord;
    // Byte 117 is the last one read below, so the record needs at least 118 bytes.
    if (raw.size() <= 117 || raw[0] != kWingItemRecordKind)
        return nullptr;
    // Lowest byte first: 0x2C 0x01 0x00 0x00 gives 300.
    const auto monster = static_cast<std::int32_t>(
        std::uint32_t{raw[kWingMonsterOffset]} | std::uint32_t{raw[kWingMonsterOffset + 1]} << 8 |
        std::uint32_t{raw[kWingMonsterOffset + 2]} << 16 | std::uint32_t{raw[kWingMonsterOffset + 3]} << 24);
    if (monster == 0)
        return nullptr;
    EntityModelBuild build;
    try
    {
        // A negative number becomes a very large unsigned one, fails the range check in
        // LoadWingMonsterModel and comes back without a model.
        build = LoadWingMonsterModel(data, static_cast<std::uint32_t>(monster));
    }
    catch (const std::runtime_error&)
    {
        return nullptr;
    }
    if (!build.model || !build.model->clips[kEntityIdleClip])
        return nullptr;
    auto wing = std::make_shared<WingModel>();
    // Taken before the wing's textures are appended, as its parts count from 0 in their own list.
    // With 12 textures already present, a part's texture 2 becomes 14.
    const auto base = static_cast<std::uint32_t>(textures.size());
    for (TextureImage& texture : build.model->textures)
        textures.push_back(std::move(texture));
    for (CharacterPart& part : build.model->parts)
    {
        part.textureIndex += base;
        // Dye and reflection indices shift only when in use; a negative reflection index must stay
        // negative.
        if (part.dyeTexturePresent != 0)
            part.dyeTextureIndex += base;
        if (part.reflectionTexture && *part.reflectionTexture >= 0)
            *part.reflectionTexture += static_cast<std::int32_t>(base);
        wing->parts.push_back(std::move(part));
    }
    // The idle clip was checked above, so the dereference is valid. It is moved out because the
    // build is discarded afterwards.
    wing->idleClip = std::move(*build.model->clips[kEntityIdleClip]);
    const std::shared_ptr<const WingPositionTable> positions = LoadWingPositionTable(data);
    wing->attachment = WingAttachmentFor(positions->valid ? positions.get() : nullptr, record.race(),
                                         record.classIndex(), record.sex());
    return wing;
}

} // namespace native
