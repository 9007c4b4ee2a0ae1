/*
 * Turns reported hits into short-lived floating texts and those texts into draw items.
 * MakeCombatTextEvent classifies a hit, the caller adds target and position, and AddCombatText
 * filters it, then merges it into a recent text or gives it a lane and a slot. AgeCombatTexts
 * expires and repacks entries, FollowCombatTextTargets refreshes positions, and
 * BuildCombatTextDrawList derives the look from age without changing the store. They all rely on
 * the entries below used being the live ones, and none takes a lock, so callers must serialise
 * access to a store.
 */
#include "client/world/combat_text.h"

#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native
{

namespace
{

constexpr std::array<std::int32_t, 6> kCombatTextScales = {80, 90, 100, 110, 125, 150};
// Sideways shift and upward raise of each lane. The order matters, because ChooseCombatTextLane
// prefers the lowest index among equals, so a lone text stays centred.
constexpr std::array<std::array<float, 2>, 4> kCombatTextLanes = {{{0.0f, 0.0f}, {-1.6f, 0.35f}, {1.6f, 0.35f}, {0.0f, 0.8f}}};
// Seconds since the last merge, not since the text appeared, so a steady series of hits can keep
// one text growing.
constexpr float kCombatTextMergeWindow = 0.35f;

float CombatTextLifetime(const CombatTextEvent& e)
{
    // Tested first, so a periodic critical hit also lives 0.9 s, not 1.3 s.
    if (e.periodic != 0)
        return 0.9f;
    return e.critical != 0 || e.highlighted != 0 ? 1.3f : 1.0f;
}

bool SameCombatTarget(const CombatTextEvent& a, const CombatTextEvent& b)
{
    return a.targetId == b.targetId && a.targetKind == b.targetKind;
}

bool CombatTextMergesWith(const CombatTextEvent& a, const CombatTextEvent& b)
{
    // Highlighted may differ between the two, since the merge carries it over into the entry.
    return SameCombatTarget(a, b) && a.sourceId == b.sourceId && a.sourceKind == b.sourceKind &&
           a.skillId == b.skillId && a.category == b.category && a.variant == b.variant &&
           a.critical == b.critical && a.periodic == b.periodic;
}

// Each switch can only veto. Damage the player does to himself is both incoming and dealt, so it
// needs damageTaken and damageDealt together.
bool CombatTextPasses(const CombatTextEvent& e, const CombatTextSettings& s)
{
    if (e.category == 0 && e.incoming != 0 && !s.damageTaken)
        return false;
    if (e.category == 0 && e.sourceKind == 1 && !s.damageDealt)
        return false;
    // Hits neither by nor on the player. With others at 1 only critical or periodic ones pass
    // here, and the periodic ones still have to pass the last test.
    if (e.incoming == 0 && e.sourceKind != 1)
    {
        const bool shown = s.others == 2 || (s.others == 1 && (e.critical != 0 || e.periodic != 0));
        if (!shown)
            return false;
    }
    if (e.category == 1 && !s.healing)
        return false;
    if (e.category == 2 && !s.misses)
        return false;
    return e.periodic == 0 || s.periodic;
}

// The weaker of two entries: lower priority, or the older on equal priority.
bool CombatTextWeaker(const CombatTextEntry& a, const CombatTextEntry& b)
{
    const std::int32_t pa = CombatTextPriority(a.event), pb = CombatTextPriority(b.event);
    // Equal priority and equal age give false, so a scan from the front keeps the entry with the
    // lowest index.
    return pa != pb ? pa < pb : a.age > b.age;
}

// The order of the tests decides: a miss ignores its variant, and healing of variant 1 or 2 takes
// the variant's colour rather than the healing one. Critical changes the colour only for damage of
// variant 0.
std::uint32_t CombatTextColourRgb(const CombatTextEvent& e)
{
    if (e.category == 2)
        return 0xB8BEC8;
    if (e.variant == 1)
        return 0xFFD92E;
    if (e.variant == 2)
        return 0x4DA6FF;
    if (e.category == 1)
        return 0x5FE3A1;
    return e.critical != 0 ? 0xFF1818 : 0xFF4038;
}

} // namespace

CombatTextSettings SanitizeCombatTextSettings(const CombatTextSettings& settings)
{
    return NormalizeCombatTextSettings(settings);
}

std::int32_t CombatTextScaleIndex(std::int32_t scale)
{
    const auto it = std::find(kCombatTextScales.begin(), kCombatTextScales.end(), scale);
    // An unlisted scale such as 95 gives 2, the index of 100.
    return it == kCombatTextScales.end() ? 2 : static_cast<std::int32_t>(it - kCombatTextScales.begin());
}

std::optional<CombatTextEvent> MakeCombatTextEvent(std::uint32_t amount, std::uint8_t kind, std::uint8_t subKind,
                                                   const CombatTextContext& context)
{
    if (subKind >= 6 || kind > 3)
        return std::nullopt;
    std::uint8_t variant = context.variant;
    // A variant above 2 asks for derivation from the sub kind: 0 to 2 are damage and 3 to 5
    // healing, each in variant order, so 5 becomes 5 mod 3 = 2. The strict flag refuses this for
    // damage sub kinds 1 and 2.
    if (variant > 2)
    {
        if (context.strictVariant != 0 && (subKind == 1 || subKind == 2))
            return std::nullopt;
        variant = static_cast<std::uint8_t>(subKind % 3);
    }
    CombatTextEvent e;
    e.variant = variant;
    e.amount = amount;
    // A miss wins over healing: kind 3 with sub kind 4 gives category 2.
    e.category = kind == 2 || kind == 3 ? 2 : (subKind > 2 ? 1 : 0);
    e.critical = kind == 1 ? 1 : 0;
    e.periodic = context.periodic != 0 ? 1 : 0;
    e.highlighted = e.category == 0 && variant == 0 && context.highlighted != 0 ? 1 : 0;
    e.sourceKind = context.sourceKind;
    e.sourceId = context.sourceId;
    e.skillId = context.skillId;
    // Target, incoming flag and position still have their defaults; the caller fills them in
    // before adding the event.
    return e;
}

// Ranks run from 1 to 9 and decide who loses a slot. Incoming is tested first, so a hit of the
// player on himself ranks as incoming: critical 9, against 8 for a critical hit on someone else.
// Incoming healing is 5 even when critical.
std::int32_t CombatTextPriority(const CombatTextEvent& e)
{
    if (e.incoming != 0)
    {
        if (e.category == 1)
            return 5;
        return e.critical != 0 ? 9 : (e.periodic != 0 ? 4 : 7);
    }
    if (e.sourceKind == 1)
    {
        if (e.highlighted != 0 || e.critical != 0)
            return 8;
        return e.periodic != 0 ? 4 : (e.category == 1 ? 5 : 6);
    }
    return e.critical != 0 ? 2 : 1;
}

void AddCombatText(CombatTextStore& store, const CombatTextEvent& event, const CombatTextSettings& settings)
{
    if (!settings.enabled || !CombatTextPasses(event, settings))
        return;
    // A source or skill id of 0 would make unrelated hits look alike, so such hits never merge.
    if (settings.grouping && event.sourceId != 0 && event.skillId != 0 && event.category != 2)
    {
        for (std::size_t i = 0; i < store.used; ++i)
        {
            CombatTextEntry& entry = store.entries[i];
            if (entry.sinceMerge > kCombatTextMergeWindow || !CombatTextMergesWith(entry.event, event))
                continue;
            // Summed in 64 bits so that the total stops at the 32-bit maximum instead of wrapping
            // round.
            const std::uint64_t sum = std::uint64_t{entry.event.amount} + event.amount;
            entry.event.amount = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
            entry.event.highlighted = entry.event.highlighted != 0 || event.highlighted != 0 ? 1 : 0;
            if (entry.count < std::numeric_limits<std::uint32_t>::max())
                ++entry.count;
            entry.sinceMerge = 0.0f;
            // Sets a fading text back to a quarter of its life, so it is opaque again: with a
            // lifetime of 1.0 s, age 0.6 becomes 0.25, while age 0.1 stays. A quarter is past the
            // 0.14 s pop, so an old text does not pop again.
            entry.age = std::min(0.25f * entry.lifetime, entry.age);
            return;
        }
    }
    // The lane must be chosen before the slot: allocation may raise used over a slot that still
    // holds an expired text, which would then count as occupying a lane.
    const std::uint8_t lane = ChooseCombatTextLane(store, event);
    const std::optional<std::size_t> slot = AllocateCombatTextSlot(store, event);
    if (!slot)
    {
        ++store.dropped;
        return;
    }
    CombatTextEntry& entry = store.entries[*slot];
    entry.event = event;
    entry.count = 1;
    entry.age = 0.0f;
    entry.sinceMerge = 0.0f;
    entry.lifetime = CombatTextLifetime(event);
    entry.lane = lane;
}

std::uint8_t ChooseCombatTextLane(const CombatTextStore& store, const CombatTextEvent& event)
{
    std::array<float, 4> freshest;
    // Holds the age of the youngest text in each lane, with the maximum for an empty one. The
    // largest value wins: ages 0.3, 0.1, 0.2 and an empty lane give lane 3.
    freshest.fill(std::numeric_limits<float>::max());
    for (std::size_t i = 0; i < store.used; ++i)
    {
        const CombatTextEntry& entry = store.entries[i];
        if (SameCombatTarget(entry.event, event) && entry.lane < freshest.size())
            freshest[entry.lane] = std::min(freshest[entry.lane], entry.age);
    }
    std::uint8_t best = 0;
    for (std::uint8_t lane = 1; lane < freshest.size(); ++lane)
        if (freshest[lane] > freshest[best])
            best = lane;
    return best;
}

// May already count the returned slot in used, so the caller must fill it. A target with six texts
// competes only with its own, even while the store has room.
std::optional<std::size_t> AllocateCombatTextSlot(CombatTextStore& store, const CombatTextEvent& event)
{
    std::optional<std::size_t> weakest, weakestOfTarget;
    std::size_t ofTarget = 0;
    for (std::size_t i = 0; i < store.used; ++i)
    {
        const CombatTextEntry& entry = store.entries[i];
        if (!weakest || CombatTextWeaker(entry, store.entries[*weakest]))
            weakest = i;
        if (SameCombatTarget(entry.event, event))
        {
            ++ofTarget;
            if (!weakestOfTarget || CombatTextWeaker(entry, store.entries[*weakestOfTarget]))
                weakestOfTarget = i;
        }
    }
    std::optional<std::size_t> candidate;
    if (ofTarget < kCombatTextPerTarget)
    {
        if (store.used < kCombatTextCapacity)
            return store.used++;
        candidate = weakest;
    }
    else
        candidate = weakestOfTarget;
    // Equal priority is enough to replace, so among equals the newest text pushes out the oldest.
    if (candidate && CombatTextPriority(store.entries[*candidate].event) <= CombatTextPriority(event))
        return candidate;
    return std::nullopt;
}

void AgeCombatTexts(CombatTextStore& store, float seconds)
{
    // NaN or infinity would fail the comparison below and expire every text at once; a negative
    // time would make texts younger.
    if (!std::isfinite(seconds) || seconds < 0.0f)
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < store.used; ++i)
    {
        CombatTextEntry entry = store.entries[i];
        if (!(entry.lifetime > entry.age + seconds))
            continue;
        entry.age += seconds;
        entry.sinceMerge += seconds;
        // kept never exceeds i, so packing in place overwrites no unread entry and keeps the
        // order.
        store.entries[kept++] = entry;
    }
    store.used = kept;
}

