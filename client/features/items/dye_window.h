#pragma once
// The dye window's logic: one state record for the atelier, its requests (region dye 0xFE19,
// the dye item's 0x055B-0x055E), the per-frame update over the server's answers, the view the
// drawing and the hit test share, and the colour helpers (HSV, the hexadecimal text of Copy and
// Paste). Everything runs on the main thread; the caller reads the world state under its lock
// into a `DyeWorldFacts` and queues the returned requests under the same lock.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/dye_window_view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

using DyePlaceColours = std::array<std::uint32_t, 3>; // 0x01RRGGBB per region, 0 undyed
using DyeColourTable = std::array<DyePlaceColours, 17>;

inline constexpr std::uint16_t kDyeFeature = 0x0004;
inline constexpr std::uint16_t kDyeItemFeature = 0x0400;
inline constexpr std::uint16_t kOpcodeDyeApply = 0xFE19;
inline constexpr std::uint16_t kOpcodeDyeApplyResult = 0xFE1A;
inline constexpr std::uint16_t kOpcodeDyeItemApply = 0x055B;
inline constexpr std::uint16_t kOpcodeDyeItemChoices = 0x055C;
inline constexpr std::uint16_t kOpcodeDyeItemFits = 0x055D;
inline constexpr std::uint16_t kOpcodeDyeItemRemove = 0x055E;

// The eleven places in list order and their labels.
inline constexpr std::array<std::uint8_t, kDyePlaceCount> kDyePlaceSlots{0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 17};
std::u16string_view DyePlaceLabel(std::size_t index);
// The list index of an equipment slot, or none.
std::optional<std::size_t> DyePlaceIndex(std::uint8_t slot);
// The preview's height factor of a slot.
float DyeFocusHeight(std::uint8_t slot);

struct DyeChoice
{
    std::uint8_t available = 0;
    std::uint8_t strength = 0;
    DyeRgb rgb{};
};

struct DyeFitQuery
{
    std::uint8_t index = 0;
    std::uint32_t generation = 0;
    std::uint64_t sentMs = 0;
};

struct DyeWindowState
{
    bool open = false;
    bool requestPending = false;
    std::int32_t offsetX = 0, offsetY = 0;
    std::int32_t grabX = 0, grabY = 0;
    bool dragging = false;
    float rotation = 0;
    float zoom = 1.0f;
    bool rotating = false;
    std::int32_t rotateLastX = 0;
    std::uint8_t part = 15;
    std::int32_t region = 0;
    DyePlaceColours chosen{};
    float hue = 0, saturation = 0, value = 0;
    std::vector<DyeRgb> recent;
    std::u16string status;
    std::uint64_t lastDyeTable = 0;
    bool dyeTableHanded = false;
    std::uint64_t lastRequestTime = 0;
    std::uint32_t partItem = 0;
    DyePlaceColours current{};
    const void* lastRenderer = nullptr;
    std::uint32_t dyeItem = 0;
    std::array<DyeChoice, kDyeChoiceCount> choices{};
    std::int32_t choice = -1;
    bool customColour = false;
    bool queryPending = false;
    std::uint64_t lastQueryTime = 0;
    std::array<std::uint8_t, kDyePlaceCount> fits{};
    std::vector<DyeFitQuery> fitQueries;
    std::uint32_t generation = 0;
    bool refreshFits = false;
    std::array<std::uint16_t, kDyePlaceCount> equippedKeys{};
};

// What the window reads of the world, the renderer and the item table; the caller fills it under
// the world-state lock.
struct DyeWorldFacts
{
    const AuthoritativeInventory* inventory = nullptr; // none: no world state
    DyeColourTable ownColours{};                       // the server's colours of the own character
    std::uint16_t features = 0;                        // the server's feature mask
    std::uint64_t nowMs = 0;
    std::int32_t width = 0, height = 0;                // the interface viewport
    // The dye regions (bits 0..2) the own model offers on a slot; absent: none.
    std::function<std::uint8_t(std::uint8_t)> regionMask;
    std::function<std::u16string(std::uint16_t)> itemName;
    bool previewAvailable = false;
};

// HSV to RGBA floats (alpha 1): a hue not finite or negative counts as 0; saturation and value
// are kept within 0..1.
std::array<float, 4> HsvToRgb(float hueDegrees, float saturation, float value);
// The same colour as bytes, each channel rounded half away from zero.
DyeRgb HsvToRgbBytes(float hueDegrees, float saturation, float value);
struct Hsv
{
    float hue = 0, saturation = 0, value = 0;
};
Hsv RgbToHsv(const DyeRgb& rgb);
// "#RRGGBB" or "RRGGBB" (either case; one leading '#' dropped; the text cut to 16 characters
// first); anything else: none.
std::optional<DyeRgb> ParseHexColour(std::u16string_view text);
std::u16string FormatHexColour(const DyeRgb& rgb);
inline std::uint32_t DyeColourWord(const DyeRgb& rgb)
{
    return 0x01000000u | static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}
