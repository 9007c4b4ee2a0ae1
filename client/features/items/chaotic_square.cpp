/*
 * Runs one crafting window from its opening to an acknowledged result, and builds and parses the
 * packets for it. The open request resets the state, applyReply then fills the recipe list, and
 * selectRecipe asks for details that a later applyReply stores. Material rows are kept up to date
 * by placeItem and markAvailableMaterials; startCraft raises the crafting flag and step plays the
 * flash before returning the craft request. CraftResultMessages records the outcome, which
 * acknowledgeResult clears. The shared fields are selected (-1 nothing, 0 free crafting, 1 and up
 * a recipe) and flags. Packets are returned to the caller, not sent here.
 */
#include "client/features/items/chaotic_square.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace native
{

namespace
{

// Reading past the end gives 0, so a short payload needs no length check; in applyReply such a 0
// also ends the recipe and material lists.
std::uint8_t PayloadByte(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return at < p.size() ? p[at] : 0;
}

// Little endian: the bytes C6 11 00 00 give 0x11C6, which is 4550. Each byte is widened to 32
// unsigned bits before the shift, so a high bit in the fourth byte does not land in the sign of an
// int.
std::uint32_t PayloadU32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(PayloadByte(p, at + i)) << (8 * i);
    return value;
}

void PutU16(std::vector<std::uint8_t>& p, std::uint16_t value)
{
    p.push_back(static_cast<std::uint8_t>(value));
    p.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low byte first, the mirror of PayloadU32: 500 is written as F4 01 00 00.
void PutU32(std::vector<std::uint8_t>& p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

// Everything from an earlier opening is dropped except the window position. This has to run before
// the list reply is applied, because applyReply appends to recipes.
void ChaoticSquareState::reset(InventoryAddress address, std::uint8_t type, std::uint8_t id, std::uint32_t entryId)
{
    // Saved first, as the assignment of a fresh state below overwrites x and y with 0.
    const std::int32_t keepX = x, keepY = y;
    *this = ChaoticSquareState{};
    active = true;
    squareAddress = address;
    squareType = type;
    squareId = id;
    recipeEntryId = entryId;
    // The blank entry stands for free crafting and puts the server's recipes at 1 and up, which is
    // why requests send the index less one.
    recipes = {SquareRecipe{}};
    selected = -1;
    // In radians per second, so the banner's sine takes two seconds for a full cycle.
    pulseSpeed = std::numbers::pi_v<float>;
    pulseBase = 1.0f;
    x = keepX;
    y = keepY;
}

std::optional<WorldPacket> ChaoticSquareState::selectRecipe(std::int32_t index)
{
    // The test for a repeat keeps a second click on the same row from asking again or emptying the
    // free crafting materials.
    if (index < 0 || index >= static_cast<std::int32_t>(recipes.size()) || index == selected)
        return std::nullopt;
    selected = index;
    // Free crafting has no details to fetch, so the previous recipe's rate, materials and product
    // are cleared at once. For a recipe they stay until its detail reply replaces them.
    if (index == 0)
    {
        baseRate = 0;
        materials.clear();
        productType = productId = productCount = 0;
        return std::nullopt;
    }
    return BuildRecipeDetailRequest(recipes[index].type, recipes[index].id, static_cast<std::uint32_t>(index - 1));
}

// The remembered address is tried first, so with two squares of the same kind the one that was
// opened stays chosen. If it has moved, the first match in groups 1 to 5 becomes the new address,
// which later craft requests carry.
bool ChaoticSquareState::locateSquare(const AuthoritativeInventory& inventory)
{
    if (InventoryAddressValid(squareAddress))
    {
        const InventoryItem& item =
            inventory.at(InventoryAddressGroup(squareAddress), InventoryAddressSlot(squareAddress));
        if (item.occupied && item.type == squareType && item.typeId == squareId)
            return true;
    }
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
        {
            const InventoryItem& item = inventory.at(g, s);
            if (item.occupied && item.type == squareType && item.typeId == squareId)
            {
                squareAddress = MakeInventoryAddress(g, s);
                return true;
            }
        }
    return false;
}

// Recomputes from scratch which rows the bags can cover. A row must be met by a single stack: two
// stacks of 1 do not cover a count of 2.
void ChaoticSquareState::markAvailableMaterials(const AuthoritativeInventory& inventory)
{
    for (CraftMaterial& m : materials)
        m.available = false;
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
        {
            const InventoryItem& item = inventory.at(g, s);
            if (!item.occupied)
                continue;
            // What a row takes is deducted, so one stack cannot be counted twice. A stack of 3
            // covers rows of 2 and 1 of the same item, and a third row of it needs another stack.
            std::uint32_t left = item.count;
            for (CraftMaterial& m : materials)
                if (left != 0 && !m.available && m.type == item.type && m.id == item.typeId && left >= m.count)
                {
                    m.available = true;
                    left -= m.count;
                }
        }
    // In free crafting the rows are the player's own choice, so a row whose item is gone is
    // removed instead of greyed. At most one goes per call; further ones wait for the next calls.
    if (selected == 0)
    {
        const auto missing = std::find_if(materials.begin(), materials.end(),
                                          [](const CraftMaterial& m) { return !m.available; });
        if (missing != materials.end())
            materials.erase(missing);
    }
}

// Two rows are the minimum, for recipes as well as free crafting. A running craft also gives
// false, whatever the rows say. The result is only as fresh as the last markAvailableMaterials.
bool ChaoticSquareState::materialsComplete() const
{
    if ((flags & kSquareCrafting) != 0 || materials.size() < 2)
        return false;
    return std::all_of(materials.begin(), materials.end(), [](const CraftMaterial& m) { return m.available; });
}

std::uint8_t ChaoticSquareState::placeItem(InventoryAddress address, const InventoryItem& item,
                                           std::uint8_t specialCode, std::uint16_t rateBonus)
{
    if (selected == -1)
        return 0;
    // The booster is handled before the free crafting test below, so it is accepted with a recipe
    // too. A second one simply overwrites the first.
    if (specialCode == 'f')
    {
        boosterAddress = address;
        boosterType = item.type;
        boosterId = item.typeId;
        // Scaled to hundredths of a percent, the unit of baseRate: a bonus of 5 becomes 500, or
        // 5.00 %.
        boosterBonus = static_cast<std::uint32_t>(rateBonus) * 100;
        flags |= kSquareBoosterPlaced;
        return 1;
    }
    if (selected != 0 || materials.size() >= kSquareMaterialLimit)
        return 0;
    // The row holds one piece by type and id, without its address, and counts as available until
    // the next markAvailableMaterials checks the bags.
    materials.push_back({item.type, item.typeId, 1, false, true});
    return 2;
}

// Refused for recipes, whose rows come from the server.
bool ChaoticSquareState::removeMaterial(std::size_t index)
{
    if (selected != 0 || index >= materials.size())
        return false;
    materials.erase(materials.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// The placed flag stays set; successRate then adds a bonus of 0, and an address of 0 goes into the
// craft request.
void ChaoticSquareState::clearBooster()
{
    boosterAddress = 0;
    boosterType = boosterId = 0;
    boosterBonus = 0;
}

// False means only that the square is missing. With nothing selected it returns true without
// starting anything, so true does not prove that a craft is running.
bool ChaoticSquareState::startCraft(bool squareFound)
{
    if (selected == -1)
        return true;
    if (!squareFound)
        return false;
    flags |= kSquareCrafting;
    // Restarts the animation, which step carries from 0 to 3.
    animState = 0;
    return true;
}

// With no result pending it returns true and leaves request empty. When the square is missing it
// returns false with the flags untouched, so the call can be repeated.
bool ChaoticSquareState::acknowledgeResult(bool squareFound, std::optional<WorldPacket>& request)
{
    request.reset();
    if ((flags & (kSquareResultSuccess | kSquareResultFailure)) == 0)
        return true;
    if (!squareFound)
        return false;
    // Dropping the crafting flag lets materialsComplete become true again, and without the pulsing
    // flag step leaves the banner alone.
    flags &= ~(kSquareResultSuccess | kSquareResultFailure | kSquareCrafting | kSquareBannerPulsing);
    pulsePhase = pulseOffset = 0;
    animState = 3;
    // The free crafting rows are emptied, while a recipe stays selected and its details are asked
    // for again.
    if (selected == 0)
    {
        baseRate = 0;
        materials.clear();
        productType = productId = productCount = 0;
    }
    else if (selected >= 1 && selected < static_cast<std::int32_t>(recipes.size()))
        request = BuildRecipeDetailRequest(recipes[selected].type, recipes[selected].id,
                                           static_cast<std::uint32_t>(selected - 1));
    return true;
}

// In hundredths of a percent. With 3000 gold, a divisor of 1000 and a base of 4550, the gold adds
// 300 and the result is 4850, or 48.50 %.
std::uint32_t ChaoticSquareState::successRate() const
{
    const double raw = static_cast<double>(gold) * 100.0 / static_cast<double>(goldDivisor) + baseRate;
    std::uint64_t rate = 0;
    // Converting a NaN, infinite or oversized double to an integer is undefined, so those give 0.
    // A divisor of 0 ends here: the rate is then 0 plus any booster bonus.
    if (std::isfinite(raw) && raw >= 0 && raw < 1.8e19)
        rate = static_cast<std::uint64_t>(raw);
    if ((flags & kSquareBoosterPlaced) != 0)
        rate += boosterBonus;
    // The cap is 100.00 %, applied after the booster.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, 10000));
}

// Call it once per frame with the seconds elapsed. States 0 and 1 play the flash, 2 builds the
// request in the following call, and 3 idles, so each startCraft yields one request.
std::optional<WorldPacket> ChaoticSquareState::step(float seconds)
{
    std::optional<WorldPacket> request;
    if ((flags & kSquareCrafting) != 0)
    {
        if (animState == 0)
        {
            animState = 1;
            animPhase = 0;
        }
        else if (animState == 1)
        {
            // The phase runs from 0 to pi, so the sine rises from 0 to 1 and falls back; the same
            // brightness fills all four bytes of the colour.
            const auto b = static_cast<std::uint32_t>(static_cast<std::uint8_t>(std::trunc(255.0f * std::sin(animPhase))));
            flashColour = b << 24 | b << 16 | b << 8 | b;
            // At 1.5 radians per second the half wave takes about 2.1 seconds.
            animPhase += 1.5f * seconds;
            if (animPhase > std::numbers::pi_v<float>)
            {
                flashColour = 0xFF000000u;
                animPhase = std::numbers::pi_v<float>;
                animState = 2;
            }
        }
        else if (animState == 2)
        {
            // The gold, booster and materials are read now, not when startCraft was called, so
            // changes made during the flash are sent too.
            request = selected != 0 ? BuildRecipeCraftRequest(squareAddress, gold,
                                                              static_cast<std::uint32_t>(selected - 1), boosterAddress)
                                    : BuildFreeCraftRequest(squareAddress, gold, boosterAddress, materials);
            animState = 3;
        }
    }
    if ((flags & kSquareBannerPulsing) != 0)
    {
        pulsePhase += pulseSpeed * seconds;
        pulseOffset = 0.15f * std::sin(pulsePhase);
    }
    return request;
}

// Stores the recipe list or the details of a recipe; other opcodes change nothing.
void ChaoticSquareState::applyReply(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    if (packet.opcode == kOpcodeChaoticSquareOpen)
    {
        // Ten types, then ten ids, then the divisor at byte 20. The first pair with a zero ends
        // the list, even if more follow.
        for (std::size_t i = 0; i < 10; ++i)
        {
            const std::uint8_t type = PayloadByte(p, i), id = PayloadByte(p, 10 + i);
            if (type == 0 || id == 0)
                break;
            recipes.push_back({type, id});
        }
        goldDivisor = PayloadU32(p, 20);
    }
    else if (packet.opcode == kOpcodeRecipeDetail)
    {
        // The rate takes four bytes, followed by columns of 25 types at 4, ids at 29 and counts at
        // 54. The first 24 entries are materials and the last of each column is the product, at
        // 28, 53 and 78.
        baseRate = PayloadU32(p, 0);
        materials.clear();
        for (std::size_t i = 0; i < 24; ++i)
        {
            const std::uint8_t type = PayloadByte(p, 4 + i), id = PayloadByte(p, 29 + i);
            if (type == 0 || id == 0)
                break;
            materials.push_back({type, id, PayloadByte(p, 54 + i), false, false});
        }
        productType = PayloadByte(p, 4 + 24);
        productId = PayloadByte(p, 29 + 24);
        productCount = PayloadByte(p, 54 + 24);
    }
}

// The range test relies on the four opcodes, 0x0830 to 0x0833, being consecutive.
bool IsChaoticSquareReply(std::uint16_t opcode)
{
    return opcode >= kOpcodeChaoticSquareOpen && opcode <= kOpcodeFreeCraft;
}

// Only the address is sent; type and id stay in the state so that locateSquare can recognise the
// square later.
WorldPacket BuildChaoticSquareOpenRequest(ChaoticSquareState& state, InventoryAddress address, std::uint8_t type,
                                          std::uint8_t id, std::uint32_t entryId)
{
    state.reset(address, type, id, entryId);
    WorldPacket packet{kOpcodeChaoticSquareOpen, {}};
    PutU16(packet.payload, address);
    return packet;
}

WorldPacket BuildRecipeDetailRequest(std::uint8_t type, std::uint8_t id, std::uint32_t index)
{
    WorldPacket packet{kOpcodeRecipeDetail, {type, id}};
    PutU32(packet.payload, index);
    return packet;
}

// The index counts the server's recipes from 0, so the caller passes selected less one.
WorldPacket BuildRecipeCraftRequest(InventoryAddress square, std::uint32_t gold, std::uint32_t index,
                                    InventoryAddress booster)
{
    WorldPacket packet{kOpcodeRecipeCraft, {}};
    PutU16(packet.payload, square);
    PutU32(packet.payload, gold);
    PutU32(packet.payload, index);
    PutU16(packet.payload, booster);
    return packet;
}

WorldPacket BuildFreeCraftRequest(InventoryAddress square, std::uint32_t gold, InventoryAddress booster,
                                  const std::vector<CraftMaterial>& materials)
{
    WorldPacket packet{kOpcodeFreeCraft, {}};
    PutU16(packet.payload, square);
    PutU32(packet.payload, gold);
    PutU16(packet.payload, booster);
    // Eight header bytes, then three columns of 24 for types, ids and counts. The size is fixed at
    // 80 and unused places stay 0.
    packet.payload.resize(8 + 72, 0);
    for (std::size_t i = 0; i < materials.size() && i < kSquareMaterialLimit; ++i)
    {
        packet.payload[8 + i] = materials[i].type;
        packet.payload[32 + i] = materials[i].id;
        packet.payload[56 + i] = materials[i].count;
    }
    return packet;
}

// The rate of free crafting is not known beforehand, so it shows question marks. Otherwise the
// hundredths are padded to two digits: 4805 reads 48.05 %.
std::u16string SuccessRateText(const ChaoticSquareState& state)
{
    if (state.selected == 0)
        return u"??.?? %";
    const std::uint32_t rate = state.successRate();
    const std::string text = std::to_string(rate / 100) + "." + (rate % 100 < 10 ? "0" : "") +
                             std::to_string(rate % 100) + " %";
    return std::u16string(text.begin(), text.end());
}

// Occupied cells of all five bag groups are counted against the capacity, 24 for each of two bags
// plus bagLevel more: level 0 is full at 48.
bool BagsFull(const AuthoritativeInventory& inventory)
{
    std::uint32_t occupied = 0;
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
        {
            const InventoryItem& item = inventory.at(g, s);
            if (item.occupied && item.type != 0 && item.typeId != 0)
                ++occupied;
        }
    return occupied >= 24u * (2u + inventory.bagLevel);
}

// The limit of five times the divisor is worth 500 hundredths, so gold adds at most 5.00 %. The
// product is formed in 64 bits because it can exceed 32; a divisor of 0 allows no gold.
std::uint32_t ClampCraftGold(std::uint32_t entered, std::uint32_t playerGold, std::uint32_t goldDivisor)
{
    const std::uint64_t most = 5ull * goldDivisor;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::min(entered, playerGold), most));
}

std::uint32_t RecipeRowColour(bool selected, bool hovered)
{
    return selected ? 0xFFFFFFFFu : hovered ? 0xFF999999u : 0xFF555555u;
}

std::uint32_t MaterialCellColour(const CraftMaterial& material)
{
    return material.available ? 0xFFFFFFFFu : 0xFF555555u;
}

// The numbers are the use, success and failure lines in that order. Results other than 1 and 2
// give just the first line, set no flag and report no gold spent. The spent amount is taken from
// state.gold, which is left as it is.
CraftResultLines CraftResultMessages(ChaoticSquareState& state, std::uint8_t result,
                                     const std::array<std::uint32_t, 3>& numbers)
{
    CraftResultLines lines;
    lines.messages.push_back(numbers[0]);
    if (result == 1)
    {
        lines.messages.push_back(numbers[1]);
        state.flags |= kSquareResultSuccess;
    }
    else if (result == 2)
    {
        lines.messages.push_back(numbers[2]);
        state.flags |= kSquareResultFailure;
    }
    if (result == 1 || result == 2)
    {
        lines.goldSpent = true;
        lines.spent = state.gold;
        state.flags |= kSquareBannerPulsing;
        state.pulsePhase = state.pulseOffset = 0;
    }
    return lines;
}

} // namespace native
