#pragma once
// The cosmetic loadout (the identity window): the fixed catalogue of fifteen cosmetics, the
// window's placement and view, its hit test and the 0xFE03 equip request.

#include "client/net/frames.h"
#include "client/ui/snapshot/shop_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace native
{

struct CosmeticEntry
{
    std::uint16_t id = 0;
    std::uint8_t kind = 0; // 0 title, 1 ground aura, 3 skill skin, 4 companion
    const char16_t* name = u"";
    std::array<std::uint8_t, 3> colour{}; // titles' text colour
};
const std::array<CosmeticEntry, 15>& CosmeticCatalogue();
std::u16string CosmeticSlotLabel(std::uint8_t kind);
// The text of a loadout answer's status byte; empty for none.
std::u16string CosmeticLoadoutStatusText(std::uint8_t status);

struct CosmeticLoadoutWindow
{
    bool open = false;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    bool dragging = false;
    std::int32_t dragGrabX = 0;
    std::int32_t dragGrabY = 0;
};

// The character's four worn cosmetics: title, ground aura, skill skin, companion.
struct WornCosmetics
{
    std::uint16_t title = 0;
    std::uint16_t groundAura = 0;
    std::uint16_t skillSkin = 0;
    std::uint16_t companion = 0;

    std::uint16_t ofKind(std::uint8_t kind) const;
};

inline constexpr std::int32_t kIdentityWindowWidth = 340;
std::int32_t IdentityWindowHeight(std::size_t rows);

// Closed when the window is closed or no world state exists.
IdentityWindowView BuildCosmeticLoadoutView(const CosmeticLoadoutWindow& window, bool worldState,
                                            std::int32_t width, std::int32_t height, std::int32_t mouseX,
                                            std::int32_t mouseY, const std::set<std::uint16_t>& owned,
                                            const WornCosmetics& worn, std::uint8_t status);

enum class IdentityClick : std::uint8_t
{
    None,
    Drag,
    Close,
    Equip,
    Default,
    Dye,
    Preview,
};
struct IdentityHit
{
    IdentityClick click = IdentityClick::None;
    std::size_t row = 0;
};
// (x, y) in interface pixels.
IdentityHit HitTestIdentityWindow(const IdentityWindowView& view, std::int32_t x, std::int32_t y);

// 0xFE03: u8 slot kind, u16 cosmetic id (0 takes it off).
WorldPacket SendCosmeticLoadout(std::uint8_t kind, std::uint16_t id);

// What a click does: the request to send (equip, default), or the window change.
struct IdentityClickResult
{
    bool taken = false;
    std::optional<WorldPacket> request;
    bool toggleDye = false;
    std::optional<std::uint16_t> previewSkin;
};
IdentityClickResult IdentityWindowMouseDown(CosmeticLoadoutWindow& window, const IdentityWindowView& view,
                                            std::int32_t x, std::int32_t y);
// While dragging, the offset follows the pointer; true when it moved.
bool IdentityWindowMouseMove(CosmeticLoadoutWindow& window, std::int32_t x, std::int32_t y);
// Ends a drag; true when one ran.
bool IdentityWindowMouseUp(CosmeticLoadoutWindow& window);

} // namespace native
