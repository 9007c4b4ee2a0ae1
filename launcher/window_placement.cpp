/*
 * Keeps the window's position, size and maximized state between runs in a small binary file, with
 * lengths stored at 96 dpi so that they survive a change of scale. MakePlacement builds a record
 * from a frame and SaveWindowPlacement writes it; LoadWindowPlacement reads it back, looks for the
 * monitor by name and lets PlaceInWorkArea scale and clamp the frame. IsValidPlacement guards both
 * directions, so what is refused on loading is not written either. Every failure to load ends in a
 * centred default window.
 */
#include "launcher/window_placement.h"

#include "shared/launcher_helpers.h"

#include "platform/fs.h"

#include <algorithm>
#include <cstring>

namespace launcher
{
namespace
{

// Writes the low byte first whatever the machine's byte order: 1280 is 0x500 and becomes 00 05 00
// 00. Going through unsigned makes negative values shift predictably, so -1 becomes four FF bytes.
void PutInt(std::string& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
    {
        out += static_cast<char>((bits >> shift) & 0xFF);
    }
}

// The caller must make sure that four bytes exist at offset. The cast to unsigned char matters
// where char is signed: a byte 0x80 would otherwise be extended and set all the higher bits.
std::int32_t GetInt(std::string_view bytes, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
    {
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    return static_cast<std::int32_t>(bits);
}

std::u16string MonitorName(const PlacementRecord& record)
{
    const auto end = std::find(record.monitor.begin(), record.monitor.end(), u'\0');
    return std::u16string(record.monitor.begin(), end);
}

// Folds only the letters A to Z; other characters must be equal exactly.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The result points into the caller's vector and lives no longer than it. Without a monitor marked
// primary the first one stands in, and an empty list gives null, which callers must handle.
const platform::webview::Monitor* PrimaryMonitor(const std::vector<platform::webview::Monitor>& monitors)
{
    for (const auto& monitor : monitors)
    {
        if (monitor.primary)
        {
            return &monitor;
        }
    }
    return monitors.empty() ? nullptr : &monitors.front();
}

} // namespace

// Rounds to the nearest integer, halves away from zero: 500 * 120 / 96 gives 625, and -1 * 96 /
// 192 gives -1. A zero denominator gives -1, which looks like an ordinary result, so callers rule
// it out beforehand.
std::int32_t MulDiv(std::int32_t value, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
    {
        return -1;
    }
    // Even the largest product of two 32-bit values, 2^62, fits in 64 bits.
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (product < 0 ? -product : product);
    const std::int64_t divisor = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
    const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
    return static_cast<std::int32_t>(negative ? -rounded : rounded);
}

// The name must be non-empty and end inside its array. The limits are inclusive and also keep
// later scaling small: a width of 32768 at 192 dpi becomes 65536, far from overflow.
bool IsValidPlacement(const PlacementRecord& record)
{
    const auto terminator = std::find(record.monitor.begin(), record.monitor.end(), u'\0');
    return record.version == 1 && record.monitor[0] != u'\0' && terminator != record.monitor.end() &&
           record.width >= 1 && record.width <= 32768 && record.height >= 1 && record.height <= 32768 &&
           record.x >= -32768 && record.x <= 32768 && record.y >= -32768 && record.y <= 32768 &&
           (record.maximized == 0 || record.maximized == 1);
}

std::string EncodePlacement(const PlacementRecord& record)
{
    std::string out;
    out.reserve(kPlacementFileSize);
    PutInt(out, record.version);
    for (const char16_t unit : record.monitor)
    {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    for (const std::int32_t value : {record.x, record.y, record.width, record.height, record.maximized})
    {
        PutInt(out, value);
    }
    return out;
}

std::optional<PlacementRecord> DecodePlacement(std::string_view bytes)
{
    // The exact size makes the fixed offsets below readable without further checks. The values
    // themselves are not judged here; the loader passes the record to IsValidPlacement.
    if (bytes.size() != kPlacementFileSize)
    {
        return std::nullopt;
    }
    PlacementRecord record;
    record.version = GetInt(bytes, 0);
    for (std::size_t i = 0; i < record.monitor.size(); ++i)
    {
        record.monitor[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[4 + 2 * i]) |
                                                  (static_cast<unsigned char>(bytes[5 + 2 * i]) << 8));
    }
    // These offsets follow the order in EncodePlacement: the version takes 4 bytes and the 32 name
    // units 64, so x starts at 68 and the last integer ends at 88. A change to the layout has to
    // be made in both functions.
    record.x = GetInt(bytes, 68);
    record.y = GetInt(bytes, 72);
    record.width = GetInt(bytes, 76);
    record.height = GetInt(bytes, 80);
    record.maximized = GetInt(bytes, 84);
    return record;
}

Rect PlaceInWorkArea(const Rect& workArea, std::int32_t dpi, std::int32_t offsetX, std::int32_t offsetY,
                     std::int32_t width, std::int32_t height, bool centre)
{
    const std::int32_t workWidth = workArea.right - workArea.left;
    const std::int32_t workHeight = workArea.bottom - workArea.top;
    // The minimum applies before scaling and the work area after it, so a small screen wins: a
    // width of 300 at 144 dpi is raised to 500 and becomes 750, but only 640 in a work area 640
    // wide.
    const std::int32_t w = std::min(MulDiv(std::max(width, 500), dpi, 96), workWidth);
    const std::int32_t h = std::min(MulDiv(std::max(height, 400), dpi, 96), workHeight);
    std::int32_t left = 0;
    std::int32_t top = 0;
    if (centre)
    {
        left = workArea.left + (workWidth - w) / 2;
        top = workArea.top + (workHeight - h) / 2;
    }
    else
    {
        // Keeps the whole frame inside the work area. With 1920 available and a width of 1280, an
        // offset of 1500 at 96 dpi is cut to 640, and a negative offset becomes 0.
        left = workArea.left + std::max(std::min(MulDiv(offsetX, dpi, 96), workWidth - w), 0);
        top = workArea.top + std::max(std::min(MulDiv(offsetY, dpi, 96), workHeight - h), 0);
    }
    return Rect{left, top, left + w, top + h};
}

InitialPlacement LoadWindowPlacement(const std::filesystem::path& path, bool safeMode,
                                     const std::vector<platform::webview::Monitor>& monitors)
{
    std::optional<PlacementRecord> record;
    if (!safeMode && !path.empty())
    {
        // Allowing one byte more than a valid file keeps an oversized one from passing after being
        // cut to the right length.
        if (const auto bytes = platform::ReadRegularFileText(path, kPlacementFileSize + 1))
        {
            record = DecodePlacement(*bytes);
            if (record && !IsValidPlacement(*record))
            {
                record.reset();
            }
        }
    }
    const platform::webview::Monitor* monitor = nullptr;
    bool centre = true;
    if (record)
    {
        const std::u16string name = MonitorName(*record);
        for (const auto& candidate : monitors)
        {
            if (SameNameIgnoringCase(Utf8ToUtf16(candidate.name), name))
            {
                // Only a monitor found by name restores the stored position. When it is gone, the
                // stored size is kept and the window is centred on the primary monitor.
                monitor = &candidate;
                centre = false;
                break;
            }
        }
    }
    if (monitor == nullptr)
    {
        monitor = PrimaryMonitor(monitors);
    }
    // Without any monitor the default window size serves as the work area, at 96 dpi.
    const Rect work = monitor != nullptr ? monitor->workArea : Rect{0, 0, 1280, 760};
    const std::int32_t dpi = monitor != nullptr && monitor->dpi > 0 ? monitor->dpi : 96;
    InitialPlacement placement;
    placement.frame = record ? PlaceInWorkArea(work, dpi, record->x, record->y, record->width, record->height, centre)
                             : PlaceInWorkArea(work, dpi, 0, 0, 1280, 760, true);
    placement.maximized = record && record->maximized == 1;
    return placement;
}

// Takes the monitor that holds the frame's centre, or the primary one when the centre lies on
// none. At 144 dpi the minimum is 750 by 600, cut to the work area so that it can always be met
// there.
WindowSize MinimumWindowSize(const Rect& frame, const std::vector<platform::webview::Monitor>& monitors)
{
    const std::int32_t centreX = frame.left + (frame.right - frame.left) / 2;
    const std::int32_t centreY = frame.top + (frame.bottom - frame.top) / 2;
    const platform::webview::Monitor* monitor = nullptr;
    for (const auto& candidate : monitors)
    {
        const Rect& bounds = candidate.bounds;
        // The right and bottom edges are excluded, so a centre at x = 1920 between two monitors
        // side by side belongs to the one that starts there.
        if (centreX >= bounds.left && centreX < bounds.right && centreY >= bounds.top && centreY < bounds.bottom)
        {
            monitor = &candidate;
            break;
        }
    }
    if (monitor == nullptr)
    {
        monitor = PrimaryMonitor(monitors);
    }
    const std::int32_t dpi = monitor != nullptr && monitor->dpi > 0 ? monitor->dpi : 96;
    WindowSize size{MulDiv(500, dpi, 96), MulDiv(400, dpi, 96)};
    if (monitor != nullptr)
    {
        const Rect& work = monitor->workArea;
        size.width = std::min(size.width, work.right - work.left);
        size.height = std::min(size.height, work.bottom - work.top);
    }
    return size;
}

std::optional<PlacementRecord> MakePlacement(const Rect& frame, const platform::webview::Monitor& monitor,
                                             bool maximized)
{
    // Rejected first, because the divisions below use this value.
    if (monitor.dpi <= 0)
    {
        return std::nullopt;
    }
    PlacementRecord record;
    const std::u16string name = Utf8ToUtf16(monitor.name);
    // The name must leave one unit free for the terminator, so 31 units are the most that fit; a
    // cut name would not match its monitor on loading.
    if (name.size() >= record.monitor.size())
    {
        return std::nullopt;
    }
    std::copy(name.begin(), name.end(), record.monitor.begin());
    record.x = MulDiv(frame.left - monitor.bounds.left, 96, monitor.dpi);
    record.y = MulDiv(frame.top - monitor.bounds.top, 96, monitor.dpi);
    // Undoes the monitor's scale: 1600 pixels at 120 dpi are stored as 1280.
    record.width = MulDiv(frame.right - frame.left, 96, monitor.dpi);
    record.height = MulDiv(frame.bottom - frame.top, 96, monitor.dpi);
    record.maximized = maximized ? 1 : 0;
    if (!IsValidPlacement(record))
    {
        return std::nullopt;
    }
    return record;
}

bool SaveWindowPlacement(const std::filesystem::path& path, const PlacementRecord& record)
{
    // The checks come before the write, so an empty path or an invalid record leaves the existing
    // file alone and gives false.
    return !path.empty() && IsValidPlacement(record) && platform::WriteFileAtomically(path, EncodePlacement(record));
}

std::filesystem::path WindowPlacementPath()
{
    const std::filesystem::path data = LauncherDataFolder();
    if (data.empty())
    {
        // An empty path makes loading fall back to the default and saving give false.
        return {};
    }
    // From a slot the root lies two folders up: /a/b/c gives /a, so slots under the same root
    // share one placement.
    const std::filesystem::path root = RunsFromLauncherSlot() ? ModuleFolder().parent_path().parent_path() : ModuleFolder();
    const std::string text = root.string();
    // Sixteen hex digits of the root's hash keep installations that share the data folder apart.
    return data / ("window-" + Sha256Hex(text.data(), text.size()).substr(0, 16) + ".bin");
}

} // namespace launcher
