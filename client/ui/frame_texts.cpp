/*
 * Works out the texts, colours and fade values for the startup splash, the loading screen and the
 * target display, without drawing anything. Time and random numbers come in as arguments, so equal
 * inputs and state give equal results. State lives only in LoadingNotice, which needs reset to
 * load its lines before advance can change them, and in the LoadingTextState that the caller keeps
 * between frames. The target helpers are plain functions of their arguments.
 */
#include "client/ui/frame_texts.h"

#include "client/foundation/game_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace native
{

namespace
{

// Copies each byte to one UTF-16 unit, which is right for ASCII only; text in a game code page
// goes through GameTextToWide.
std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace

StartupSplash StartupSplashFade(bool ep64Profile, double seconds)
{
    // NaN must be stopped here: it fails every comparison below, so the splash would never report
    // that it is done.
    if (!std::isfinite(seconds) || seconds < 0.0)
        throw std::runtime_error("Invalid startup elapsed time");
    StartupSplash out;
    if (!ep64Profile)
    {
        out.phase = seconds < 3.0;
        out.done = seconds >= 3.0;
        // The smaller of the rising and falling ramps wins: 0.175 s gives 0.5, 1.5 s is clamped to
        // 1, and 2.93 s is back down to 0.2.
        out.alpha = static_cast<float>(std::clamp(std::min(seconds / 0.35, (3.0 - seconds) / 0.35), 0.0, 1.0));
        return out;
    }
    // Here the first part fades in and out over a second at each end, reaching zero at 4.001 s.
    // Alpha then climbs again from 0 to 1, and done is set as it gets to 1 at 5.001 s.
    if (seconds < 4.001)
    {
        out.phase = true;
        out.alpha = static_cast<float>(std::clamp(std::min(seconds, 4.001 - seconds), 0.0, 1.0));
        return out;
    }
    out.done = seconds >= 5.001;
    out.alpha = static_cast<float>(std::clamp(seconds - 4.001, 0.0, 1.0));
    return out;
}

float FrontEndDim(double seconds)
{
    // The dimming grows by 0.2 a second and stops at 0.8 after 4 seconds.
    return static_cast<float>(std::clamp(seconds * 0.2, 0.0, 0.8));
}

// Text ends at the first NUL. Tabs and line feeds are removed without a space in their place, so
// "a", tab, "b" becomes "ab"; other control characters stay.
std::string CleanTipLine(std::string_view bytes)
{
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        if (c != '\t' && c != '\n')
            out += c;
    return out;
}

std::vector<std::u16string> SplitNoticeLines(std::string_view text)
{
    // The notice ends at its Ctrl-Z; a CR before an LF is dropped, a lone one kept.
    if (const std::size_t end = text.find('\x1A'); end != std::string_view::npos)
        text = text.substr(0, end);
    std::string copy;
    copy.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            copy += text[i];
    std::vector<std::u16string> lines;
    const bool utf8 = GameCodePage() == 65001;
    for (std::size_t g = 0; g < copy.size();)
    {
        // A line runs to just after its LF, but the box takes at most 255 bytes of it.
        const std::size_t lf = copy.find('\n', g);
        std::size_t end = std::min({lf == std::string::npos ? copy.size() : lf + 1, g + kNoticeLineBytes, copy.size()});
        // The piece is never empty, so back() is valid. A prefix length of 0 is ignored below,
        // since it would set end to g and the loop would never advance.
        const std::string_view piece(copy.data() + g, end - g);
        // A cut inside a line must not split a UTF-8 character between two lines.
        if (utf8 && end < copy.size() && piece.back() != '\n')
            if (const std::size_t whole = GameTextPrefixLength(piece, piece.size()); whole != 0)
                end = g + whole;
        // The view is built again because end may have moved back. Cleaning drops the line feed,
        // so a blank line becomes an empty entry.
        lines.push_back(GameTextToWide(CleanTipLine(std::string_view(copy.data() + g, end - g))));
        g = end;
    }
    return lines;
}

void LoadingNotice::reset(std::uint64_t tick, std::uint32_t random)
{
    lines_ = SplitNoticeLines(DefaultLoadingNoticeText());
    // The empty check also avoids a modulo by zero.
    index_ = lines_.empty() ? 0 : random % lines_.size();
    changed_ = tick;
}

void LoadingNotice::advance(std::uint64_t tick, std::uint32_t random)
{
    // The wait must be exceeded: a line set at tick 1000 stays at 3000 and may change at 3001. The
    // new pick can be the same line again.
    if (tick - changed_ <= 2000)
        return;
    changed_ = tick;
    if (!lines_.empty())
        index_ = random % lines_.size();
}

const std::u16string& LoadingNotice::line() const
{
    static const std::u16string kNone;
    // Returns a reference, so the empty case needs a string that outlives the call. A reference
    // into lines_ does not survive the next reset.
    return index_ < lines_.size() ? lines_[index_] : kNone;
}

LoadingCaptionsView BuildLoadingStageTexts(LoadingTextState& state, std::int32_t stage, double seconds,
                                           std::uint64_t tick, std::uint32_t random)
{
    LoadingCaptionsView out;
    out.active = state.captionsOn;
    out.title = state.title;
    out.subtitle = state.subtitle;
    out.stageCaption = state.stageCaption;
    // With captions off the stage is ignored and no new tip is chosen; the last one is just passed
    // on.
    if (!out.active)
    {
        out.tip = state.tip;
        return out;
    }
    // Only the returned view is changed, so a stage outside 1 to 5 still shows the caption held in
    // the state.
    switch (stage)
    {
    case 1:
        out.stageCaption = u"World";
        break;
    case 2:
    case 3:
        out.stageCaption = u"Assets";
        break;
    case 4:
    case 5:
        out.stageCaption = u"Finalizing";
        break;
    default:
        break;
    }
    // The first tip waits for 0.6 s of loading; after that a change needs more than 6000 ticks
    // since the last try.
    if (seconds >= 0.6 && (!state.tipChosen || tick - state.tipTick > 6000))
    {
        if (const LoadingTip* tip = PickLoadingTip(state.history, LoadingTips(), state.tipCategory, random))
            state.tip = std::u16string(tip->text);
        // Set even when no tip was found: the old text stays and the next try waits the full
        // interval.
        state.tipChosen = true;
        state.tipTick = tick;
    }
    out.tip = state.tip;
    return out;
}

std::u16string TargetHpPercentText(std::uint32_t current, std::uint32_t maximum)
{
    if (maximum == 0)
        return {};
    // Anything above zero shows at least 1%, so 1 of 1000 is not shown as 0%, and 999 of 1000
    // rounds down to 99%. The product is taken in 64 bits because current * 100 can exceed 32.
    std::uint64_t percent = 100;
    if (current == 0)
        percent = 0;
    else if (current < maximum)
        percent = std::max<std::uint64_t>(std::uint64_t(current) * 100 / maximum, 1);
    return Widen(std::to_string(percent)) + u"%";
}

std::u16string RangeText(float dx, float dz, float range)
{
    char buffer[64];
    // Offsets 3 and 4 with range 10 give "5.0 / 10.0". Rounding can hide a miss: 10.04 against 10
    // reads "10.0 / 10.0", yet IsWithinRange says no.
    std::snprintf(buffer, sizeof buffer, "%.1f / %.1f", std::sqrt(dx * dx + dz * dz), range);
    return Widen(buffer);
}

bool IsWithinRange(float dx, float dz, float range)
{
    return range >= std::sqrt(dx * dx + dz * dz);
}

std::uint32_t MonsterLevelColour(std::uint32_t monsterLevel, std::int32_t playerLevel)
{
    if (playerLevel < 0)
        throw std::runtime_error("Monster level colour player level is outside its signed comparison range");
    // Only the low 16 bits of the monster's level count. The tests run from the highest difference
    // down, so the first match decides: level 25 against 20 gives 5, which falls to the >= 4
    // colour.
    const std::int64_t d = std::int64_t(monsterLevel & 0xFFFF) - playerLevel;
    if (d >= 10)
        return 0xFF808080;
    if (d >= 8)
        return 0xFFFF00FF;
    if (d >= 6)
        return 0xFFFF0000;
    if (d >= 4)
        return 0xFFFF8000;
    if (d >= 2)
        return 0xFFFFFF00;
    if (d >= -1)
        return 0xFF00FF00;
    if (d >= -3)
        return 0xFF0000FF;
    if (d >= -5)
        return 0xFF00FFFF;
    return 0xFFFFFFFF;
}

std::u16string_view SkillRefusalText(std::uint32_t code)
{
    switch (code)
    {
    case 5:
        return u"Out of range";
    case 6:
        return u"Not enough MP or SP";
    case 7:
        return u"Wrong weapon";
    case 8:
        return u"Needs its prior skill";
    case 9:
        return u"On cooldown";
    case 10:
        return u"Blocked by an effect";
    default:
        return {};
    }
}

std::vector<TargetEffectIcon> BuildTargetEffectIcons(std::span<const SourceEffectEntry> effects,
                                                     std::uint64_t key, std::uint32_t nowMs)
{
    struct Live
    {
        std::int64_t remaining;
        TargetEffectIcon icon;
    };
    std::vector<Live> live;
    // Signed 64-bit time lets the sums below pass 32 bits and the differences go negative.
    const std::int64_t now = nowMs;
    for (const SourceEffectEntry& e : effects)
    {
        if (e.key != key)
            continue;
        const std::int64_t start = e.start, duration = e.duration;
        const std::int64_t half = e.burstLength / 2;
        // A burst start of 1000 and length of 400 give a base of 1000 + 400 + 200 = 1600 and a
        // burst shown from 2100 until 2700. It applies only if 2100 comes before the effect's
        // normal end; otherwise the effect just runs out.
        const std::int64_t burstBase = std::int64_t(e.burstStart) + e.burstLength + half;
        const std::int64_t burstEnd = burstBase + 500;
        const bool bursting = e.burstLength != 0 && now >= burstEnd && burstEnd < start + duration;
        if (bursting ? now >= burstBase + 1100 : now >= start + duration)
            continue;
        TargetEffectIcon icon;
        icon.skillId = e.skillId;
        icon.level = e.level;
        icon.icon = e.icon;
        icon.harmful = e.harmful;
        if (bursting)
        {
            // u runs from 0 to just under 1 over the 600 ms; halfway, the icon has fade 0.5 and
            // scale 1.3.
            const float u = static_cast<float>(now - burstEnd) / 600.0f;
            icon.fade = 1.0f - u;
            icon.scale = 1.0f + 0.6f * u;
            icon.burst = true;
        }
        else
        {
            const std::int64_t remaining = std::max<std::int64_t>(0, start + duration - now);
            // Fading covers the last 30% of the duration, at most 5000 ms: 3000 for a 10000 ms
            // effect. For durations under 10 the window is 0, and the comparison then fails, which
            // avoids dividing by zero.
            const std::int64_t window = std::min<std::int64_t>(duration / 10 * 3, 5000);
            icon.fade = remaining < window ? static_cast<float>(remaining) / static_cast<float>(window) : 1.0f;
        }
        // The sort key is not clamped, so a burst that outlasts its effect has a negative value
        // and sorts to the front.
        live.push_back({start + duration - now, icon});
    }
    std::stable_sort(live.begin(), live.end(),
                     [](const Live& a, const Live& b)
                     {
                         if (a.remaining != b.remaining)
                             return a.remaining < b.remaining;
                         return a.icon.skillId < b.icon.skillId;
                     });
    std::vector<TargetEffectIcon> out;
    // The cut to eight comes after the sort, so the effects that end soonest are the ones kept.
    for (std::size_t i = 0; i < live.size() && i < 8; ++i)
        out.push_back(live[i].icon);
    return out;
}

} // namespace native
