#pragma once
// The duel match the test realm plays out beside the character: the match area with its
// opponent, the start of the fight once the client's count-down has run, and the result; and a
// duel agreed and ended on the spot.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <vector>

namespace realm
{

// The match area (0x2503: centre x and z, opponent id).
native::WorldPacket DuelMatchArea(float x, float z, std::uint32_t opponentId);
// The fight begins (0x2504, no payload).
native::WorldPacket DuelMatchFight();
// The result (0x2505: 1 the first side won, 2 the second, 3 a draw).
native::WorldPacket DuelMatchResult(std::uint8_t result);
// A notice about a character of the match (0x2506: type, character id).
native::WorldPacket DuelMatchNotice(std::uint8_t type, std::uint32_t characterId);

// A duel agreed on the spot ("duel me" in the skill scene): the opponent (kDuelOpponentId) comes
// into view about two units away on the character's -x, -z side (0x0201), Demo Vow (skill 54, a skill bound to
// the duel, target kind 3) starts its effect on the character under kDuelVowEffectKey (0x050D)
// and the duel starts with its centre where the character stands (0x2403).
inline constexpr std::uint32_t kDuelOpponentId = 9030;
// Where the duel is held: open ground off the spawn's +x side, clear of the scene's figures
// and of everything behind them in the road camera's view (which looks along -z). The realm
// calls the character there (0x020B on its map) before agreeing the duel, so the duel's
// place and the view of it do not depend on where earlier steps (a shove cut short by slow
// frames) left the character.
inline constexpr float kDuelGroundX = 140.0f, kDuelGroundZ = 334.0f;
native::WorldPacket DuelGroundPlacement(std::uint32_t ownId, std::uint16_t map,
                                        const std::array<float, 3>& at);
inline constexpr std::uint32_t kDuelVowEffectKey = 0x00360001;
std::vector<native::WorldPacket> DuelAgreedFrames(const std::array<float, 3>& ownAt);
// Its end ("duel over"): the answer to the duel, result 0 (0x2406).
native::WorldPacket DuelOverFrame();

} // namespace realm
