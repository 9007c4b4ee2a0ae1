#pragma once
// Cooked JSON forms of four small sheet tables. Each reader returns the records the sheet
// path builds and throws std::runtime_error ("Cooked JSON ...") for any fault; no partial
// table is returned.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace native
{

struct ChaoticSquareTypeRow
{
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::int32_t typeId = 0;
    std::string background;
    std::string list;
    std::string success;
    std::string okButton;
    std::string closeButton;
    std::int32_t useMessage = 0;
    std::int32_t successMessage = 0;
    std::int32_t failMessage = 0;
};

struct PetSizeRow
{
    std::int32_t monsterId = 0;
    float dyeingSize = 0.0f;
    float pointShopSize = 0.0f;
    float particleEffectSize = 0.0f;
    float effectSize3d = 0.0f;
    float effectHeight3d = 0.0f;
};

struct ItemAddOptionRow
{
    std::int32_t type = 0;
    std::int32_t typeId = 0;
    std::int32_t criticalHitDamage = 0;
};

struct WingPositionSlot
{
    std::int32_t bone = 0;
    std::int32_t rotationX = 0;
    std::int32_t rotationY = 0;
    std::int32_t rotationZ = 0;
    float upDown = 0.0f;
    float frontBack = 0.0f;
    float leftRight = 0.0f;
};

// One slot per family (0..4), job (0..5) and sex (0..1).
constexpr std::size_t kWingPositionSlotCount = 60;
using WingPositions = std::array<WingPositionSlot, kWingPositionSlotCount>;

constexpr std::size_t WingPositionSlotIndex(std::size_t family, std::size_t job, std::size_t sex)
{
    return family * 12 + job * 2 + sex;
}

std::vector<ChaoticSquareTypeRow> LoadCookedChaoticSquareTypes(std::span<const std::uint8_t> bytes);
std::vector<PetSizeRow> LoadCookedPetSizes(std::span<const std::uint8_t> bytes);
std::vector<ItemAddOptionRow> LoadCookedItemAddOptions(std::span<const std::uint8_t> bytes);
WingPositions LoadCookedWingPositions(std::span<const std::uint8_t> bytes);

} // namespace native
