/*
 * Loads the day periods of a world and works out which colours to show at a given minute. Reading
 * yields a list of periods, either through the cooked reader or from the V2 byte layout, where a
 * cursor checks each read and bad data throws instead of giving a partial result.
 * EnvironmentTimelineState copies the chosen period's values as a fade target and moves a blend
 * from 0 to 1 over later update calls. Its getters interpolate between the two stored ends, so
 * they mean something only after the first update.
 */
#include "client/world/environment_timeline.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_environment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::uint32_t kLastMinute = kMinutesPerDay - 1;

// The file's reader: every read past the end is the one truncation text.
class TimelineCursor
{
  public:
    explicit TimelineCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Assembles the value byte by byte, lowest byte first, so the result does not depend on the
    // host's byte order or on alignment.
    std::uint32_t u32()
    {
        need(4);
        const std::uint8_t* at = bytes_.data() + pos_;
        pos_ += 4;
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
               static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    }
    std::uint8_t u8()
    {
        need(1);
        return bytes_[pos_++];
    }
    std::string text(std::size_t length)
    {
        need(length);
        std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return out;
    }
    void skip(std::size_t n)
    {
        need(n);
        pos_ += n;
    }
    std::size_t left() const { return bytes_.size() - pos_; }

  private:
    // Compares with what is left instead of adding to pos_, so a huge length cannot overflow.
    // Every read calls this before it moves pos_, which keeps pos_ within the data and left() from
    // wrapping.
    void need(std::size_t n) const
    {
        if (left() < n)
            throw std::runtime_error("Environment timeline is truncated");
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

std::array<std::uint8_t, 3> ReadColour(TimelineCursor& in)
{
    std::array<std::uint8_t, 3> colour{};
    for (std::uint8_t& channel : colour)
    {
        // The file spends four bytes on a channel, so the range is checked before narrowing; a 256
        // would otherwise turn into 0.
        const std::uint32_t value = in.u32();
        if (value > 255)
            throw std::runtime_error("Environment timeline has an invalid colour channel");
        channel = static_cast<std::uint8_t>(value);
    }
    return colour;
}

// Both ends are inclusive. A start after the end wraps past midnight: with 1320 (22:00) to 300
// (05:00), minutes 1400 and 100 are inside and 720 is outside.
bool WindowHolds(const EnvironmentPeriod& period, std::uint32_t minute)
{
    if (period.start <= period.end)
        return minute >= period.start && minute <= period.end;
    return minute >= period.start || minute <= period.end;
}

std::array<float, 3> AsFloats(const std::array<std::uint8_t, 3>& colour)
{
    return {static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2])};
}

template <std::size_t N>
std::array<float, N> EnvironmentTimelineShown(const std::array<float, N>& from, const std::array<float, N>& to, float blend)
{
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = from[i] + (to[i] - from[i]) * blend;
    return out;
}

} // namespace

std::vector<std::u16string> EnvironmentTimelinePaths(std::u16string_view worldPath, bool field)
{
    // Without a backslash the folder stays empty and join adds no separator, so "a.map" gives
    // "env\a.env" and then "a.env". Only the last dot of the file name ends the stem, and dots in
    // the folder do not count.
    const std::size_t slash = worldPath.find_last_of(u'\\');
    const std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view() : worldPath.substr(0, slash));
    std::u16string_view file = slash == std::u16string_view::npos ? worldPath : worldPath.substr(slash + 1);
    const std::size_t dot = file.find_last_of(u'.');
    const std::u16string stem(dot == std::u16string_view::npos ? file : file.substr(0, dot));
    const auto join = [](std::u16string a, std::u16string_view b)
    {
        if (!a.empty())
            a += u'\\';
        a += b;
        return a;
    };
    std::vector<std::u16string> paths{join(join(folder, u"env"), stem + u".env"), join(folder, stem + u".env")};
    if (field)
        paths.push_back(join(join(folder, u"env"), u"1.env"));
    return paths;
}

