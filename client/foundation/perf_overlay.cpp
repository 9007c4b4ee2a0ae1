/*
 * Turns frame times, counters and world state into short UTF-16 lines of text. FpsCounter and
 * FrameTimeWindow take one time stamp per frame and publish only when their interval is over;
 * until then the earlier results stay readable. The two Build functions rewrite a lines object in
 * full through FormatOverlayLine and then stamp it. They do not check the time themselves:
 * refreshDue is there to be asked first, with the same nanosecond clock. The world lines also keep
 * the packet total of the previous build, from which the packet rate comes.
 */
#include "client/foundation/perf_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <vector>

namespace native
{

namespace
{

constexpr std::int64_t kFpsRepublishNs = 500000000;
constexpr std::int64_t kFrameWindowNs = 1000000000;
constexpr std::size_t kOverlayLineUnits = 127;

// wchar_t holds whole code points here; the interface's text is UTF-16.
std::wstring ToWchar(const std::u16string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i skips the low half, which would otherwise be
            // added again.
            out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        }
        else
        {
            // A surrogate without its partner also lands here and is passed on unchanged.
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

std::u16string ToUtf16(const wchar_t* text, std::size_t length)
{
    std::u16string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const auto c = static_cast<char32_t>(text[i]);
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            // Splits a code point above the 16-bit range: 0x1F600 - 0x10000 = 0xF600, whose upper
            // bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Widens char by char, which is right only for ASCII; here it gets the digits from to_string.
std::u16string Ascii(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Turns a mean frame time into whole frames per second: 16.7 ms gives 59.88, so 60. The negated
// test also sends NaN to 0, and the upper limit keeps the cast to int in range for a tiny mean.
int RoundedRate(double meanMs)
{
    if (!(meanMs > 0.0))
    {
        return 0;
    }
    const double rate = std::round(1000.0 / meanMs);
    return rate > 2147483647.0 ? 2147483647 : static_cast<int>(rate);
}

} // namespace

void FpsCounter::tick(std::int64_t nowNs)
{
    if (!started)
    {
        started = true;
        frames = 0;
        lastTimeNs = nowNs;
        return;
    }
    ++frames;
    const std::int64_t elapsed = nowNs - lastTimeNs;
    if (elapsed < kFpsRepublishNs)
    {
        return;
    }
    // The check above guarantees at least half a second here, so the divisor is not zero.
    rate = static_cast<double>(frames) / (static_cast<double>(elapsed) / 1e9);
    frames = 0;
    lastTimeNs = nowNs;
    text = FormatFpsText(rate);
}

std::u16string FormatFpsText(double rate)
{
    long long rounded = 0;
    if (std::isfinite(rate) && rate >= 0.0)
    {
        // llround has no defined result beyond the range of long long, which ends near 9.22e18, so
        // larger rates are capped first.
        rounded = rate >= 9.0e18 ? 9000000000000000000LL : std::llround(rate);
    }
    return u"FPS " + Ascii(std::to_string(rounded).c_str());
}

// The first call has no earlier frame to measure from and only sets both times. Later calls add
// the gap since the previous frame, in milliseconds, to the running values, and the frame that
// completes a second publishes them.
void FrameTimeWindow::addFrame(std::int64_t nowNs)
{
    if (!started)
    {
        started = true;
        windowStartNs = nowNs;
        lastFrameNs = nowNs;
        return;
    }
    const double c = static_cast<double>(nowNs - lastFrameNs) / 1000000.0;
    lastFrameNs = nowNs;
    // The first frame of a window sets both extremes, which is why they need no reset when a
    // window closes.
    if (runningCount == 0)
    {
        runningMinimum = c;
        runningMaximum = c;
    }
    else
    {
        runningMinimum = std::min(runningMinimum, c);
        runningMaximum = std::max(runningMaximum, c);
    }
    runningTotal += c;
    // The array bounds the samples: past 1024 frames in a window, the percentiles describe the
    // first 1024 while count, mean and extremes still cover them all.
    if (runningCount < kFrameTimeSamples)
    {
        samples[runningCount] = static_cast<float>(c);
    }
    ++runningCount;
    // The window closes on a frame, not on a timer, so it can last longer than a second; a long
    // stall counts in the window it ends.
    if (nowNs - windowStartNs < kFrameWindowNs)
    {
        return;
    }
    count = runningCount;
    mean = runningTotal / static_cast<double>(runningCount);
    minimum = runningMinimum;
    maximum = runningMaximum;
    // The calls below reorder the samples in place. That does no harm, as each call selects anew
    // and the next window overwrites from index 0.
    const std::span<float> stored(samples.data(), std::min<std::uint64_t>(runningCount, kFrameTimeSamples));
    p50 = SamplePercentileFloat(stored, 0.5);
    p95 = SamplePercentileFloat(stored, 0.95);
    p99 = SamplePercentileFloat(stored, 0.99);
    runningCount = 0;
    runningTotal = 0.0;
    windowStartNs = nowNs;
}

// Expects a fraction from 0 to 1. For 60 values last is 59: 0.95 gives 56.05 + 0.5, cut to index
// 56, and 0.5 gives index 30.
double SamplePercentileFloat(std::span<float> values, double fraction)
{
    if (values.empty())
    {
        return 0.0;
    }
    const std::size_t last = values.size() - 1;
    const std::size_t index =
        std::min(last, static_cast<std::size_t>(static_cast<double>(last) * fraction + 0.5));
    // Puts the value that belongs at index in sorted order there, without the cost of a full sort.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// Lines never built are due at once, whatever the clock says; after that, 250 ms must pass since
// the last build.
bool PerfOverlayLines::refreshDue(std::int64_t nowNs) const
{
    return !built || nowNs - builtAtNs >= kOverlayRefreshNs;
}

bool WorldDebugLines::refreshDue(std::int64_t nowNs) const
{
    return !built || nowNs - builtAtNs >= kOverlayRefreshNs;
}

// The arguments must match the format exactly, as nothing converts them. A line that cannot be
// formatted ends up empty.
void FormatOverlayLine(std::u16string& out, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vector<wchar_t> buffer(256);
    out.clear();
    for (;;)
    {
        va_list copy;
        // Each attempt uses up its argument list, so every round needs a fresh copy.
        va_copy(copy, args);
        const int length = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (length >= 0)
        {
            out = ToUtf16(buffer.data(), static_cast<std::size_t>(length));
            break;
        }
        // vswprintf reports a short buffer only as a negative value, without the length needed, so
        // the size grows blindly: 256, 1024, 4096, 16384, 65536. An encoding error looks the same,
        // and this limit ends the loop for it.
        if (buffer.size() >= 65536)
        {
            break;
        }
        buffer.resize(buffer.size() * 4);
    }
    va_end(args);
    if (out.size() > kOverlayLineUnits)
    {
        out.resize(kOverlayLineUnits);
        // The cut may fall inside a surrogate pair. The lone high half is then dropped, leaving
        // 126 units.
        if (out.back() >= 0xD800 && out.back() <= 0xDBFF)
        {
            out.pop_back();
        }
    }
}

void BuildPerfOverlayLines(PerfOverlayLines& lines, const PerfOverlayInput& in, std::int64_t nowNs)
{
    auto& l = lines.lines;
    // Needs a positive mean as well as a count, since the rate is 1000 / mean: 16 ms gives 62.5.
    // Before the first window closes both are 0.
    if (in.frameCount != 0 && in.frameMean > 0.0)
    {
        FormatOverlayLine(l[0], L"FPS %.1f (%u frames in 1 s)", 1000.0 / in.frameMean,
                          static_cast<unsigned>(in.frameCount));
    }
    else
    {
        FormatOverlayLine(l[0], L"FPS measuring...");
    }
    FormatOverlayLine(l[1], L"Frame ms avg %.2f min %.2f max %.2f", in.frameMean, in.frameMinimum,
                      in.frameMaximum);
    // The converted strings are named so that the c_str pointers stay valid during the format
    // calls.
    const std::wstring adapter = ToWchar(in.adapter);
    const std::wstring driver = ToWchar(in.driverVersion);
    FormatOverlayLine(l[2], L"GPU %.34ls", adapter.c_str());
    FormatOverlayLine(l[3], L"Driver %.32ls", driver.c_str());
    // A budget of 0 would divide by zero in the percentage. With 2 GiB used of 8 GiB the line
    // reads "VRAM 2048 / 8192 MB (25%)".
    if (in.videoMemoryBudget != 0)
    {
        FormatOverlayLine(
            l[4], L"VRAM %.0f / %.0f MB (%.0f%%)", static_cast<double>(in.videoMemoryUsed) / 1048576.0,
            static_cast<double>(in.videoMemoryBudget) / 1048576.0,
            static_cast<double>(in.videoMemoryUsed) * 100.0 / static_cast<double>(in.videoMemoryBudget));
    }
    else
    {
        FormatOverlayLine(l[4], L"VRAM unavailable");
    }
    FormatOverlayLine(l[5], L"Resolution %ux%u scale %d%%", in.width, in.height, in.renderScale);
    if (in.msaaSamples >= 2)
    {
        FormatOverlayLine(l[6], L"MSAA %ux in use", in.msaaSamples);
    }
    else
    {
        FormatOverlayLine(l[6], L"MSAA off");
    }
    FormatOverlayLine(l[7], L"VSync %ls tearing %ls queue %d", in.vsync ? L"on" : L"off",
                      in.tearing ? L"on" : L"off", in.queueDepth);
    if (in.frameLimit != 0)
    {
        FormatOverlayLine(l[8], L"Frame limit %d FPS", in.frameLimit);
    }
    else
    {
        FormatOverlayLine(l[8], L"Frame limit none");
    }
    // Each step of sharpness lowers the bias by half: 3 shows as -1.5.
    FormatOverlayLine(l[9], L"Anisotropy %dx mip bias %.1f", in.anisotropy,
                      static_cast<double>(in.textureSharpness) * -0.5);
    // Both branches write the same four lines, so no values from the world remain after leaving
    // it.
    if (in.inWorld)
    {
        FormatOverlayLine(l[10], L"Map %u", in.map);
        FormatOverlayLine(l[11], L"Position %.1f %.1f %.1f", static_cast<double>(in.x),
                          static_cast<double>(in.y), static_cast<double>(in.z));
        FormatOverlayLine(l[12], L"Entities nearby %llu", static_cast<unsigned long long>(in.nearbyEntities));
        FormatOverlayLine(l[13], L"Packets move %llu keepalive %llu",
                          static_cast<unsigned long long>(in.movementPackets),
                          static_cast<unsigned long long>(in.keepAlivePackets));
    }
    else
    {
        FormatOverlayLine(l[10], L"Map - (not in the world)");
        FormatOverlayLine(l[11], L"Position -");
        FormatOverlayLine(l[12], L"Entities -");
        FormatOverlayLine(l[13], L"Packets -");
    }
    if (in.debugLayer)
    {
        FormatOverlayLine(l[14], L"D3D12 debug layer messages %llu",
                          static_cast<unsigned long long>(in.debugMessages));
    }
    else
    {
        FormatOverlayLine(l[14], L"D3D12 debug layer off (--debug)");
    }
    FormatOverlayLine(l[15], L"Frame ms p50 %.2f p95 %.2f p99 %.2f", in.frameP50, in.frameP95, in.frameP99);
    if (in.gpuMs >= 0.0)
    {
        FormatOverlayLine(l[16], L"GPU %.2f ms CPU rec %.2f fence %.2f pace %.2f", in.gpuMs, in.cpuRecordMs,
                          in.cpuFenceWaitMs, in.cpuPaceWaitMs);
    }
    else
    {
        FormatOverlayLine(l[16], L"GPU ms n/a CPU rec %.2f fence %.2f pace %.2f", in.cpuRecordMs,
                          in.cpuFenceWaitMs, in.cpuPaceWaitMs);
    }
    // Multiplied as doubles so that large sizes cannot overflow 32 bits. At 1920x1080 the area is
    // 2073600, so 4147200 invocations show as 2.0/px; an area of 0 shows 0.0.
    const double area = static_cast<double>(in.width) * static_cast<double>(in.height);
    FormatOverlayLine(l[17], L"Prims %.2fM PS %.1f/px terrain %u/%u",
                      static_cast<double>(in.iaPrimitives) / 1000000.0,
                      area > 0.0 ? static_cast<double>(in.psInvocations) / area : 0.0, in.terrainBlocksDrawn,
                      in.terrainBlocksTotal);
    lines.builtAtNs = nowNs;
    lines.built = true;
}

void BuildWorldDebugLines(WorldDebugLines& lines, const WorldDebugInput& in, std::int64_t nowNs)
{
    double packetRate = 0.0;
    // The first build has no earlier total, and a clock that has not advanced would give a zero or
    // negative divisor; both show 0.
    if (lines.packetStarted && nowNs > lines.packetTimeNs)
    {
        const double seconds = static_cast<double>(nowNs - lines.packetTimeNs) / 1e9;
        // A total below the last one, as after a counter restart, would wrap in the unsigned
        // subtraction. Otherwise 30 more packets in 0.25 s give 120 per second.
        packetRate = in.packetsReceived >= lines.lastPacketsReceived
                         ? static_cast<double>(in.packetsReceived - lines.lastPacketsReceived) / seconds
                         : 0.0;
    }
    // The new baseline must be stored after the rate is taken, and also when the rate was 0, so
    // that the next build measures from here.
    lines.packetTimeNs = nowNs;
    lines.packetStarted = true;
    lines.lastPacketsReceived = in.packetsReceived;

    const int fps = RoundedRate(in.frameMean);
    // Rounds to the nearest millisecond: 1499 gives 1 and 1500 gives 2. The wider type keeps the
    // added 500 from wrapping. The branches below test the microseconds, so a ping of 300 shows as
    // "0 ms", not as "n/a".
    const auto pingMs = static_cast<std::uint32_t>((static_cast<std::uint64_t>(in.pingMicros) + 500) / 1000);
    const std::wstring mapName = in.mapName.empty() ? std::wstring(L"-") : ToWchar(in.mapName);
    const std::wstring target = in.targetName ? ToWchar(*in.targetName) : std::wstring();
    const double x = in.x;
    const double y = in.y;
    const double z = in.z;

    auto& l = lines.lines;
    FormatOverlayLine(l[0], L"FPS: %d", fps);
    FormatOverlayLine(l[1], L"Pos x:%3.3f y:%3.3f z:%3.3f, Map:%d", x, y, z, static_cast<int>(in.map));
    if (in.pingMicros != 0)
    {
        FormatOverlayLine(l[2], L"Ping: %u ms", pingMs);
    }
    else
    {
        FormatOverlayLine(l[2], L"Ping: n/a");
    }
    FormatOverlayLine(l[3], L"Map name: %.48ls", mapName.c_str());
    if (in.targetName)
    {
        // The name has no limit of its own here, so a very long one pushes the id and distance
        // past the cut of the whole line.
        FormatOverlayLine(l[4], L"Target: %ls %u, Dist: %.1f", target.c_str(), in.targetId,
                          in.targetDistance);
    }
    else
    {
        FormatOverlayLine(l[4], L"Target: none");
    }
    FormatOverlayLine(l[5], L"Nearby: Mobs %u, NPCs %u, Players %u", in.monsters, in.npcs, in.players);
    FormatOverlayLine(l[6], L"Packets in: %.0f/s", packetRate);
    FormatOverlayLine(l[7], L"Char ID: %u, Authority: %u", in.characterId, in.authority);

    // The rows show the same values as the lines in label and value form. They are reused from
    // build to build, so each branch must set the colour too.
    auto& r = lines.rows;
    r[0].label = u"FPS";
    FormatOverlayLine(r[0].value, L"%d", fps);
    // 29 is red, 30 and 59 are amber, 60 is green. An unknown mean counts as 0 and shows red.
    r[0].colour = fps < 30 ? kDebugRed : fps < 60 ? kDebugAmber : kDebugGreen;
    r[1].label = u"Ping";
    if (in.pingMicros != 0)
    {
        FormatOverlayLine(r[1].value, L"%u ms", pingMs);
        // Here low is good: up to 80 ms is green, 81 to 150 amber, and more is red.
        r[1].colour = pingMs <= 80 ? kDebugGreen : pingMs <= 150 ? kDebugAmber : kDebugRed;
    }
    else
    {
        r[1].value = u"n/a";
        r[1].colour = kDebugGrey;
    }
    r[2].label = u"Map";
    FormatOverlayLine(r[2].value, L"%.40ls  #%u", mapName.c_str(), in.map);
    r[2].colour = kDebugWhite;
    r[3].label = u"Position";
    FormatOverlayLine(r[3].value, L"%.1f, %.1f, %.1f", x, y, z);
    r[3].colour = kDebugWhite;
    r[4].label = u"Target";
    if (in.targetName)
    {
        FormatOverlayLine(r[4].value, L"%ls %u  \u00B7  %.1f m", target.c_str(), in.targetId,
                          in.targetDistance);
        r[4].colour = kDebugWhite;
    }
    else
    {
        r[4].value = u"none";
        r[4].colour = kDebugGrey;
    }
    r[5].label = u"Nearby";
    FormatOverlayLine(r[5].value, L"%u mobs  \u00B7  %u NPCs  \u00B7  %u players", in.monsters, in.npcs,
                      in.players);
    r[5].colour = kDebugWhite;
    r[6].label = u"Packets";
    FormatOverlayLine(r[6].value, L"%.0f / s in", packetRate);
    r[6].colour = kDebugWhite;
    r[7].label = u"Character";
    FormatOverlayLine(r[7].value, L"ID %u  \u00B7  authority %u", in.characterId, in.authority);
    r[7].colour = kDebugWhite;

    lines.builtAtNs = nowNs;
    lines.built = true;
}

} // namespace native
