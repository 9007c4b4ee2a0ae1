#pragma once
// The small decisions of the sounds that play at a place in the world through the interface
// slot pools: the range some callers check first and the character voices (attack shouts,
// hit cries, death cries) by race and sex. The distance gain is SoundDistanceGain
// (audio_engine.h).

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

class AudioEngine;
struct DecodedSound;

// The character voice sets: slot base + CharacterVoiceOffset.
inline constexpr std::int32_t kAttackVoiceSlotBase = 41;
inline constexpr std::int32_t kDamageVoiceSlotBase = 49;
inline constexpr std::int32_t kDeathVoiceSlotBase = 57;

inline bool IsWithinSoundRange(float distance)
{
    return std::fabs(distance) <= 30.0f;
}

// Race index 0..3 give 0, 2, 6, 4, one more for a woman; no voice for the others.
inline std::optional<std::int32_t> CharacterVoiceOffset(std::uint32_t race, bool female)
{
    constexpr std::int32_t kRaceOffset[4] = {0, 2, 6, 4};
    if (race > 3)
    {
        return std::nullopt;
    }
    return kRaceOffset[race] + (female ? 1 : 0);
}

// A forced shout always; otherwise three draws in ten.
inline bool ShouldPlayAttackVoice(bool forced, std::uint32_t draw)
{
    return forced || draw % 10 < 3;
}

// A hit of kind 1 always cries out; otherwise one draw in three.
inline bool ShouldPlayDamageVoice(std::uint32_t hitKind, std::uint32_t draw)
{
    return hitKind == 1 || draw % 3 == 0;
}

// Hits below kind 2 are voiced, and kind 100 unless the flag is set.
inline bool IsVoicedHitKind(bool flag, std::uint32_t hitKind)
{
    return hitKind < 2 || (!flag && hitKind == 100);
}

// The effect damage sounds in the order of their slots 89..107. Entry 3 has no extension in
// the game's own table, and both the loading and the lookup use it as it stands.
inline constexpr std::array<std::string_view, 19> kEffectDamageSoundNames{
    "ef_dmg_earth01.wav",    "ef_dmg_confusion01.wav", "ef_dmg_boom01.wav",     "ef_dmg_water01",
    "ef_dmg_hold01.wav",     "ef_dmg_light01.wav",     "ef_dmg_transf01.wav",   "ef_dmg_wind01.wav",
    "ef_dmg_hail01.wav",     "ef_dmg_meteo01.wav",     "ef_dmg_blizzard01.wav", "ef_in_spin01.wav",
    "ef_in_atrbu01.wav",     "ch_hit_javelin001.wav",  "ch_hit_javelin002.wav", "ch_hit_javelin003.wav",
    "ch_hit_bow001.wav",     "ch_hit_bow002.wav",      "ch_hit_bow003.wav"};
inline constexpr std::int32_t kEffectCueSoundSlotOffset = 40;  // cue ids 33..48 play in 73..88
inline constexpr std::int32_t kEffectDamageSoundFirstSlot = 89; // entries 0..18 play in 89..107

// The sound of an effect: table 1 is the hit table, any other number the area table; none for
// an effect neither lists.
std::optional<std::string_view> EffectSoundName(std::int32_t table, std::int32_t effect);
// The file of an effect cue sound, cue ids 33..48; none outside.
std::optional<std::string_view> EffectCueSoundName(std::int32_t cue);
// The entry of an exact damage sound name; none for no name or no match.
std::optional<std::size_t> EffectDamageSoundIndex(std::optional<std::string_view> name);
// The interface slot an effect sound plays in: a named damage sound's, else the cue's.
std::optional<std::int32_t> EffectSoundSlot(std::int32_t cue, std::optional<std::string_view> name);

// Effect sounds that play at a place: the cue and damage sets load into their slots on the
// first sound with an engine (5 voices each, missing files leave their slot empty), and every
// sound plays at the gain of its distance to the camera, without a range limit.
class WorldEffectSounds
{
  public:
    // The client's sound cache: a sound by name, null when it is missing or unplayable.
    std::function<const DecodedSound*(const std::string&)> loadSound;

    // True when a sound started.
    bool play(AudioEngine* engine, std::int32_t cue, std::optional<std::string_view> name, float distance);
    bool registered() const { return registered_; }

  private:
    void registerSets(AudioEngine& engine);
    bool registered_ = false;
};

} // namespace native
