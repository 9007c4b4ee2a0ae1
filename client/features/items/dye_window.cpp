/*
 * Holds the behaviour of the dye window as free functions over a DyeWindowState; time, inventory
 * and model answers all arrive through DyeWorldFacts. A press follows one path: BuildDyeWindowView
 * derives a view, HitTestDyeWindow turns the point into a code, and DyeWindowMouseDown acts on it,
 * so clicks obey the same enabled flags as the drawn frame. Packets are returned for the caller to
 * send. UpdateDyeWindow takes in replies, ends waits that ran too long and follows changes of
 * equipment. The window has two modes, region colours and dye item, told apart by state.dyeItem.
 */
#include "client/features/items/dye_window.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

// Runs parallel to kDyePlaceSlots: the label at an index names the slot at the same index, so both
// lists must change together.
constexpr std::array<std::u16string_view, kDyePlaceCount> kPlaceLabels{
    u"Helmet", u"Upper Armor", u"Lower Armor", u"Gloves",  u"Boots",      u"Weapon",
    u"Shield", u"Mount",       u"Pet",         u"Costume", u"Weapon Skin"};

constexpr std::array<DyeRgb, 8> kPresets{{{168, 18, 40},
                                          {28, 110, 220},
                                          {30, 28, 36},
                                          {236, 228, 208},
                                          {212, 175, 106},
                                          {176, 184, 196},
                                          {112, 48, 190},
                                          {20, 140, 92}}};

// Lies above the 16-bit item key, so an item whose key is 0 still differs from a plain 0, which
// means no item.
constexpr std::uint32_t kDyeItemModeBit = 1u << 16;
constexpr std::uint64_t kApplySpacingMs = 1100;
constexpr std::uint64_t kQuerySpacingMs = 400;
constexpr std::uint64_t kRequestWaitMs = 8000;
constexpr std::uint64_t kQueryWaitMs = 3000;
// Eight swatches, 32 pixels apart from x 392, end at 641, short of the copy button at 654. A ninth
// would reach 673 and lie over it.
constexpr std::size_t kRecentBound = 8;

bool DyeItemMode(const DyeWindowState& state) { return (state.dyeItem & kDyeItemModeBit) != 0; }

bool SlotUsable(const AuthoritativeInventory& inventory, std::uint8_t slot)
{
    if (slot >= AuthoritativeInventory::kSlotsPerGroup || !inventory.at(0, slot).occupied)
        return false;
    // A weapon skin takes the weapon's and the shield's place.
    if ((slot == 5 || slot == 6) && inventory.at(0, 17).occupied)
        return false;
    return true;
}

// The weapon skin is dyed through the weapon's colours and regions.
std::uint8_t ColourSlot(std::uint8_t slot) { return slot == 17 ? 5 : slot; }

// Identifies what is worn on a place so that UpdateDyeWindow can notice a swap. 0 means nothing
// usable is there.
std::uint32_t PartItemKey(const AuthoritativeInventory& inventory, std::uint8_t slot)
{
    if (!SlotUsable(inventory, slot))
        return 0;
    return kDyeItemModeBit | inventory.at(0, slot).key();
}

DyePlaceColours ServerColours(const DyeWorldFacts& facts, std::uint8_t slot)
{
    const std::uint8_t colourSlot = ColourSlot(slot);
    return colourSlot < facts.ownColours.size() ? facts.ownColours[colourSlot] : DyePlaceColours{};
}

// Bit k set means that region k can be dyed. An unusable slot, a missing inventory and an unset
// callback all give 0, which callers read as not dyeable.
std::uint8_t RegionMaskOf(const DyeWorldFacts& facts, std::uint8_t slot)
{
    if (facts.inventory == nullptr || !SlotUsable(*facts.inventory, slot) || !facts.regionMask)
        return 0;
    return static_cast<std::uint8_t>(facts.regionMask(ColourSlot(slot)) & 7);
}

bool Inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t right,
            std::int32_t bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// fmod keeps the sign of its input, so a negative rest is lifted by one turn: -15 becomes 345, and
// 370 becomes 10.
float Wrap360(float degrees)
{
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0)
        wrapped += 360.0f;
    return wrapped;
}

// In custom mode only region 0 counts, because a dye item request carries a single colour.
// Otherwise choice is an index from 0 to 9, with -1 for none.
bool ChoiceMade(const DyeWindowState& state)
{
    return state.customColour ? state.chosen[0] != 0 : state.choice >= 0 && state.choice < 10;
}

bool AnyDye(const DyePlaceColours& colours)
{
    return std::any_of(colours.begin(), colours.end(), [](std::uint32_t c) { return c != 0; });
}

void StoreColour(DyeWindowState& state)
{
    const std::size_t region = static_cast<std::size_t>(std::clamp(state.region, 0, 2));
    state.chosen[region] = DyeColourWord(HsvToRgbBytes(state.hue, state.saturation, state.value));
}

// Goes through HSV so that the picker and the stored word agree. StoreColour must come last, since
// it reads the three fields set here.
void TakeColour(DyeWindowState& state, const DyeRgb& rgb)
{
    const Hsv hsv = RgbToHsv(rgb);
    state.hue = hsv.hue;
    state.saturation = hsv.saturation;
    state.value = hsv.value;
    StoreColour(state);
}

// The enabled flags of the buttons, as the view and the clicks both see them.
struct DyeButtons
{
    bool apply = false;
    bool clear = false;   // region mode: clear; dye item mode: remove
    bool refresh = false;
};