inline DyeRgb DyeWordRgb(std::uint32_t word)
{
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}
// A choice's colour as shown and previewed: each channel 255 - (255 - c) * s / 255.
DyeRgb DyeChoiceRgb(const DyeChoice& choice);

struct DyeItemInBags
{
    std::uint32_t count = 0;
    bool found = false;
    InventoryAddress address = 0;
};
// Walks groups 1..5, slots 0..23: the total count of the key's items and the first address.
DyeItemInBags FindDyeItemInBags(const AuthoritativeInventory& inventory, std::uint16_t key);

// The list index the window works on for a requested slot (see the valid-part rule).
std::uint8_t ValidDyePart(const AuthoritativeInventory& inventory, std::uint8_t requested);

// Requests.
WorldPacket BuildDyeApplyRequest(std::uint8_t slot, const DyePlaceColours& colours);
WorldPacket BuildDyeItemFitRequest(InventoryAddress address, std::uint8_t slot);
WorldPacket BuildDyeItemApplyRequest(InventoryAddress address, std::uint8_t slot, std::optional<std::uint8_t> choice,
                                     const DyeRgb& custom);
WorldPacket BuildDyeItemRemoveRequest(InventoryAddress address, std::uint8_t slot);

// 0xFE1A's result code as the status line says it.
std::u16string DyeApplyResultText(std::uint8_t result);

// Replies the receive worker accepted (0x055B-0x055E, their exact sizes): the dye item's part.
struct DyeItemReply
{
    std::uint16_t opcode = 0;
    bool success = false;                                     // 0x055B, 0x055D, 0x055E
    std::array<DyeChoice, kDyeChoiceCount> choices{};         // 0x055C
};
// The reply, or none for another opcode or size.
std::optional<DyeItemReply> ParseDyeItemReply(const WorldPacket& packet);

// Opening, choosing and using.
void ToggleDyeWindow(DyeWindowState& state, const DyeWorldFacts& facts);
void SelectDyePart(DyeWindowState& state, const DyeWorldFacts& facts, std::uint8_t slot);
void LoadDyePicker(DyeWindowState& state);
// A bag item whose use opens the dye window: enters dye item mode; the requests to queue.
std::vector<WorldPacket> UseDyeItem(DyeWindowState& state, const DyeWorldFacts& facts, InventoryAddress address);
// The state as it is after a return to the login screen.
void ResetDyeWindow(DyeWindowState& state);

// The window's origin for the viewport.
std::array<std::int32_t, 2> DyeWindowOrigin(const DyeWindowState& state, std::int32_t width, std::int32_t height);
DyeWindowView BuildDyeWindowView(const DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t mouseX,
                                 std::int32_t mouseY);

struct DyeHit
{
    int code = 0; // 0 outside; the action codes of the window's rectangles
    int index = 0;
};
DyeHit HitTestDyeWindow(const DyeWindowView& view, std::int32_t x, std::int32_t y);

// What a press asks of the application.
struct DyeClickResult
{
    bool taken = false;
    bool closed = false;
    std::vector<WorldPacket> requests;
    std::optional<std::u16string> copyText; // put on the clipboard
};
// `clipboard` is read only for Paste.
DyeClickResult DyeWindowMouseDown(DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t x, std::int32_t y,
                                  const std::function<std::u16string()>& clipboard);
void DragDyeWindow(DyeWindowState& state, std::int32_t x, std::int32_t y);
// Over the preview: zoom by 0.2 a notch. True when the point is inside the open window.
bool WheelDyeWindow(DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t x, std::int32_t y,
                    std::int32_t delta);
bool ConsumeDyeClicks(DyeWindowState& state);
bool IsPointInDyeWindow(const DyeWindowState& state, const DyeWorldFacts& facts, std::int32_t x, std::int32_t y);

// The per-frame update over the answers taken from the world state (already emptied there);
// gives the fit queries to queue.
struct DyeUpdateResult
{
    std::vector<WorldPacket> requests;
    bool dyeTableChanged = false; // hand the colours to the renderer again
};
DyeUpdateResult UpdateDyeWindow(DyeWindowState& state, const DyeWorldFacts& facts,
                                const std::vector<std::uint8_t>& applyResults,
                                const std::vector<DyeItemReply>& itemReplies, std::uint64_t dyeTableMarker,
                                const void* renderer);

} // namespace native