std::uint16_t ParseTimelineTime(std::uint32_t hhmm)
{
    // The digits are read in decimal: 1330 gives 13 * 60 + 30 = 810. 1360 fails on its minutes and
    // 2400 on its hours, so the largest result is 1439.
    if (static_cast<std::int32_t>(hhmm) < 0 || hhmm / 100 > 23 || hhmm % 100 >= 60)
        throw std::runtime_error("Environment timeline has an invalid time " + std::to_string(hhmm));
    return static_cast<std::uint16_t>(hhmm / 100 * 60 + hhmm % 100);
}

EnvironmentTimeline ReadEnvironmentTimeline(std::span<const std::uint8_t> bytes)
{
    // The cooked form has to be recognised first, because the V2 header check below would reject
    // it.
    if (CookedBlob::hasTag(bytes, "NENV"))
        return ReadCookedEnvironmentTimeline(bytes);
    // Six bytes is the least that holds the two header letters and the record count.
    if (bytes.size() <= 5 || bytes[0] != 'V' || bytes[1] != '2')
        throw std::runtime_error("Environment timeline lacks the V2 header");
    TimelineCursor in(bytes);
    in.skip(2);
    const std::uint32_t count = in.u32();
    // Checked before reserve, so a damaged count cannot ask for a huge allocation.
    if (count == 0 || count > kEnvironmentMaxPeriods)
        throw std::runtime_error("Environment timeline has an invalid record count " + std::to_string(count));
    EnvironmentTimeline periods;
    periods.reserve(count);
    for (std::uint32_t p = 0; p < count; ++p)
    {
        EnvironmentPeriod period;
        period.start = ParseTimelineTime(in.u32());
        period.end = ParseTimelineTime(in.u32());
        period.colourA = ReadColour(in);
        period.colourB = ReadColour(in);
        period.colourC = ReadColour(in);
        for (std::string& name : period.skyNames)
        {
            const std::uint32_t length = in.u32();
            if (length > kEnvironmentSkyNameMax)
                throw std::runtime_error("Environment timeline sky name exceeds 4096 bytes");
            name = in.text(length);
        }
        for (float& value : period.lighting)
        {
            // The four bytes are the float's bit pattern, so any value can turn up. NaN would pass
            // both range comparisons, which is why isfinite is tested as well.
            value = std::bit_cast<float>(in.u32());
            if (!std::isfinite(value) || value < 0 || value > 100)
                throw std::runtime_error("Environment timeline has an invalid lighting value");
        }
        period.selector = in.u8() != 0;
        const auto transition = static_cast<std::int32_t>(in.u32());
        if (transition < 0)
            throw std::runtime_error("Environment timeline has a negative transition");
        // Kept as a float, so large values may round. Even the largest signed value rounds only to
        // 2147483648, which still fits the unsigned cast in update.
        period.transition = static_cast<float>(transition);
        periods.push_back(std::move(period));
    }
    // Leftover bytes mean the records were not laid out as read here, so the whole timeline is
    // refused.
    if (in.left() != 0)
        throw std::runtime_error("Environment timeline has " + std::to_string(in.left()) + " trailing bytes");
    return periods;
}

std::array<float, 3> ApplyLightIntensity(const std::array<float, 3>& colour, float k)
{
    // Written as a negated comparison so that NaN also falls back to 1, which leaves the colour
    // unchanged apart from scaling to 0..1.
    if (!(k > 0.01f))
        k = 1.0f;
    std::array<float, 3> out{};
    // Works on the distance from full brightness: channel 51 is 0.2, so k = 2 gives 1 - 0.8 / 2 =
    // 0.6, while k = 0.5 gives -0.6 and is clamped to 0.
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = std::clamp(1.0f - (1.0f - colour[i] / 255.0f) / k, 0.0f, 1.0f);
    return out;
}

std::uint32_t PackRgb24(const std::array<float, 3>& colour)
{
    std::uint32_t packed = 0;
    for (const float channel : colour)
    {
        const float scaled = std::round(channel * 255.0f);
        // NaN is replaced before the clamp, since converting it to an integer is undefined. For
        // example {1, 0, 0.5} packs to 0xFF0180: the zero is raised to 1 and 127.5 rounds to 128.
        const auto value = static_cast<std::uint32_t>(std::clamp(std::isnan(scaled) ? 1.0f : scaled, 1.0f, 255.0f));
        packed = packed << 8 | value;
    }
    return packed;
}

