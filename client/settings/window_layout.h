/*
 * Turns window positions kept as text in a config file into on-screen coordinates and back.
 * InterfaceSectionName picks a section from the resolution stored in the file,
 * ReadInterfacePosition takes the raw pair from it, and the per-window readers fill gaps with a
 * default and clamp the result. The client size passed to a reader shapes the default and the
 * clamp, while InterfaceSectionName and ReadInterfacePosition take no size and follow the file.
 * What a writer stores reaches later readers through the config path that both receive.
 */
#pragma once
// Positions of the original-layout windows, stored per client size in sections named
// INTERFACE_<width>X<height>, with INTERFACE_1024X768 as the fallback for missing keys.
// Every reader keeps its window inside the client area.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

// Raw result of ReadInterfacePosition, before defaults and clamping. Both axes come from the one
// section named here, so x and y are not mixed from two layouts.
struct WindowPosition
{
    // Empty when the key is missing or holds empty text; LoadWindowPosition then uses the default
    // for that axis.
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
    std::u16string section; // where the position came from
};

struct ClientSize
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const ClientSize&) const = default;
};

// The orientation decides the extent used for clamping, so the same stored y can be kept for one
// orientation and moved back for the other.
struct QuickSlotBar
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool vertical = false;
};

// A hidden extra bar still carries a position, so showing it later needs no new default.
struct QuickSlotLayout
{
    QuickSlotBar main;
    QuickSlotBar firstExtra;
    QuickSlotBar secondExtra;
    bool firstExtraShown = false;
    bool secondExtraShown = false;
};

struct RevolverSlotLayout
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool vertical = false;
    // Index into the four page slot counts, 0 to 3. A stored 4 reads back as 0, and a 7 handed to
    // the writer is stored as 0.
    std::uint8_t addSlotPage = 0;
    bool addSlotShown = false;
    std::int32_t width = 0; // derived from the orientation, add slot and slot count
    std::int32_t height = 0;
};

using WindowPoint = std::pair<std::int32_t, std::int32_t>;

inline constexpr std::u16string_view kFallbackInterfaceSection = u"INTERFACE_1024X768";

// Section-name helpers of the layout choice.
std::optional<ClientSize> ParseInterfaceSectionSize(std::u16string_view name);
// Groups sizes by width to height ratio, from 0 for 1024 x 768 up to 4 for 3840 x 1080. A zero
// width gives class 2.
int InterfaceAspectClass(ClientSize size);
// An exact match wins, and with no candidates the custom size itself is returned. On equal scores
// the earlier candidate is kept, so the order of the vector matters.
ClientSize ChooseInterfaceSection(ClientSize custom, const std::vector<ClientSize>& candidates);
std::u16string InterfaceSectionForSize(ClientSize size);
bool IsValidCustomClientSize(std::int32_t width, std::int32_t height);

// Without a stored resolution the name is INTERFACE_1280X1024. A custom size such as 1700 x 950
// borrows the best section already stored in the file.
std::u16string InterfaceSectionName(const std::filesystem::path& configPath);
// The x key decides the section for both axes: if x is missing, y is also taken from the fallback
// section, even when the current section has a y of its own.
WindowPosition ReadInterfacePosition(const std::filesystem::path& configPath, std::u16string_view keyX,
                                     std::u16string_view keyY);
// Looks in the current section without falling back to 1024X768, and returns the values unclamped.
std::optional<WindowPoint> ReadInterfaceIntPair(const std::filesystem::path& configPath,
                                                std::u16string_view keyX, std::u16string_view keyY);
// Passing no pair removes both keys.
void WriteInterfaceIntPair(const std::filesystem::path& configPath, std::u16string_view keyX,
                           std::u16string_view keyY, std::optional<WindowPoint> pair);

// The clamp rule of every reader, per axis: overflow moves the window back, otherwise a
// negative position becomes 0.
std::int32_t ClampWindowAxis(std::int32_t position, std::int32_t windowExtent, std::int32_t clientExtent);