void FollowCombatTextTargets(CombatTextStore& store, const CombatTextLocator& locate)
{
    if (!locate)
        return;
    for (std::size_t i = 0; i < store.used; ++i)
    {
        CombatTextEvent& e = store.entries[i].event;
        // When the target is gone, the text keeps its last position and finishes there.
        if (const std::optional<std::array<float, 3>> at = locate(e.targetId, e.targetKind))
        {
            e.x = (*at)[0];
            e.y = (*at)[1];
            e.z = (*at)[2];
        }
    }
}

void BuildCombatTextDrawList(const CombatTextStore& store, std::vector<CombatTextDrawItem>& out,
                             const CombatTextSettings& settings)
{
    out.clear();
    const std::int32_t emphasis = settings.emphasis;
    const float base = static_cast<float>(settings.scale) / 100.0f;
    for (std::size_t i = 0; i < store.used; ++i)
    {
        const CombatTextEntry& entry = store.entries[i];
        const CombatTextEvent& e = entry.event;
        const float t = entry.lifetime > 0.0f ? std::clamp(entry.age / entry.lifetime, 0.0f, 1.0f) : 1.0f;
        // Fast at first, then slowing: at t = 0.5 the rise is 0.75 * 1.9 = 1.425.
        float rise = (1.0f - (1.0f - t) * (1.0f - t)) * 1.9f;
        if (emphasis == 2)
            rise *= 1.15f;
        // Opaque up to t = 0.62, then a linear fade; t = 0.81 gives 0.5, which rounds to alpha
        // byte 128.
        const float alpha = t < 0.62f ? 1.0f : 1.0f - (t - 0.62f) / 0.38f;
        const auto alphaByte = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
        float pop = 1.0f;
        if ((e.critical != 0 || e.highlighted != 0) && e.periodic == 0 && emphasis > 0)
            pop = (1.0f - std::clamp(entry.age / 0.14f, 0.0f, 1.0f)) * (emphasis == 2 ? 0.65f : 0.4f) + 1.25f;
        float scale = base * pop;
        if (e.periodic != 0)
            scale *= 0.8f;

        CombatTextDrawItem item;
        const auto& lane = kCombatTextLanes[entry.lane < kCombatTextLanes.size() ? entry.lane : 0];
        item.x = e.x;
        item.y = e.y + e.height;
        item.z = e.z;
        item.offsetX = lane[0];
        // Negative because offsets count downward, so lane raise and rise both move the text up.
        item.offsetY = -(lane[1] + rise);
        item.scale = scale;
        item.colour = (alphaByte << 24) | CombatTextColourRgb(e);
        item.isMiss = e.category == 2 ? 1 : 0;
        item.emphasised = e.category == 0 && e.variant == 0 && e.critical != 0 && e.periodic == 0 &&
                                  e.highlighted == 0 && (e.incoming != 0 || e.sourceKind == 1)
                              ? 1
                              : 0;
        if (item.isMiss == 0)
        {
            const std::string text =
                FormatCombatNumber(e.amount, e.category == 1, std::min<std::uint32_t>(entry.count, 999), e.highlighted != 0);
            // The longest text, such as +4,294,967,295 x999!, has 20 characters and fits the 24;
            // the limit protects the array if the format grows.
            item.textLength = static_cast<std::uint8_t>(std::min(text.size(), kCombatTextMaxTextLength));
            std::copy_n(text.begin(), item.textLength, item.text.begin());
        }
        out.push_back(item);
    }
}

std::string FormatCombatNumber(std::uint32_t amount, bool plus, std::uint32_t count, bool exclamation)
{
    const std::string digits = std::to_string(amount);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3 + 8);
    if (plus)
        text.push_back('+');
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes where the digits left are a multiple of three: 12345 gets one at index 2.
        // The test for index 0 keeps 999 from starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    if (count > 1)
    {
        text += " x";
        text += std::to_string(count);
    }
    if (exclamation)
        text.push_back('!');
    return text;
}

void ClearCombatTextStore(CombatTextStore& store)
{
    // Only the count is reset; old entries stay in the array until overwritten, and dropped keeps
    // its total.
    store.used = 0;
}

} // namespace native
