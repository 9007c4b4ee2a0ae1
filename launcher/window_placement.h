#pragma once
// Where the launcher window comes back: one small file per install root and user holding the
// monitor, the restored offset and size in 96-DPI units and whether it was maximised; the
// placement rule fits that into the monitor's work area at its DPI.

#include "platform/webview/webview.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher
{

using platform::webview::Rect;

struct PlacementRecord
{
    std::int32_t version = 1;
    std::array<char16_t, 32> monitor{}; // NUL-terminated within the 32 units
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t maximized = 0;
};

inline constexpr std::size_t kPlacementFileSize = 88;

// MulDiv: value × numerator / denominator, rounded half away from zero; -1 for denominator 0.
std::int32_t MulDiv(std::int32_t value, std::int32_t numerator, std::int32_t denominator);

bool IsValidPlacement(const PlacementRecord& record);
std::string EncodePlacement(const PlacementRecord& record);
// Nothing unless exactly 88 bytes.
std::optional<PlacementRecord> DecodePlacement(std::string_view bytes);

// The window rectangle for a saved offset and size (96-DPI units) in a work area at dpi.
Rect PlaceInWorkArea(const Rect& workArea, std::int32_t dpi, std::int32_t offsetX, std::int32_t offsetY,
                     std::int32_t width, std::int32_t height, bool centre);

struct InitialPlacement
{
    Rect frame;
    bool maximized = false;
};
// The file's placement on its monitor (matched by name without regard to case); the saved
// size centred on the primary monitor when that monitor is gone; 1280 × 760 centred on the
// primary monitor without a valid file or in safe mode.
InitialPlacement LoadWindowPlacement(const std::filesystem::path& path, bool safeMode,
                                     const std::vector<platform::webview::Monitor>& monitors);

// The smallest the user may make the window (WM_GETMINMAXINFO): 500 × 400 units at the DPI of the
// monitor the frame is on (the one holding its centre, else the primary), each cut to that
// monitor's work area, so a small screen never holds a window larger than itself.
struct WindowSize
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};
WindowSize MinimumWindowSize(const Rect& frame, const std::vector<platform::webview::Monitor>& monitors);

// The record of a restored frame (screen pixels) on a monitor; nothing when it is not valid.
std::optional<PlacementRecord> MakePlacement(const Rect& frame, const platform::webview::Monitor& monitor,
                                             bool maximized);
// Replaces the file atomically; a failed write leaves the previous file.
bool SaveWindowPlacement(const std::filesystem::path& path, const PlacementRecord& record);

// "window-<16 hexadecimal digits>.bin" in the launcher's data folder for this install root;
// empty without a data folder.
std::filesystem::path WindowPlacementPath();

} // namespace launcher
