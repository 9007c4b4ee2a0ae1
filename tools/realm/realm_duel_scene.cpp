/*
 * Builds the frames of the duel scenes, each an opcode with a payload of little-endian fields. The
 * builders keep no state, so a frame depends on its arguments and the header's constants alone.
 * Multi-byte integers and floats go through two append helpers, so the order of the calls in a
 * builder is the wire layout. DuelAgreedFrames returns three frames in sending order: the
 * opponent, the effect, the duel's centre.
 */
#include "tools/realm/realm_duel_scene.h"

#include <cstring>

namespace realm
{
namespace
{

void DuelPutU32(std::vector<std::uint8_t>& p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void DuelPutFloat(std::vector<std::uint8_t>& p, float v)
{
    // The float's bit pattern is copied, not converted: 1.5f is 0x3FC00000 and goes out as 00 00
    // C0 3F.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    DuelPutU32(p, bits);
}

} // namespace

native::WorldPacket DuelMatchArea(float x, float z, std::uint32_t opponentId)
{
    native::WorldPacket packet{0x2503, {}};
    DuelPutFloat(packet.payload, x);
    DuelPutFloat(packet.payload, z);
    DuelPutU32(packet.payload, opponentId);
    return packet;
}

native::WorldPacket DuelMatchFight() { return {0x2504, {}}; }

native::WorldPacket DuelMatchResult(std::uint8_t result) { return {0x2505, {result}}; }

native::WorldPacket DuelMatchNotice(std::uint8_t type, std::uint32_t characterId)
{
    native::WorldPacket packet{0x2506, {type}};
    DuelPutU32(packet.payload, characterId);
    return packet;
}

native::WorldPacket DuelGroundPlacement(std::uint32_t ownId, std::uint16_t map,
                                        const std::array<float, 3>& at)
{
    native::WorldPacket packet{0x020B, {}};
    DuelPutU32(packet.payload, ownId);
    packet.payload.push_back(static_cast<std::uint8_t>(map));
    packet.payload.push_back(static_cast<std::uint8_t>(map >> 8));
    for (const float v : at)
        DuelPutFloat(packet.payload, v);
    return packet;
}

std::vector<native::WorldPacket> DuelAgreedFrames(const std::array<float, 3>& ownAt)
{
    // In view: id, then its place from byte 7 on.
    native::WorldPacket seen{0x0201, {}};
    DuelPutU32(seen.payload, kDuelOpponentId);
    // Zeroes bytes 4 to 6 after the id. The three floats then fill 7 to 18, and the later resize
    // pads the frame to 27 bytes.
    seen.payload.resize(7, 0);
    // Ahead of the character and off to its -x side, about two units away: within the player
    // menu's reach, and in full view of the road's camera behind the character.
    DuelPutFloat(seen.payload, ownAt[0] - 1.5f);
    DuelPutFloat(seen.payload, ownAt[1]);
    DuelPutFloat(seen.payload, ownAt[2] - 1.5f);
    seen.payload.resize(27, 0);
    native::WorldPacket effect{0x050D, {}};
    DuelPutU32(effect.payload, kDuelVowEffectKey);
    // The effect key's high half, 0x0036, is this same 54; change both together.
    effect.payload.insert(effect.payload.end(), {54, 0, 1});
    native::WorldPacket centre{0x2403, {}};
    DuelPutFloat(centre.payload, ownAt[0]);
    DuelPutFloat(centre.payload, ownAt[2]);
    return {seen, effect, centre};
}

native::WorldPacket DuelOverFrame()
{
    return {0x2406, {0, 0, 0, 0, 0}};
}

} // namespace realm
