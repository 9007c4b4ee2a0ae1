#pragma once
// Wings: an equipment item (equipment index 16) drawn as an animated model of its own, fixed to
// one bone of the character. The wing item names a monster, the monster a record of the wing
// catalog (Character\Wing\Wing.MON) or of the ordinary monster catalog, and the position sheet
// ExcelXml\WingPosition.xml says per race, class and sex on which bone the wings sit and how
// they are turned and shifted there. No wings is always a normal outcome.

#include "client/data/tables/cooked_rows.h"
#include "client/foundation/matrix_math.h"
#include "client/world/character_parts.h"
#include "client/world/entity_model_loading.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

class GameData;
class ItemDefinitionHandle;
struct CharacterSlotRecord;

inline constexpr std::int32_t kDefaultWingBone = 4;

struct WingPositionTable
{
    WingPositions slots{}; // [family][class][sex], WingPositionSlotIndex
    bool valid = false;
};

struct WingAttachment
{
    std::int32_t bone = kDefaultWingBone;
    Matrix4 matrix = kIdentityMatrix4;
};

// Shared between the assembly and the drawing; texture indices point into the scene's list.
struct WingModel
{
    std::vector<CharacterPart> parts;
    CharacterAnimation idleClip;
    WingAttachment attachment;
};

// The sheet's bytes: a cooked document when they begin (after blanks) with '{', else the first
// worksheet of an Excel 2003 XML workbook. A sheet that does not load, a row outside the
// families, classes or sexes, or an offset that is not finite gives an invalid table.
WingPositionTable ParseWingPositionTable(std::span<const std::uint8_t> bytes);
// ExcelXml\WingPosition.xml, read once per game data and shared; missing: invalid.
std::shared_ptr<const WingPositionTable> LoadWingPositionTable(const GameData& data);

// Bone 4 and the identity without a valid table or for a race, class or sex outside it; else
// the entry's bone and T(left-right, up-down, -front-back) x Rx x Ry x Rz.
WingAttachment WingAttachmentFor(const WingPositionTable* table, std::uint8_t race, std::uint8_t classIndex,
                                 std::uint8_t sex);

// time + frameSeconds x 30, or 0 once that passes the last frame.
float WingClipTime(float time, std::uint32_t lastFrame, float frameSeconds);

// Declines (no throw): "Wing monster outside Monster.KData", "Wing model outside its MON
// catalog", "Wing non-default render byte remains unconverted", "Wing model has no geometry",
// "Wing model has no idle clip 6", "Wing model has a missing original clip".
EntityModelBuild LoadWingMonsterModel(const GameData& data, std::uint32_t monster);

// The character's wings with their textures appended to `textures`; none without usable wings.
std::shared_ptr<const WingModel> LoadWingModel(const GameData& data, const CharacterSlotRecord& record,
                                               ItemDefinitionHandle& items, std::vector<TextureImage>& textures);

} // namespace native
