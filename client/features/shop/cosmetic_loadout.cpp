/*
 * Shows a fixed catalogue of cosmetics as rows in a draggable window and turns clicks on it into
 * requests. Each frame's view is built from the window state, the owned ids and the worn ids, and
 * the same view must serve the hit test, since hits carry an index into its rows. A click changes
 * the window's open or drag state or returns a packet, a dye toggle or a skin to preview. The worn
 * set is not touched here; the rows follow whatever the caller passes next.
 */
#include "client/features/shop/cosmetic_loadout.h"

#include <algorithm>

namespace native
{

// Built once on the first call and shared afterwards; its order is the order of the rows.
const std::array<CosmeticEntry, 15>& CosmeticCatalogue()
{
    static const std::array<CosmeticEntry, 15> kCatalogue{{
        {1, 0, u"The Quillmere", {212, 175, 106}},
        {2, 0, u"Reborn", {232, 160, 160}},
        {3, 0, u"The Ascendant", {216, 140, 255}},
        {1001, 1, u"Runic Ground Aura", {}},
        {2001, 3, u"Azure", {}},
        {2002, 3, u"Crimson", {}},
        {2003, 3, u"Void", {}},
        {4001, 4, u"Dragon Hatchling", {}},
        {4002, 4, u"Night Owl", {}},
        {4003, 4, u"Spirit Fox", {}},
        {4004, 4, u"Treasure Goblin", {}},
        {4005, 4, u"Guardian Pixie", {}},
        {4006, 4, u"Tiny Guardian", {}},
        {4007, 4, u"Baby Wyvern", {}},
        {4008, 4, u"Phoenix Hatchling", {}},
    }};
    return kCatalogue;
}

std::u16string CosmeticSlotLabel(std::uint8_t kind)
{
    switch (kind)
    {
    case 0: return u"Title";
    case 1: return u"Ground Aura";
    case 4: return u"Companion";
    // Kind 3, and any kind not listed above.
    default: return u"Skill Skin";
    }
}

std::u16string CosmeticLoadoutStatusText(std::uint8_t status)
{
    switch (status)
    {
    case 1:
    case 2: return u"That cosmetic is not available.";
    case 3: return u"You do not own that cosmetic.";
    case 4: return u"Could not save. Your loadout is unchanged.";
    // No message for 0 or for a status not listed.
    default: return u"";
    }
}

std::uint16_t WornCosmetics::ofKind(std::uint8_t kind) const
{
    switch (kind)
    {
    case 0: return title;
    case 1: return groundAura;
    case 4: return companion;
    // Falls back like CosmeticSlotLabel, so a row's label and its worn id speak of the same slot.
    default: return skillSkin;
    }
}

// 40 above the rows, 48 for each and 44 for the footer: 15 rows give 804.
std::int32_t IdentityWindowHeight(std::size_t rows) { return 84 + 48 * static_cast<std::int32_t>(rows); }

IdentityWindowView BuildCosmeticLoadoutView(const CosmeticLoadoutWindow& window, bool worldState,
                                            std::int32_t width, std::int32_t height, std::int32_t mouseX,
                                            std::int32_t mouseY, const std::set<std::uint16_t>& owned,
                                            const WornCosmetics& worn, std::uint8_t status)
{
    IdentityWindowView view;
    if (!window.open || !worldState)
        return view;
    view.open = true;
    view.mouseX = mouseX;
    view.mouseY = mouseY;
    for (const CosmeticEntry& entry : CosmeticCatalogue())
    {
        IdentityRow row;
        row.kind = entry.kind;
        row.number = entry.id;
        row.name = entry.name;
        row.kindText = CosmeticSlotLabel(entry.kind);
        row.owned = owned.count(entry.id) != 0;
        // A worn id of 0 marks no row, as catalogue ids start at 1.
        row.equipped = worn.ofKind(entry.kind) == entry.id;
        view.rows.push_back(std::move(row));
    }
    const std::int32_t h = IdentityWindowHeight(view.rows.size());
    const auto place = [](std::int32_t screen, std::int32_t size, std::int32_t offset)
    {
        // Pins an oversized window to the near edge, and keeps the clamp's upper bound from going
        // below 0. Otherwise a height of 804 on a 900 screen with offset 100 gives 48 + 100, held
        // to 96.
        if (screen < size)
            return 0;
        return std::clamp((screen - size) / 2 + offset, 0, screen - size);
    };
    view.x = place(width, kIdentityWindowWidth, window.offsetX);
    view.y = place(height, h, window.offsetY);
    view.message = CosmeticLoadoutStatusText(status);
    return view;
}

IdentityHit HitTestIdentityWindow(const IdentityWindowView& view, std::int32_t sx, std::int32_t sy)
{
    if (!view.open)
        return {};
    const std::int32_t x = sx - view.x;
    const std::int32_t y = sy - view.y;
    const std::int32_t h = IdentityWindowHeight(view.rows.size());
    if (x < 0 || x >= kIdentityWindowWidth || y < 0 || y >= h)
        return {};
    if (y < 40 && x >= 308)
        return {IdentityClick::Close, 0};
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        // Only a 26-pixel band of each row takes buttons: 51 to 76 in the first, 99 to 124 in the
        // second.
        const std::int32_t top = 51 + 48 * static_cast<std::int32_t>(i);
        if (y < top || y >= top + 26)
            continue;
        const IdentityRow& row = view.rows[i];
        if (row.owned && x >= 250 && x <= 325)
            return {IdentityClick::Equip, i};
        // Previewing needs no ownership, unlike equipping.
        if (row.kind == 3 && x >= 168 && x <= 243)
            return {IdentityClick::Preview, i};
    }
    // With 15 rows the footer starts at 760 and its buttons cover 769 to 794.
    const std::int32_t footer = 40 + 48 * static_cast<std::int32_t>(view.rows.size());
    if (y >= footer + 9 && y < footer + 35)
    {
        if (x >= 14 && x < 90)
            return {IdentityClick::Dye, 0};
        const bool anyEquipped =
            std::any_of(view.rows.begin(), view.rows.end(), [](const IdentityRow& row) { return row.equipped; });
        if (anyEquipped && x >= 250 && x <= 325)
            return {IdentityClick::Default, 0};
    }
    // What is left of the window drags it, including the place of a button that does not apply,
    // such as Equip on a row not owned.
    return {IdentityClick::Drag, 0};
}

