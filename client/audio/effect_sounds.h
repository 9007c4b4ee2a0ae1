#pragma once
// The small decisions of the sounds that play at a place in the world through the interface
// slot pools: the range some callers check first and the character voices (attack shouts,
// hit cries, death cries) by race and sex. The distance gain is SoundDistanceGain
// (audio_engine.h).

#include <cmath>
#include <cstdint>
#include <optional>

namespace native
{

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

} // namespace native