DyeButtons ButtonsOf(const DyeWindowState& state, const DyeWorldFacts& facts)
{
    DyeButtons buttons;
    if (facts.inventory == nullptr)
        return buttons;
    const std::uint8_t regions = RegionMaskOf(facts, state.part);
    // A lastRequestTime of 0 means that nothing was sent yet and counts as spaced. After a request
    // at 5000 the next is allowed from 6100 on.
    const bool spaced = facts.nowMs >= state.lastRequestTime + kApplySpacingMs || state.lastRequestTime == 0;
    if (DyeItemMode(state))
    {
        const std::optional<std::size_t> index = DyePlaceIndex(state.part);
        // fits holds 1 for yes, 0 for no and 255 for not answered yet, so the buttons stay off
        // until the server has confirmed the fit.
        const bool fits = index && state.fits[*index] == 1;
        const DyeItemInBags bag = FindDyeItemInBags(*facts.inventory, static_cast<std::uint16_t>(state.dyeItem));
        const bool ready = fits && bag.count > 0 && !state.requestPending && !state.queryPending && spaced;
        buttons.apply = ready && ChoiceMade(state) && (regions & 1) != 0;
        // Removal depends on the server's colours and not on the pending choice: there must be a
        // dye to take off.
        buttons.clear = ready && AnyDye(state.current);
        // In whole milliseconds, later than last + 399 is the same as from last + 400 on, the
        // limit that SendDyeItemRequest applies.
        buttons.refresh = (facts.features & kDyeItemFeature) != 0 && !state.queryPending && !state.requestPending &&
                          facts.nowMs > state.lastQueryTime + (kQuerySpacingMs - 1);
    }
    else
    {
        // Colours equal to the server's cannot be applied, so a press without an edit costs no
        // request.
        buttons.apply = regions != 0 && (facts.features & kDyeFeature) != 0 && !state.requestPending && spaced &&
                        state.chosen != state.current;
        buttons.clear = regions != 0 && AnyDye(state.chosen);
    }
    return buttons;
}

// Builds a dye item packet and marks it as in flight. On nullopt the state is unchanged. Some
// tests of ButtonsOf are repeated here because UseDyeItem calls this without any button.
std::optional<WorldPacket> SendDyeItemRequest(DyeWindowState& state, const DyeWorldFacts& facts,
                                              std::uint16_t opcode)
{
    if (!DyeItemMode(state) || facts.inventory == nullptr || (facts.features & kDyeItemFeature) == 0)
        return std::nullopt;
    if (opcode == kOpcodeDyeItemChoices)
    {
        if (state.queryPending ||
            (state.lastQueryTime != 0 && facts.nowMs < state.lastQueryTime + kQuerySpacingMs))
            return std::nullopt;
        state.queryPending = true;
        state.lastQueryTime = facts.nowMs;
        state.status.clear();
        return WorldPacket{kOpcodeDyeItemChoices, {}};
    }
    // The address is looked up at the moment of sending, since the dye may have moved to another
    // bag slot after it was used.
    const DyeItemInBags bag = FindDyeItemInBags(*facts.inventory, static_cast<std::uint16_t>(state.dyeItem));
    if (!bag.found || state.requestPending)
        return std::nullopt;
    WorldPacket packet;
    // Removal needs no colour. An apply without one leaves through the last branch, before
    // requestPending is set; a flag without a packet would block the buttons until the timeout.
    if (opcode == kOpcodeDyeItemRemove)
        packet = BuildDyeItemRemoveRequest(bag.address, state.part);
    else if (state.customColour && state.chosen[0] != 0)
        packet = BuildDyeItemApplyRequest(bag.address, state.part, std::nullopt, DyeWordRgb(state.chosen[0]));
    else if (!state.customColour && state.choice >= 0 && state.choice < 10)
        packet = BuildDyeItemApplyRequest(bag.address, state.part, static_cast<std::uint8_t>(state.choice), {});
    else
        return std::nullopt;
    state.requestPending = true;
    state.lastRequestTime = facts.nowMs;
    state.status.clear();
    return packet;
}

void MoveToFront(std::vector<DyeRgb>& recent, const DyeRgb& rgb)
{
    std::erase(recent, rgb);
    recent.insert(recent.begin(), rgb);
    if (recent.size() > kRecentBound)
        recent.resize(kRecentBound);
}

} // namespace

std::u16string_view DyePlaceLabel(std::size_t index) { return index < kPlaceLabels.size() ? kPlaceLabels[index] : u""; }

std::optional<std::size_t> DyePlaceIndex(std::uint8_t slot)
{
    const auto found = std::find(kDyePlaceSlots.begin(), kDyePlaceSlots.end(), slot);
    if (found == kDyePlaceSlots.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - kDyePlaceSlots.begin());
}

// The result reaches the view as framingFactor. Slots without a case of their own, such as the
// weapon's 5, get 1.0.
float DyeFocusHeight(std::uint8_t slot)
{
    switch (slot)
    {
    case 0: return 1.55f;
    case 1: return 1.2f;
    case 2: return 0.75f;
    case 3: return 0.95f;
    case 4: return 0.2f;
    case 14: return 0.4f;
    default: return 1.0f;
    }
}

