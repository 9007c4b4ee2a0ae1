#pragma once
// The Rizudiv Adaduv craft state: the square's recipe list (0x0830), the selected recipe's
// materials and rate (0x0831), the materials laid out for free crafting, the gold and the rate
// booster put in, the short craft animation after which the craft request (0x0832 with a
// recipe, 0x0833 free) leaves, and the result with its banner.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeChaoticSquareOpen = 0x0830;
inline constexpr std::uint16_t kOpcodeRecipeDetail = 0x0831;
inline constexpr std::uint16_t kOpcodeRecipeCraft = 0x0832;
inline constexpr std::uint16_t kOpcodeFreeCraft = 0x0833;

inline constexpr std::uint32_t kSquareMaterialsComplete = 0x01;
inline constexpr std::uint32_t kSquareResultSuccess = 0x02;
inline constexpr std::uint32_t kSquareResultFailure = 0x04;
inline constexpr std::uint32_t kSquareBoosterPlaced = 0x08;
inline constexpr std::uint32_t kSquareCrafting = 0x10;
inline constexpr std::uint32_t kSquareBannerPulsing = 0x20;
inline constexpr std::size_t kSquareMaterialLimit = 24;

struct CraftMaterial
{
    std::uint8_t type = 0, id = 0, count = 0;
    bool hovered = false;
    bool available = false;
};

struct SquareRecipe
{
    std::uint8_t type = 0, id = 0;
};

struct ChaoticSquareState
{
    bool active = false;
    InventoryAddress squareAddress = 0;
    std::uint8_t squareType = 0, squareId = 0;
    std::uint32_t recipeEntryId = 0;
    std::vector<SquareRecipe> recipes; // entry 0 is free crafting
    std::int32_t selected = -1;
    std::uint32_t baseRate = 0; // hundredths of a percent
    std::vector<CraftMaterial> materials;
    std::uint8_t productType = 0, productId = 0, productCount = 0;
    bool productHovered = false;
    std::uint32_t goldDivisor = 0;
    std::uint32_t gold = 0;
    InventoryAddress boosterAddress = 0;
    std::uint8_t boosterType = 0, boosterId = 0;
    std::uint32_t boosterBonus = 0;
    std::uint32_t flags = 0;
    std::uint8_t animState = 0;
    float animPhase = 0;
    std::uint32_t flashColour = 0;
    float pulsePhase = 0, pulseSpeed = 0, pulseBase = 0, pulseOffset = 0;
    std::int32_t x = 0, y = 0;

    // The reset of an opening, for the square at that cell.
    void reset(InventoryAddress address, std::uint8_t type, std::uint8_t id, std::uint32_t entryId);
    // The detail request of a recipe (none for free crafting, a repeat or a bad index).
    std::optional<WorldPacket> selectRecipe(std::int32_t index);
    bool locateSquare(const AuthoritativeInventory& inventory);
    void markAvailableMaterials(const AuthoritativeInventory& inventory);
    bool materialsComplete() const;
    // 0 refused, 1 the booster, 2 a material.
    std::uint8_t placeItem(InventoryAddress address, const InventoryItem& item, std::uint8_t specialCode,
                           std::uint16_t rateBonus);
    bool removeMaterial(std::size_t index);
    void clearBooster();
    bool startCraft(bool squareFound);
    // False when the square is gone; the detail request of the recipe to fetch afresh, if any.
    bool acknowledgeResult(bool squareFound, std::optional<WorldPacket>& request);
    std::uint32_t successRate() const;
    // Advances the animations; the craft request when it is due.
    std::optional<WorldPacket> step(float seconds);
    // 0x0830 and 0x0831.
    void applyReply(const WorldPacket& packet);
};

bool IsChaoticSquareReply(std::uint16_t opcode);
// Resets the state for the square and makes its open request.
WorldPacket BuildChaoticSquareOpenRequest(ChaoticSquareState& state, InventoryAddress address, std::uint8_t type,
                                          std::uint8_t id, std::uint32_t entryId);
WorldPacket BuildRecipeDetailRequest(std::uint8_t type, std::uint8_t id, std::uint32_t index);
WorldPacket BuildRecipeCraftRequest(InventoryAddress square, std::uint32_t gold, std::uint32_t index,
                                    InventoryAddress booster);
WorldPacket BuildFreeCraftRequest(InventoryAddress square, std::uint32_t gold, InventoryAddress booster,
                                  const std::vector<CraftMaterial>& materials);

std::u16string SuccessRateText(const ChaoticSquareState& state);
bool BagsFull(const AuthoritativeInventory& inventory);
std::uint32_t ClampCraftGold(std::uint32_t entered, std::uint32_t playerGold, std::uint32_t goldDivisor);
std::uint32_t RecipeRowColour(bool selected, bool hovered);
std::uint32_t MaterialCellColour(const CraftMaterial& material);

// The chat lines of a craft result: the message numbers (use, success, failure) to show, and
// whether gold was spent. Sets the result flags and starts the banner.
struct CraftResultLines
{
    std::vector<std::uint32_t> messages;
    bool goldSpent = false;
    std::uint32_t spent = 0;
};
CraftResultLines CraftResultMessages(ChaoticSquareState& state, std::uint8_t result,
                                     const std::array<std::uint32_t, 3>& numbers);

} // namespace native