WorldPacket SendCosmeticLoadout(std::uint8_t kind, std::uint16_t id)
{
    // The id goes low byte first: 4001 is 0x0FA1, sent as A1 0F.
    return WorldPacket{0xFE03, {kind, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8)}};
}

IdentityClickResult IdentityWindowMouseDown(CosmeticLoadoutWindow& window, const IdentityWindowView& view,
                                            std::int32_t x, std::int32_t y)
{
    IdentityClickResult out;
    const IdentityHit hit = HitTestIdentityWindow(view, x, y);
    out.taken = hit.click != IdentityClick::None;
    switch (hit.click)
    {
    case IdentityClick::Close: window.open = false; break;
    case IdentityClick::Drag:
        window.dragging = true;
        // Keeps the pointer's distance from the offset, so the window does not jump: offset 20
        // pressed at 300 stores 280, and moving to 310 gives offset 30.
        window.dragGrabX = x - window.offsetX;
        window.dragGrabY = y - window.offsetY;
        break;
    case IdentityClick::Equip:
    {
        const IdentityRow& row = view.rows[hit.row];
        // Pressing the button of a worn row sends id 0 for its kind instead of its own id.
        out.request = SendCosmeticLoadout(row.kind, row.equipped ? 0 : row.number);
        break;
    }
    // Kind 2 belongs to no catalogue entry; it is sent here with id 0.
    case IdentityClick::Default: out.request = SendCosmeticLoadout(2, 0); break;
    case IdentityClick::Dye: out.toggleDye = true; break;
    case IdentityClick::Preview: out.previewSkin = view.rows[hit.row].number; break;
    case IdentityClick::None: break;
    }
    return out;
}

// The offset is stored unclamped; BuildCosmeticLoadoutView limits the position when it places the
// window.
bool IdentityWindowMouseMove(CosmeticLoadoutWindow& window, std::int32_t x, std::int32_t y)
{
    if (!window.dragging)
        return false;
    window.offsetX = x - window.dragGrabX;
    window.offsetY = y - window.dragGrabY;
    return true;
}

// Returns whether a drag was under way, so a release that ended none can be told apart.
bool IdentityWindowMouseUp(CosmeticLoadoutWindow& window)
{
    const bool was = window.dragging;
    window.dragging = false;
    return was;
}

} // namespace native
