/*
 * Turns effect numbers and cue ids into file names, file names into interface slots, and plays the
 * slot at the gain of its distance. EffectSoundName picks a damage sound name from one of two
 * tables; EffectSoundSlot then maps that name, or the cue id when there is no name, to a slot.
 * WorldEffectSounds fills those slots on its first play with an engine and afterwards only looks
 * them up. Loading and lookup must use the same slot arithmetic, because the slot number is the
 * only link between a name and its loaded pool.
 */
#include "client/audio/effect_sounds.h"

#include "client/audio/audio_engine.h"

#include <algorithm>
#include <utility>

namespace native
{
namespace
{

using EffectSoundRow = std::pair<std::int32_t, std::string_view>;

// Searched from the first row: the first match wins.
constexpr std::array<EffectSoundRow, 12> kEffectHitSounds{{{79, "ef_dmg_earth01.wav"},
                                                          {81, "ef_dmg_confusion01.wav"},
                                                          {93, "ef_dmg_boom01.wav"},
                                                          {96, "ef_dmg_water01"},
                                                          {108, "ef_dmg_hold01.wav"},
                                                          {109, "ef_dmg_light01.wav"},
                                                          {124, "ef_dmg_transf01.wav"},
                                                          {130, "ef_dmg_boom01.wav"},
                                                          {136, "ef_dmg_transf01.wav"},
                                                          {164, "ef_dmg_transf01.wav"},
                                                          {166, "ef_dmg_earth01.wav"},
                                                          {180, "ef_dmg_earth01.wav"}}};
// Only effect 93 stands in both tables, with the same file. Names here and in the hit table must
// match kEffectDamageSoundNames letter for letter, or EffectSoundSlot finds no slot for them.
constexpr std::array<EffectSoundRow, 15> kEffectAreaSounds{{{85, "ef_dmg_earth01.wav"},
                                                           {86, "ef_dmg_wind01.wav"},
                                                           {87, "ef_dmg_hail01.wav"},
                                                           {88, "ef_dmg_meteo01.wav"},
                                                           {89, "ef_dmg_earth01.wav"},
                                                           {90, "ef_dmg_light01.wav"},
                                                           {91, "ef_dmg_blizzard01.wav"},
                                                           {93, "ef_dmg_boom01.wav"},
                                                           {94, "ef_dmg_earth01.wav"},
                                                           {95, "ef_dmg_wind01.wav"},
                                                           {101, "ef_dmg_blizzard01.wav"},
                                                           {102, "ef_dmg_meteo01.wav"},
                                                           {183, "ef_dmg_meteo01.wav"},
                                                           {231, "ef_dmg_blizzard01.wav"},
                                                           {244, "ef_dmg_blizzard01.wav"}}};
// The position is the id: entry i is cue 33 + i and slot 73 + i, so an insertion shifts all later
// cues. Sixteen entries end at slot 88; a seventeenth would land in 89, the first damage sound's
// slot.
constexpr std::array<std::string_view, 16> kEffectCueSounds{
    "ch_maready01.wav", "ef_in_firing01.wav", "ch_maready02.wav", "ch_maattack02.wav",
    "ch_buready01.wav", "ch_buattack01.wav",  "ch_skill001.wav",  "ch_skill003.wav",
    "ch_skill004.wav",  "ch_skill005.wav",    "ch_skill008.wav",  "ch_mswim001.wav",
    "ch_mswim002.wav",  "ef_cst_crobow01.wav", "ef_dmg_heal01.wav", "ef_dmg_hit01.wav"};
constexpr std::int32_t kFirstEffectCue = 33;
constexpr std::uint32_t kEffectSoundVoices = 5;

template <std::size_t N>
std::optional<std::string_view> FindEffectSoundRow(const std::array<EffectSoundRow, N>& rows, std::int32_t effect)
{
    for (const auto& [id, name] : rows)
    {
        if (id == effect)
        {
            // The view points at a string literal, so it outlives the call.
            return name;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> EffectSoundName(std::int32_t table, std::int32_t effect)
{
    // Effect 96 has a sound only with table 1, effect 85 only with another table number.
    return table == 1 ? FindEffectSoundRow(kEffectHitSounds, effect) : FindEffectSoundRow(kEffectAreaSounds, effect);
}

std::optional<std::string_view> EffectCueSoundName(std::int32_t cue)
{
    // The check comes before the subtraction, since cue 32 would give -1 and wrap to a huge index
    // in the cast. The upper bound 33 + 16 = 49 is itself outside.
    if (cue < kFirstEffectCue || cue >= kFirstEffectCue + static_cast<std::int32_t>(kEffectCueSounds.size()))
    {
        return std::nullopt;
    }
    return kEffectCueSounds[static_cast<std::size_t>(cue - kFirstEffectCue)];
}

std::optional<std::size_t> EffectDamageSoundIndex(std::optional<std::string_view> name)
{
    if (!name)
    {
        return std::nullopt;
    }
    // Whole names are compared, so "ef_dmg_water01" is entry 3 while "ef_dmg_water01.wav" matches
    // nothing.
    const auto found = std::find(kEffectDamageSoundNames.begin(), kEffectDamageSoundNames.end(), *name);
    if (found == kEffectDamageSoundNames.end())
    {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - kEffectDamageSoundNames.begin());
}

std::optional<std::int32_t> EffectSoundSlot(std::int32_t cue, std::optional<std::string_view> name)
{
    // A given name decides alone: an unknown one yields no slot and does not fall back to the cue,
    // even a valid one.
    if (name)
    {
        const std::optional<std::size_t> entry = EffectDamageSoundIndex(name);
        if (!entry)
        {
            return std::nullopt;
        }
        // "ef_dmg_transf01.wav" is entry 6, so it plays in slot 89 + 6 = 95.
        return kEffectDamageSoundFirstSlot + static_cast<std::int32_t>(*entry);
    }
    if (!EffectCueSoundName(cue))
    {
        return std::nullopt;
    }
    return cue + kEffectCueSoundSlotOffset;
}

void WorldEffectSounds::registerSets(AudioEngine& engine)
{
    // Set before loading and whatever the outcome, so missing files are not asked for again on
    // every sound. The flag belongs to this object, not to an engine: the sets go only into the
    // engine of the first call, and loadSound must be set by then.
    registered_ = true;
    const auto load = [&](std::string_view name, std::int32_t slot)
    {
        // An unset loadSound counts as a missing file and leaves the slot empty.
        const DecodedSound* sound = loadSound ? loadSound(std::string(name)) : nullptr;
        if (sound != nullptr)
        {
            engine.loadUiSoundPool(*sound, slot, kEffectSoundVoices);
        }
    };
    for (std::size_t i = 0; i < kEffectCueSounds.size(); ++i)
    {
        // The same sum as in EffectSoundSlot: the first entry gives 33 + 0 + 40 = 73.
        load(kEffectCueSounds[i], kFirstEffectCue + static_cast<std::int32_t>(i) + kEffectCueSoundSlotOffset);
    }
    for (std::size_t i = 0; i < kEffectDamageSoundNames.size(); ++i)
    {
        load(kEffectDamageSoundNames[i], kEffectDamageSoundFirstSlot + static_cast<std::int32_t>(i));
    }
}

bool WorldEffectSounds::play(AudioEngine* engine, std::int32_t cue, std::optional<std::string_view> name,
                             float distance)
{
    if (engine == nullptr)
    {
        return false;
    }
    if (!registered_)
    {
        registerSets(*engine);
    }
    const std::optional<std::int32_t> slot = EffectSoundSlot(cue, name);
    if (!slot)
    {
        return false;
    }
    return engine->playUiSound(*slot, SoundDistanceGain(distance));
}

} // namespace native
