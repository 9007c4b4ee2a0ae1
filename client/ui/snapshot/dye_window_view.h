#pragma once
// The atelier (the dye window) as the frame shows it: the eleven dyeable places, the chosen
// colours, the picker, the dye item's rolled colours and the buttons' states. Built by the dye
// window logic each frame (client/features/items/dye_window.h) and read by its drawing and its
// hit test alike.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kAtelierWidth = 772;
inline constexpr std::int32_t kAtelierHeight = 548;
inline constexpr std::size_t kDyePlaceCount = 11;
inline constexpr std::size_t kDyeChoiceCount = 10;

using DyeRgb = std::array<std::uint8_t, 3>;

struct DyePlaceView
{
    std::uint8_t slot = 0;     // equipment slot: 0..6, 13, 14, 15, 17
    std::u16string name;       // "Helmet", "Upper Armor", ...
    bool worn = false;         // usable: its slot holds an item (weapon and shield not under a skin)
    std::uint8_t itemType = 0;
    std::uint8_t itemId = 0;
    bool dyeable = false;      // the item has dye regions
};

struct DyeWindowView
{
    bool visible = false;
    std::int32_t originX = 0, originY = 0;
    std::int32_t mouseX = 0, mouseY = 0;
    std::array<DyePlaceView, kDyePlaceCount> slots{};
    std::int32_t selectedSlot = -1; // list index 0..10; any other value: none
    std::u16string selectedItemName;
    bool customAllowed = false;     // the selected item has dye regions
    std::uint8_t regionMask = 0;    // bit 0 Primary, 1 Secondary, 2 Accent
    // The preview's tint of every equipment place (RGBA) and the three values after them.
    std::array<std::array<float, 4>, 12> slotTints{};
    std::array<std::uint32_t, 3> extraTint{};
    // The preview colours of every dye slot (0x01RRGGBB words, 0 for undyed), the selected place's
    // replaced by what is being chosen.
    std::array<std::array<std::uint32_t, 3>, 17> previewDyes{};
    float yawDegrees = 0, zoom = 1.0f, framingFactor = 1.0f;
    bool turning = false;
    std::int32_t currentPart = 0;
    std::array<std::uint32_t, 3> partColours{};
    float hue = 0, saturation = 0, value = 0;
    DyeRgb pickedRgb{};
    std::vector<DyeRgb> recent;
    std::array<DyeRgb, 8> presets{};
    bool dyeItemMode = false;
    std::array<DyeRgb, kDyeChoiceCount> rolled{};
    std::array<bool, kDyeChoiceCount> rolledValid{};
    bool customMode = false;
    std::int32_t selectedRolled = -1;
    bool rolling = false;
    bool rerollAllowed = false;
    bool itemDyed = false;
    DyeRgb currentDyeRgb{};
    std::uint8_t dyeItemType = 0, dyeItemId = 0;
    std::uint32_t dyeItemCount = 0;
    std::u16string dyeItemName;
    bool clearEnabled = false, applyEnabled = false;
    std::u16string status;
    // Whether the renderer holds a character to preview (the window says so when it does not).
    bool previewAvailable = false;
};

} // namespace native