// Each missing axis takes its default before clamping. With x stored as 7, y missing and a default
// of 1000, -20, the result is 7, 0.
WindowPoint LoadWindowPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                               std::int32_t clientHeight, std::u16string_view keyX, std::u16string_view keyY,
                               WindowPoint defaultPosition, std::int32_t windowWidth,
                               std::int32_t windowHeight);
void SaveWindowPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                        std::int32_t clientHeight, std::u16string_view keyX, std::u16string_view keyY,
                        WindowPoint position);

// Per-window readers and writers; the readers return the clamped position.
WindowPoint ReadMinimapPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                std::int32_t clientHeight);
// A negative x makes both axes be stored at the default: -1, 5 on a 1920 x 1080 client is written
// as 1664, 128.
void SaveMinimapPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                         std::int32_t clientHeight, WindowPoint position);
WindowPoint ReadPartyMiniBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                     std::int32_t clientHeight);
void SavePartyMiniBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                              std::int32_t clientHeight, WindowPoint position);
WindowPoint ReadQuickSlotPotionPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                        std::int32_t clientHeight);
void SaveQuickSlotPotionPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                 std::int32_t clientHeight, WindowPoint position);
// Throws std::runtime_error for a client width of 0 or a height of 32769; the status info bar
// reader does too.
WindowPoint ReadStatusMiniBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                      std::int32_t clientHeight);
void SaveStatusMiniBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                               std::int32_t clientHeight, WindowPoint position);
WindowPoint ReadStatusInfoBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                      std::int32_t clientHeight);
void SaveStatusInfoBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                               std::int32_t clientHeight, WindowPoint position);
WindowPoint ReadStatusSheetPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                    std::int32_t clientHeight);
// A sheet not yet placed (no position) is written at its default.
void SaveStatusSheetPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                             std::int32_t clientHeight, std::optional<WindowPoint> position);
WindowPoint ReadGuildSheetPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                   std::int32_t clientHeight);
void SaveGuildSheetPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                            std::int32_t clientHeight, WindowPoint position);
WindowPoint DefaultMapBoardPosition(std::int32_t clientWidth, std::int32_t clientHeight);
WindowPoint ReadMapBoardPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                 std::int32_t clientHeight);
// Stores negative coordinates as given; the clamp happens when the position is read.
void SaveMapBoardPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                          std::int32_t clientHeight, WindowPoint position);

QuickSlotLayout ReadQuickSlotLayout(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                    std::int32_t clientHeight);
void WriteQuickSlotLayout(const std::filesystem::path& configPath, std::int32_t clientWidth,
                          std::int32_t clientHeight, const QuickSlotLayout& layout);
// pageSlotCounts: the slot count of each of the four revolver pages.
RevolverSlotLayout ReadRevolverSlotLayout(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                          std::int32_t clientHeight,
                                          const std::array<std::int32_t, 4>& pageSlotCounts);
void WriteRevolverSlotLayout(const std::filesystem::path& configPath, std::int32_t clientWidth,
                             std::int32_t clientHeight, const RevolverSlotLayout& layout);

// Accepts a single digit from 0 to 4; other text, such as 12 or a digit after a space, gives no
// page.
std::optional<std::uint8_t> ReadQuickSlotPlus2Page(const std::filesystem::path& configPath,
                                                   std::uint32_t characterIdentity);
void WriteQuickSlotPlus2Page(const std::filesystem::path& configPath, std::uint32_t characterIdentity,
                             std::uint8_t page);

// Window sizes for the options window: monitor modes, then the standard resolutions, within
// the maximum size, without repeats, largest area first.
std::vector<ClientSize> WindowedSizeChoices(const std::vector<ClientSize>& monitorModes,
                                            const std::vector<ClientSize>& standardResolutions,
                                            ClientSize maximum);

} // namespace native