void EnvironmentTimelineState::update(const EnvironmentTimeline& periods, std::uint32_t minute, bool selector,
                                      float step, const std::array<float, 3>& defaultColourB)
{
    // A running fade finishes before another period is looked for, so minute and selector are
    // ignored until blend_ reaches 1. A blend below 1 is only set with a nonzero transition, so
    // the division is sound. The step counts in seconds and the transition in milliseconds: 0.5
    // against 2000 adds 0.25.
    if (active_ && blend_ < 1.0f)
    {
        if (std::isfinite(step) && step > 0)
            blend_ = static_cast<float>(
                std::min(1.0, static_cast<double>(blend_) + static_cast<double>(step) * 1000.0 / transition_));
        return;
    }

    TimelineSelection found;
    if (minute <= kLastMinute)
    {
        for (std::size_t i = 0; i < periods.size(); ++i)
        {
            if (periods[i].selector == selector && WindowHolds(periods[i], minute))
            {
                // Where windows overlap, the earliest period in the list wins.
                found = {i, true};
                break;
            }
        }
    }
    // Once active, a gap between periods keeps the last look instead of falling back to the
    // defaults. Periods are compared by index alone, so one state should keep following the same
    // timeline.
    if (active_ && (!found.found || (current_.found && current_.index == found.index)))
        return;

    // These defaults are used only when the very first update finds no period. The next period
    // found then fades in from them.
    std::array<float, 3> colourA{255, 255, 255};
    std::array<float, 3> colourB = defaultColourB;
    std::array<float, 6> lighting{1, 1, 1, 1, 1, 1};
    std::uint32_t transition = 0;
    if (found.found)
    {
        const EnvironmentPeriod& period = periods[found.index];
        colourA = AsFloats(period.colourA);
        colourB = AsFloats(period.colourB);
        lighting = period.lighting;
        transition = static_cast<std::uint32_t>(period.transition);
    }
    if (active_)
    {
        // The previous fade is complete here, so the old target is exactly what is on show and the
        // new fade starts without a jump.
        colourAFrom_ = colourATo_;
        colourBFrom_ = colourBTo_;
        lightingFrom_ = lightingTo_;
        previous_ = current_;
    }
    else
    {
        colourAFrom_ = colourA;
        colourBFrom_ = colourB;
        lightingFrom_ = lighting;
        previous_ = found;
    }
    colourATo_ = colourA;
    colourBTo_ = colourB;
    lightingTo_ = lighting;
    current_ = found;
    transition_ = transition;
    // Reads active_ before it is set below: the first update shows its values at once, as does a
    // period with a zero transition.
    blend_ = active_ && transition != 0 ? 0.0f : 1.0f;
    active_ = true;
}

std::array<std::int32_t, 3> EnvironmentTimelineState::colourB() const
{
    const std::array<float, 3> shown = EnvironmentTimelineShown(colourBFrom_, colourBTo_, blend_);
    return {static_cast<std::int32_t>(std::lround(shown[0])), static_cast<std::int32_t>(std::lround(shown[1])),
            static_cast<std::int32_t>(std::lround(shown[2]))};
}

std::array<std::array<float, 3>, 2> EnvironmentTimelineState::lightColours() const
{
    // The blended colour is rounded to whole channel steps before the intensity is applied; the
    // blended lighting values are not rounded.
    std::array<float, 3> colourA = EnvironmentTimelineShown(colourAFrom_, colourATo_, blend_);
    for (float& channel : colourA)
        channel = std::round(channel);
    const std::array<float, 6> lighting = EnvironmentTimelineShown(lightingFrom_, lightingTo_, blend_);
    // Lighting values are numbered from 1: the world light takes value 4, the character light value 5.
    return {ApplyLightIntensity(colourA, lighting[3]), ApplyLightIntensity(colourA, lighting[4])};
}

} // namespace native