// Splits the hue into six sectors of 60 degrees. For 210, 1, 1 h is 3.5, c is 1, x is 0.5 and m is
// 0, and sector 3 gives (0, 0.5, 1). Negative or non-finite hues count as 0, since casting a NaN
// to the sector number would be undefined.
std::array<float, 4> HsvToRgb(float hueDegrees, float saturation, float value)
{
    if (!std::isfinite(hueDegrees) || hueDegrees < 0)
        hueDegrees = 0;
    saturation = std::isfinite(saturation) ? std::clamp(saturation, 0.0f, 1.0f) : 0.0f;
    value = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    const float h = std::fmod(hueDegrees / 60.0f, 6.0f);
    const float c = saturation * value;
    const float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
    const float m = value - c;
    const int sector = std::min(static_cast<int>(h), 5);
    float r = 0, g = 0, b = 0;
    switch (sector)
    {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    return {r + m, g + m, b + m, 1.0f};
}

DyeRgb HsvToRgbBytes(float hueDegrees, float saturation, float value)
{
    const std::array<float, 4> rgba = HsvToRgb(hueDegrees, saturation, value);
    DyeRgb rgb{};
    // Rounds to the nearest byte instead of cutting off: 0.5 becomes 127.5 and then 128.
    for (std::size_t k = 0; k < 3; ++k)
        rgb[k] = static_cast<std::uint8_t>(std::clamp(std::lround(rgba[k] * 255.0f), 0L, 255L));
    return rgb;
}

// The largest channel decides which formula gives the hue. For {28, 110, 220} blue is on top: d is
// 192/255, the hue is 60 * (-82/192 + 4), about 214, the saturation 192/220, about 0.87, and the
// value about 0.86.
Hsv RgbToHsv(const DyeRgb& rgb)
{
    const float r = rgb[0] / 255.0f, g = rgb[1] / 255.0f, b = rgb[2] / 255.0f;
    const float high = std::max({r, g, b}), low = std::min({r, g, b});
    const float d = high - low;
    Hsv hsv;
    // Greys and black have a d of 0. They skip the division and have no hue to compute.
    if (d > 0)
    {
        // Adding 6 before fmod keeps a red with more blue than green positive: {168, 18, 40} gives
        // -0.147, then 5.853, and so about 351 degrees.
        if (high == r)
            hsv.hue = 60.0f * std::fmod((g - b) / d + 6.0f, 6.0f);
        else if (high == g)
            hsv.hue = 60.0f * ((b - r) / d + 2.0f);
        else
            hsv.hue = 60.0f * ((r - g) / d + 4.0f);
    }
    hsv.saturation = high > 0 ? d / high : 0.0f;
    hsv.value = high;
    return hsv;
}

// Takes six hex digits in either case, with or without a leading #. Spaces and shorter forms are
// refused. "#A81228" gives {168, 18, 40}.
std::optional<DyeRgb> ParseHexColour(std::u16string_view text)
{
    // Bounds the work on a long text. A text cut here keeps at least 15 characters and so fails
    // the length test, rather than passing as a colour.
    text = text.substr(0, 16);
    if (!text.empty() && text.front() == u'#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    const auto digit = [](char16_t c) -> int
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    DyeRgb rgb{};
    for (std::size_t k = 0; k < 3; ++k)
    {
        const int high = digit(text[2 * k]), low = digit(text[2 * k + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        rgb[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return rgb;
}

std::u16string FormatHexColour(const DyeRgb& rgb)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text = u"#";
    for (const std::uint8_t channel : rgb)
    {
        text.push_back(kDigits[channel >> 4]);
        text.push_back(kDigits[channel & 15]);
    }
    return text;
}

// Blends from white toward the choice's colour: strength 0 gives white, 255 the colour itself. A
// channel of 55 at strength 51 gives 255 - 200 * 51 / 255 = 215.
DyeRgb DyeChoiceRgb(const DyeChoice& choice)
{
    DyeRgb rgb{};
    for (std::size_t k = 0; k < 3; ++k)
        rgb[k] = static_cast<std::uint8_t>(255 - (255 - choice.rgb[k]) * choice.strength / 255);
    return rgb;
}

// Searches groups 1 to 5 and leaves out group 0, the worn equipment. The count adds up all
// matching stacks, while the address stays that of the first one.
DyeItemInBags FindDyeItemInBags(const AuthoritativeInventory& inventory, std::uint16_t key)
{
    DyeItemInBags result;
    for (std::uint8_t group = 1; group <= 5; ++group)
        for (std::uint8_t slot = 0; slot < AuthoritativeInventory::kSlotsPerGroup; ++slot)
        {
            const InventoryItem& item = inventory.at(group, slot);
            if (!item.occupied || item.key() != key)
                continue;
            result.count += item.count;
            if (!result.found)
                result.address = MakeInventoryAddress(group, slot);
            result.found = true;
        }
    return result;
}

// Falls back to the first usable place in kDyePlaceSlots order. When nothing is usable a listed
// slot comes back as it was, so callers must still test whether the result is usable.
std::uint8_t ValidDyePart(const AuthoritativeInventory& inventory, std::uint8_t requested)
{
    const bool listed = DyePlaceIndex(requested).has_value();
    if (listed && SlotUsable(inventory, requested))
        return requested;
    for (const std::uint8_t slot : kDyePlaceSlots)
        if (SlotUsable(inventory, slot))
            return slot;
    return listed ? requested : 0;
}

// The payload is the slot byte followed by one 32-bit word per region. Undyed regions are sent
// too, as 0.
WorldPacket BuildDyeApplyRequest(std::uint8_t slot, const DyePlaceColours& colours)
{
    WorldPacket packet{kOpcodeDyeApply, {slot}};
    for (const std::uint32_t colour : colours)
        packet.appendU32(colour);
    return packet;
}

namespace
{
// Common start of the requests that name a dye item: its bag address with the low byte first, a
// zero byte, then the worn slot. Address 0x0203 with slot 5 gives 3, 2, 0, 5.
WorldPacket DyeItemHead(std::uint16_t opcode, InventoryAddress address, std::uint8_t slot)
{
    return WorldPacket{opcode,
                       {static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8), 0, slot}};
}
} // namespace

WorldPacket BuildDyeItemFitRequest(InventoryAddress address, std::uint8_t slot)
{
    return DyeItemHead(kOpcodeDyeItemFits, address, slot);
}

// After the head comes either one index byte or the marker 255 with red, green and blue; custom is
// ignored when a choice is given. SendDyeItemRequest passes only indexes 0 to 9, so none can be
// mistaken for the marker.
WorldPacket BuildDyeItemApplyRequest(InventoryAddress address, std::uint8_t slot, std::optional<std::uint8_t> choice,
                                     const DyeRgb& custom)
{
    WorldPacket packet = DyeItemHead(kOpcodeDyeItemApply, address, slot);
    if (choice)
        packet.payload.push_back(*choice);
    else
        packet.payload.insert(packet.payload.end(), {255, custom[0], custom[1], custom[2]});
    return packet;
}

WorldPacket BuildDyeItemRemoveRequest(InventoryAddress address, std::uint8_t slot)
{
    return DyeItemHead(kOpcodeDyeItemRemove, address, slot);
}

std::u16string DyeApplyResultText(std::uint8_t result)
{
    switch (result)
    {
    case 0: return u"Dye applied.";
    case 1: return u"That item is no longer equipped.";
    case 2: return u"That item cannot be dyed.";
    case 3: return u"That colour is not valid.";
    default: return u"Could not save. The item keeps its colours.";
    }
}

// Each accepted opcode has one exact payload size. Any other size or opcode gives nullopt, which
// keeps the reads by index in range.
std::optional<DyeItemReply> ParseDyeItemReply(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    DyeItemReply reply;
    reply.opcode = packet.opcode;
    switch (packet.opcode)
    {
    case kOpcodeDyeItemApply:
        if (p.size() != 6)
            return std::nullopt;
        reply.success = p[0] != 0;
        return reply;
    case kOpcodeDyeItemChoices:
        if (p.size() != 270)
            return std::nullopt;
        for (std::size_t j = 0; j < kDyeChoiceCount; ++j)
        {
            // The 270 bytes are ten records of 27, so record 3 starts at byte 81. Bytes 0, 2 and 3
            // to 5 are read and the rest of the record is skipped.
            const std::uint8_t* entry = p.data() + 27 * j;
            reply.choices[j] = DyeChoice{static_cast<std::uint8_t>(entry[0] != 0), entry[2], {entry[3], entry[4], entry[5]}};
        }
        return reply;
    case kOpcodeDyeItemFits:
    case kOpcodeDyeItemRemove:
        if (p.size() != 1)
            return std::nullopt;
        reply.success = p[0] != 0;
        return reply;
    default:
        return std::nullopt;
    }
}

// The reverse of StoreColour: sets the picker from the stored colour of the current region. An
// undyed region gets a default Hsv, because a word of 0 means no dye rather than a colour.
void LoadDyePicker(DyeWindowState& state)
{
    const std::size_t region = static_cast<std::size_t>(std::clamp(state.region, 0, 2));
    const Hsv hsv = state.chosen[region] != 0 ? RgbToHsv(DyeWordRgb(state.chosen[region])) : Hsv{};
    state.hue = hsv.hue;
    state.saturation = hsv.saturation;
    state.value = hsv.value;
}

// Starts a place afresh, dropping unsaved picks. partItem and current are what UpdateDyeWindow
// compares with, so they are set together with chosen. LoadDyePicker runs last because it reads
// region and chosen.
void SelectDyePart(DyeWindowState& state, const DyeWorldFacts& facts, std::uint8_t slot)
{
    if (facts.inventory == nullptr)
        return;
    state.part = ValidDyePart(*facts.inventory, slot);
    state.partItem = PartItemKey(*facts.inventory, state.part);
    state.current = ServerColours(facts, state.part);
    state.chosen = state.current;
    state.region = 0;
    state.status.clear();
    LoadDyePicker(state);
}

// Without an inventory a closed window stays closed. Closing leaves dye item mode and ends any
// drag, but keeps the place, the offset and the recent colours. requestPending is left alone too,
// so a later answer is still taken in.
void ToggleDyeWindow(DyeWindowState& state, const DyeWorldFacts& facts)
{
    if (!state.open)
    {
        if (facts.inventory == nullptr)
            return;
        state.open = true;
        state.rotation = 0;
        state.zoom = 1.0f;
        SelectDyePart(state, facts, state.part);
        return;
    }
    state.open = false;
    state.rotating = false;
    state.dragging = false;
    state.dyeItem = 0;
    state.choice = -1;
}

// Puts the window into dye item mode, opening it if needed, and returns the packets to send. An
// invalid address or an empty slot changes nothing.
std::vector<WorldPacket> UseDyeItem(DyeWindowState& state, const DyeWorldFacts& facts, InventoryAddress address)
{
    std::vector<WorldPacket> requests;
    if (facts.inventory == nullptr || !InventoryAddressValid(address))
        return requests;
    const InventoryItem& item = facts.inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return requests;
    const std::uint32_t key = kDyeItemModeBit | item.key();
    if (state.dyeItem != key)
    {
        // Another dye item: its fits are asked again, and the last item's colours are not its own.
        if (DyeItemMode(state))
            state.choices = {};
        state.dyeItem = key;
        // Makes the next UpdateDyeWindow ask for the fits again. Until then 255 marks them as
        // unknown, and the raised generation voids answers to earlier queries.
        state.refreshFits = true;
        state.fits.fill(255);
        ++state.generation;
        state.choice = -1;
    }
    if (!state.open)
    {
        state.open = true;
        state.rotation = 0;
        state.zoom = 1.0f;
    }
    SelectDyePart(state, facts, state.part);
    // Colours are asked for only when none is available, so using the same item again keeps the
    // set already shown.
    if (std::all_of(state.choices.begin(), state.choices.end(), [](const DyeChoice& c) { return c.available == 0; }))
        if (std::optional<WorldPacket> query = SendDyeItemRequest(state, facts, kOpcodeDyeItemChoices))
            requests.push_back(std::move(*query));
    return requests;
}

void ResetDyeWindow(DyeWindowState& state) { state = DyeWindowState{}; }

// Centres the window, adds the dragged offset and keeps the whole window on the screen. With an
// extent of 1000 and a size of 800, an offset of 150 gives 250, held to 200. A smaller extent
// gives 0, because std::clamp needs an upper limit that is not below the lower one.
std::array<std::int32_t, 2> DyeWindowOrigin(const DyeWindowState& state, std::int32_t width, std::int32_t height)
{
    const auto place = [](std::int32_t extent, std::int32_t size, std::int32_t offset)
    {
        if (extent < size)
            return 0;
        return std::clamp((extent - size) / 2 + offset, 0, extent - size);
    };
    return {place(width, kAtelierWidth, state.offsetX), place(height, kAtelierHeight, state.offsetY)};
}

// Changes neither state nor facts; the frame and each mouse press build their own view. Without an
// inventory it returns early as not visible, with the place data left at its defaults.
DyeWindowView BuildDyeWindowView(const DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t mouseX,
                                 std::int32_t mouseY)
{
    DyeWindowView view;
    view.visible = state.open && facts.inventory != nullptr;
    const std::array<std::int32_t, 2> origin = DyeWindowOrigin(state, facts.width, facts.height);
    view.originX = origin[0];
    view.originY = origin[1];
    view.mouseX = mouseX;
    view.mouseY = mouseY;
    view.presets = kPresets;
    view.recent = state.recent;
    view.yawDegrees = state.rotation;
    view.zoom = state.zoom;
    view.framingFactor = DyeFocusHeight(state.part);
    view.turning = state.rotating;
    view.previewAvailable = facts.previewAvailable;
    if (facts.inventory == nullptr)
        return view;
    const AuthoritativeInventory& inventory = *facts.inventory;
    const bool itemMode = DyeItemMode(state);
    for (std::size_t i = 0; i < kDyePlaceCount; ++i)
    {
        DyePlaceView& place = view.slots[i];
        place.slot = kDyePlaceSlots[i];
        place.name = std::u16string(DyePlaceLabel(i));
        place.worn = SlotUsable(inventory, place.slot);
        if (place.worn)
        {
            place.itemType = inventory.at(0, place.slot).type;
            place.itemId = inventory.at(0, place.slot).typeId;
            place.dyeable = RegionMaskOf(facts, place.slot) != 0;
        }
    }
    const std::optional<std::size_t> index = DyePlaceIndex(state.part);
    // ValidDyePart can return a slot with nothing on it, so the selection is tested again. The
    // code below dereferences index only where this is true.
    const bool usable = index && view.slots[*index].worn;
    if (usable)
    {
        view.selectedSlot = static_cast<std::int32_t>(*index);
        if (facts.itemName)
            view.selectedItemName = facts.itemName(inventory.at(0, state.part).key());
    }
    const std::uint8_t regions = RegionMaskOf(facts, state.part);
    view.regionMask = regions;
    view.customAllowed = itemMode ? (regions & 1) != 0 : regions != 0;
    view.currentPart = state.region;
    view.partColours = state.chosen;
    view.hue = state.hue;
    view.saturation = state.saturation;
    view.value = state.value;
    view.pickedRgb = HsvToRgbBytes(state.hue, state.saturation, state.value);
    view.dyeItemMode = itemMode;
    for (std::size_t j = 0; j < kDyeChoiceCount; ++j)
    {
        view.rolled[j] = DyeChoiceRgb(state.choices[j]);
        view.rolledValid[j] = state.choices[j].available != 0;
    }
    view.customMode = state.customColour;
    view.selectedRolled = state.choice;
    view.rolling = state.queryPending;
    view.itemDyed = AnyDye(state.current);
    for (const std::uint32_t colour : state.current)
        if (colour != 0)
        {
            view.currentDyeRgb = DyeWordRgb(colour);
            break;
        }
    const DyeButtons buttons = ButtonsOf(state, facts);
    view.rerollAllowed = buttons.refresh;
    view.applyEnabled = buttons.apply;
    view.clearEnabled = buttons.clear;
    DyeItemInBags bag;
    if (itemMode)
    {
        const std::uint16_t key = static_cast<std::uint16_t>(state.dyeItem);
        bag = FindDyeItemInBags(inventory, key);
        view.dyeItemType = static_cast<std::uint8_t>(key >> 8);
        view.dyeItemId = static_cast<std::uint8_t>(key);
        view.dyeItemCount = bag.count;
        if (facts.itemName)
            view.dyeItemName = facts.itemName(key);
    }
    // The preview: the server's colours, the selected place's replaced by what is being chosen.
    for (std::size_t slot = 0; slot < view.previewDyes.size(); ++slot)
        view.previewDyes[slot] = facts.ownColours[slot];
    if (usable)
    {
        DyePlaceColours& shown = view.previewDyes[ColourSlot(state.part)];
        if (!itemMode)
            shown = state.chosen;
        else if (state.customColour && state.chosen[0] != 0)
            shown[0] = state.chosen[0];
        else if (!state.customColour && state.choice >= 0 && state.choice < 10)
            shown[0] = DyeColourWord(DyeChoiceRgb(state.choices[static_cast<std::size_t>(state.choice)]));
    }
    // Only region 0 tints a slot. The word holds red in bits 16 to 23, green in 8 to 15 and blue
    // in 0 to 7. A word of 0 means undyed and gives white, which leaves a multiplied colour
    // unchanged.
    for (std::size_t slot = 0; slot < view.slotTints.size(); ++slot)
    {
        const std::uint32_t word = view.previewDyes[slot][0];
        view.slotTints[slot] = word == 0 ? std::array<float, 4>{1, 1, 1, 1}
                                         : std::array<float, 4>{((word >> 16) & 255) / 255.0f,
                                                                ((word >> 8) & 255) / 255.0f, (word & 255) / 255.0f, 1};
    }
    // The status line: the first rule that applies.
    const auto noRegions = [&]() -> std::u16string
    { return state.part == 13 ? u"Mount up to dye your mount." : u"This item has no dye regions yet."; };
    // This test must stay first: it rules out an empty index before the fits test further down
    // dereferences it.
    if (!usable)
        view.status = u"Nothing dyeable is equipped.";
    else if (!itemMode)
    {
        if ((facts.features & kDyeFeature) == 0)
            view.status = u"This server does not support dye.";
        else if (regions != 0)
            view.status = state.status;
        else
            view.status = noRegions();
    }
    else if ((facts.features & kDyeItemFeature) == 0)
    {
        // std::to_string yields ASCII characters here, so widening them one by one gives correct
        // UTF-16.
        const std::string flags = std::to_string(facts.features);
        view.status = u"This server does not support dye items (flags " + std::u16string(flags.begin(), flags.end()) +
                      u").";
    }
    else if (bag.count == 0)
        view.status = u"No " + (view.dyeItemName.empty() ? std::u16string(u"dye") : view.dyeItemName) + u" left.";
    else if (state.fits[*index] == 0)
        view.status = u"This dye does not fit this item.";
    else if ((regions & 1) != 0)
    {
        // The line stays blank once a choice is made, or when there are no rolled colours to pick
        // from; only otherwise does it ask for a colour.
        const bool noneAvailable = std::none_of(view.rolledValid.begin(), view.rolledValid.end(), [](bool v) { return v; });
        if (!state.status.empty())
            view.status = state.status;
        else if (ChoiceMade(state) || (!state.customColour && noneAvailable))
            view.status.clear();
        else
            view.status = u"Pick a colour.";
    }
    else
        view.status = noRegions();
    return view;
}

// Turns a point into a control code and an index. 0 means outside or hidden. 1 is the plain window
// body, returned also for disabled buttons and empty places, and a press there starts a drag.
// Rectangles include both edges, and the first match wins.
DyeHit HitTestDyeWindow(const DyeWindowView& view, std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - view.originX, ry = y - view.originY;
    if (!view.visible || !Inside(rx, ry, 0, 0, kAtelierWidth - 1, kAtelierHeight - 1))
        return {0, 0};
    const bool bottom = ry >= 508 && ry <= 533;
    const auto inBottom = [&](std::int32_t left, std::int32_t right) { return bottom && rx >= left && rx <= right; };
    if (Inside(rx, ry, 738, 11, 759, 32) || inBottom(594, 665))
        return {2, 0};
    if (Inside(rx, ry, 16, 56, 315, 495))
        return {4, 0};
    if (inBottom(16, 45))
        return {5, 0};
    if (inBottom(50, 79))
        return {6, 0};
    if (inBottom(124, 153))
        return {7, 0};
    if (inBottom(158, 187))
        return {8, 0};
    if (inBottom(254, 315))
        return {9, 0};
    for (std::size_t i = 0; i < kDyePlaceCount; ++i)
    {
        // Seven places make a row. Index 8 is column 1 of row 1, so left is 332 + 62 = 394 and top
        // is 78 + 58 = 136.
        const std::int32_t left = 332 + static_cast<std::int32_t>(i % 7) * 62;
        const std::int32_t top = 78 + static_cast<std::int32_t>(i / 7) * 58;
        if (Inside(rx, ry, left, top, left + 49, top + 49))
            return {view.slots[i].worn ? 3 : 1, static_cast<int>(i)};
    }
    // The colour controls shared by both modes. A miss is nullopt and not code 1, so that region
    // mode can go on to test its own controls.
    const auto editor = [&]() -> std::optional<DyeHit>
    {
        if (!view.customAllowed)
            return std::nullopt;
        if (Inside(rx, ry, 332, 278, 583, 431))
            return DyeHit{11, 0};
        if (Inside(rx, ry, 592, 278, 609, 431))
            return DyeHit{12, 0};
        for (int c = 0; c < 3; ++c)
        {
            // The three channels sit 24 pixels apart. Code 13 steps a channel down and 14 steps it
            // up, with the channel as index.
            if (Inside(rx, ry, 646, 312 + 24 * c, 667, 331 + 24 * c))
                return DyeHit{13, c};
            if (Inside(rx, ry, 734, 312 + 24 * c, 755, 331 + 24 * c))
                return DyeHit{14, c};
        }
        for (int j = 0; j < 8; ++j)
        {
            const std::int32_t left = 620 + (j % 4) * 35, top = 388 + (j / 4) * 24;
            if (Inside(rx, ry, left, top, left + 30, top + 19))
                return DyeHit{15, j};
        }
        return std::nullopt;
    };
    // Each path through this block returns, so the region tests below never run for a dye item.
    // The button at 516 differs by mode: here it is 22, which sends a removal, and below it is 17,
    // which only empties the picks.
    if (view.dyeItemMode)
    {
        for (int k = 0; k < 2; ++k)
            if (Inside(rx, ry, 482 + 74 * k, 216, 551 + 74 * k, 237))
                return {24, k};
        if (inBottom(516, 587) && view.clearEnabled)
            return {22, 0};
        if (inBottom(672, 755) && view.applyEnabled)
            return {20, 0};
        if (!view.customMode)
        {
            for (std::size_t j = 0; j < kDyeChoiceCount; ++j)
            {
                const std::int32_t left = 332 + static_cast<std::int32_t>(j % 5) * 88;
                const std::int32_t top = 246 + static_cast<std::int32_t>(j / 5) * 42;
                // No colour can be picked while a new set is awaited, since the reply replaces
                // them all and resets the choice.
                if (Inside(rx, ry, left, top, left + 71, top + 35) && view.rolledValid[j] && !view.rolling)
                    return {23, static_cast<int>(j)};
            }
            if (Inside(rx, ry, 680, 216, 755, 237) && view.rerollAllowed)
                return {21, 0};
            return {1, 0};
        }
        if (const std::optional<DyeHit> hit = editor())
            return *hit;
        return {1, 0};
    }
    // A tab answers only if the mask has its bit: a mask of 5 allows tabs 0 and 2.
    for (int k = 0; k < 3; ++k)
        if (Inside(rx, ry, 332 + 144 * k, 246, 467 + 144 * k, 269) && (view.regionMask >> k & 1) != 0)
            return {10, k};
    if (const std::optional<DyeHit> hit = editor())
        return *hit;
    if (view.customAllowed)
        for (std::size_t j = 0; j < view.recent.size(); ++j)
        {
            const std::int32_t left = 392 + 32 * static_cast<std::int32_t>(j);
            if (Inside(rx, ry, left, 446, left + 25, 463))
                return {16, static_cast<int>(j)};
        }
    if (inBottom(516, 587) && view.clearEnabled)
        return {17, 0};
    if (view.customAllowed && Inside(rx, ry, 654, 444, 701, 465))
        return {18, 0};
    if (view.customAllowed && Inside(rx, ry, 708, 444, 755, 465))
        return {19, 0};
    if (inBottom(672, 755) && view.applyEnabled)
        return {20, 0};
    return {1, 0};
}

// Builds a new view first, so the hit test works with current enabled flags. Any hit inside the
// window counts as taken. clipboard is called only for a paste, code 19.
DyeClickResult DyeWindowMouseDown(DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t x, std::int32_t y,
                                  const std::function<std::u16string()>& clipboard)
{
    DyeClickResult result;
    const DyeWindowView view = BuildDyeWindowView(state, facts, x, y);
    const DyeHit hit = HitTestDyeWindow(view, x, y);
    if (hit.code == 0)
        return result;
    result.taken = true;
    const auto send = [&](std::optional<WorldPacket> packet)
    {
        if (packet)
            result.requests.push_back(std::move(*packet));
    };
    switch (hit.code)
    {
    case 2:
        ToggleDyeWindow(state, facts);
        result.closed = true;
        break;
    case 4:
        state.rotating = true;
        state.rotateLastX = x;
        break;
    case 5:
    case 6: state.rotation = Wrap360(state.rotation + (hit.code == 5 ? -15.0f : 15.0f)); break;
    case 7:
    case 8: state.zoom = std::clamp(state.zoom + (hit.code == 7 ? -0.2f : 0.2f), 1.0f, 2.4f); break;
    case 9:
        state.rotation = 0;
        state.zoom = 1.0f;
        break;
    case 3: SelectDyePart(state, facts, kDyePlaceSlots[static_cast<std::size_t>(hit.index)]); break;
    case 24:
        // Both tabs edit region 0, the one a dye item colours. choice is not reset, so a picked
        // colour is still selected after a visit to the custom tab.
        state.customColour = hit.index == 1;
        state.region = 0;
        LoadDyePicker(state);
        state.status.clear();
        break;
    case 22: send(SendDyeItemRequest(state, facts, kOpcodeDyeItemRemove)); break;
    case 20:
        if (view.dyeItemMode)
            send(SendDyeItemRequest(state, facts, kOpcodeDyeItemApply));
        else
        {
            // Code 20 comes only with applyEnabled, so ButtonsOf has already tested the feature,
            // the spacing and the pending flag. This path bypasses SendDyeItemRequest and must
            // therefore set the flag and the time itself.
            result.requests.push_back(BuildDyeApplyRequest(state.part, state.chosen));
            state.requestPending = true;
            state.lastRequestTime = facts.nowMs;
            state.status.clear();
        }
        break;
    case 23:
        state.choice = hit.index;
        state.status.clear();
        break;
    case 21: send(SendDyeItemRequest(state, facts, kOpcodeDyeItemChoices)); break;
    case 10:
        state.region = hit.index;
        LoadDyePicker(state);
        break;
    case 11:
    {
        // The field has 18 columns and 11 rows of 14 pixels. A press 168 right and 42 down hits
        // column 12 and row 3: saturation 12/17, about 0.71, and value 0.7. Dividing by 17 and 10
        // lets the outer cells reach exactly 0 and 1.
        const std::int32_t column = std::min((x - view.originX - 332) / 14, 17);
        const std::int32_t row = std::min((y - view.originY - 278) / 14, 10);
        state.saturation = static_cast<float>(column) / 17.0f;
        state.value = 1.0f - static_cast<float>(row) / 10.0f;
        StoreColour(state);
        break;
    }
    case 12:
    {
        const std::int32_t row = std::min((y - view.originY - 278) / 7, 21);
        // The bar has 22 rows of 7 pixels. Row 11 is 180 degrees and row 21 about 344; 360 is left
        // out because it would repeat row 0.
        state.hue = static_cast<float>(row) * 360.0f / 22.0f;
        // On a grey or on black a new hue would not show, so a saturation or value of zero is
        // raised to full.
        if (state.saturation <= 0)
            state.saturation = 1.0f;
        if (state.value <= 0)
            state.value = 1.0f;
        StoreColour(state);
        break;
    }
    case 13:
    case 14:
    {
        DyeRgb rgb = view.pickedRgb;
        // Computed as int so that a step past either end is clamped and does not wrap: 3 - 5 ends
        // as 0, not 254.
        const int channel = rgb[static_cast<std::size_t>(hit.index)] + (hit.code == 13 ? -5 : 5);
        rgb[static_cast<std::size_t>(hit.index)] = static_cast<std::uint8_t>(std::clamp(channel, 0, 255));
        TakeColour(state, rgb);
        break;
    }
    case 15: TakeColour(state, kPresets[static_cast<std::size_t>(hit.index)]); break;
    case 16: TakeColour(state, state.recent[static_cast<std::size_t>(hit.index)]); break;
    case 17:
        // Empties the picks locally and sends nothing. The dye leaves the item only when apply
        // then sends the zeros.
        state.chosen = {};
        state.hue = state.saturation = state.value = 0;
        break;
    case 18: result.copyText = FormatHexColour(view.pickedRgb); break;
    case 19:
    {
        const std::optional<DyeRgb> pasted = ParseHexColour(clipboard ? clipboard() : std::u16string());
        if (pasted)
            TakeColour(state, *pasted);
        else
            state.status = u"The clipboard holds no colour.";
        break;
    }
    default:
        state.dragging = true;
        // Stores the pointer minus the offset, so that DragDyeWindow gets the new offset by
        // subtraction: a press at 400 with offset 30 stores 370, and a move to 410 gives offset
        // 40.
        state.grabX = x - state.offsetX;
        state.grabY = y - state.offsetY;
        break;
    }
    return result;
}

void DragDyeWindow(DyeWindowState& state, std::int32_t x, std::int32_t y)
{
    if (state.dragging)
    {
        state.offsetX = x - state.grabX;
        state.offsetY = y - state.grabY;
    }
    if (state.rotating)
    {
        // Adds only the distance since the last move, at 0.6 degrees a pixel, so 50 pixels make 30
        // degrees. rotateLastX must follow each time, or the same distance would be added again.
        state.rotation = Wrap360(static_cast<float>(x - state.rotateLastX) * 0.6f + state.rotation);
        state.rotateLastX = x;
    }
}

// Reports the wheel as taken anywhere over the window, but zooms only over the rectangle of hit
// code 4. A delta of 120 changes the zoom by 0.2, within 1.0 to 2.4.
bool WheelDyeWindow(DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t x, std::int32_t y,
                    std::int32_t delta)
{
    if (!IsPointInDyeWindow(state, facts, x, y))
        return false;
    const std::array<std::int32_t, 2> origin = DyeWindowOrigin(state, facts.width, facts.height);
    if (Inside(x - origin[0], y - origin[1], 16, 56, 315, 495))
        state.zoom = std::clamp(state.zoom + static_cast<float>(delta) / 120.0f * 0.2f, 1.0f, 2.4f);
    return true;
}

// Ends a drag or a turn and tells whether one was under way, so a release with neither active is
// reported as not taken.
bool ConsumeDyeClicks(DyeWindowState& state)
{
    const bool held = state.dragging || state.rotating;
    state.dragging = false;
    state.rotating = false;
    return held;
}

bool IsPointInDyeWindow(const DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t x, std::int32_t y)
{
    if (!state.open || facts.inventory == nullptr)
        return false;
    const std::array<std::int32_t, 2> origin = DyeWindowOrigin(state, facts.width, facts.height);
    return Inside(x - origin[0], y - origin[1], 0, 0, kAtelierWidth - 1, kAtelierHeight - 1);
}

// Replies come first, so that one already received is not treated as a timeout. Then the waits,
// the selected place, the fit queries and the colour marker are brought up to date. Apart from the
// place, this also runs while the window is closed.
DyeUpdateResult UpdateDyeWindow(DyeWindowState& state, const DyeWorldFacts& facts,
                                const std::vector<std::uint8_t>& applyResults,
                                const std::vector<DyeItemReply>& itemReplies, std::uint64_t dyeTableMarker,
                                const void* renderer)
{
    DyeUpdateResult result;
    for (const std::uint8_t code : applyResults)
    {
        state.requestPending = false;
        state.status = DyeApplyResultText(code);
        // Each colour goes to the front in turn, so the last dyed region ends up first: red, none,
        // blue leaves blue and then red at the head of the list.
        if (code == 0)
            for (const std::uint32_t colour : state.chosen)
                if (colour != 0)
                    MoveToFront(state.recent, DyeWordRgb(colour));
    }
    for (const DyeItemReply& reply : itemReplies)
    {
        switch (reply.opcode)
        {
        case kOpcodeDyeItemApply:
            state.requestPending = false;
            state.status = reply.success ? u"Dyed." : u"The dye could not be applied.";
            if (reply.success)
                state.choice = -1;
            break;
        case kOpcodeDyeItemChoices:
            state.choices = reply.choices;
            state.queryPending = false;
            state.choice = -1;
            break;
        case kOpcodeDyeItemFits:
            // The one-byte reply names no slot, so it is matched with the oldest query still
            // waiting. An answer from an older generation uses up its query but is not stored.
            if (!state.fitQueries.empty())
            {
                const DyeFitQuery query = state.fitQueries.front();
                state.fitQueries.erase(state.fitQueries.begin());
                if (query.generation == state.generation && query.index < state.fits.size())
                    state.fits[query.index] = reply.success ? 1 : 0;
            }
            break;
        // From ParseDyeItemReply only the removal reply gets here, since the other three opcodes
        // it accepts have their own cases.
        default:
            state.requestPending = false;
            state.status = reply.success ? u"Dye removed." : u"The dye could not be removed.";
            break;
        }
    }
    // A request sent at 1000 is given up once the time passes 9000. Without this a lost answer
    // would keep the buttons off.
    if (state.requestPending && facts.nowMs > state.lastRequestTime + kRequestWaitMs)
    {
        state.requestPending = false;
        state.status = DyeItemMode(state) ? u"The server did not answer." : u"Could not save. The item keeps its colours.";
    }
    if (state.queryPending && facts.nowMs > state.lastQueryTime + kQueryWaitMs)
        state.queryPending = false;
    std::erase_if(state.fitQueries,
                  [&](const DyeFitQuery& query) { return facts.nowMs > query.sentMs + kQueryWaitMs; });
    // Returns before the marker is recorded, so a change of colours is still reported by a later
    // call that has an inventory.
    if (facts.inventory == nullptr)
        return result;
    const AuthoritativeInventory& inventory = *facts.inventory;
    if (state.open)
    {
        state.part = ValidDyePart(inventory, state.part);
        const std::uint32_t key = PartItemKey(inventory, state.part);
        const DyePlaceColours server = ServerColours(facts, state.part);
        // A swapped item or new server colours override unsaved picks. Unlike SelectDyePart this
        // keeps region and status, so a message set above, such as "Dye applied.", survives the
        // colour change.
        if (key != state.partItem || server != state.current)
        {
            state.partItem = key;
            state.current = server;
            state.chosen = server;
            LoadDyePicker(state);
        }
    }
    if (DyeItemMode(state) && !state.requestPending && (facts.features & kDyeItemFeature) != 0)
    {
        // A place without a usable item keeps key 0, so taking an item off changes the list just
        // as a swap does.
        std::array<std::uint16_t, kDyePlaceCount> keys{};
        for (std::size_t i = 0; i < kDyePlaceCount; ++i)
            if (SlotUsable(inventory, kDyePlaceSlots[i]))
                keys[i] = inventory.at(0, kDyePlaceSlots[i]).key();
        const DyeItemInBags bag = FindDyeItemInBags(inventory, static_cast<std::uint16_t>(state.dyeItem));
        // A fit request must name a bag slot, so nothing is asked while no such dye is carried,
        // and a set refreshFits waits until one is.
        if (bag.found && (state.refreshFits || keys != state.equippedKeys))
        {
            state.equippedKeys = keys;
            state.refreshFits = false;
            state.fits.fill(255);
            // Raised before the queries are stored, so that they carry the new number and those
            // still waiting become void.
            ++state.generation;
            for (std::size_t i = 0; i < kDyePlaceCount; ++i)
                if (SlotUsable(inventory, kDyePlaceSlots[i]))
                {
                    result.requests.push_back(BuildDyeItemFitRequest(bag.address, kDyePlaceSlots[i]));
                    state.fitQueries.push_back({static_cast<std::uint8_t>(i), state.generation, facts.nowMs});
                }
        }
    }
    // dyeTableHanded makes the first call that gets here report a change whatever the marker's
    // value. A new renderer counts as a change too, so the caller hands the colours over again.
    if (!state.dyeTableHanded || dyeTableMarker != state.lastDyeTable || renderer != state.lastRenderer)
    {
        state.dyeTableHanded = true;
        state.lastDyeTable = dyeTableMarker;
        state.lastRenderer = renderer;
        result.dyeTableChanged = true;
    }
    return result;
}

} // namespace native
