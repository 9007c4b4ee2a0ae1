// Fuzz target for the own skill state: the character data's learned skills (0x0108) and quick
// slots (0x010B), the learn reply (0x0209) and the skill frames, applied in order to one state
// as the world frame applies them, with a quick-slot key after each frame.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_state.h"
#include "tools/realm/test_realm.h"

#include <cstdlib>

namespace fuzz
{
namespace
{

void FuzzSkillStatePut(Bytes& out, const native::WorldPacket& packet)
{
    out.push_back(static_cast<std::uint8_t>(packet.opcode));
    out.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    out.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
}

// Skills 1, 2 and 29 whose deciding fields come from the flag byte.
native::SkillTables FuzzSkillStateTables(std::uint8_t flags)
{
    native::SkillTables tables;
    tables.playerSkills.resize(29);
    for (std::uint16_t id = 1; id <= 29; ++id)
    {
        native::SkillDefinition& d = tables.playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < d.levels.size(); ++l)
        {
            native::SkillLevel& s = d.levels[l];
            s.skillId = id;
            s.level = static_cast<std::uint8_t>(l + 1);
            s.hitType = static_cast<std::uint8_t>((flags >> 1) & 3);
            s.buffFlag = static_cast<std::uint8_t>((flags >> 3) & 3);
            s.word46 = static_cast<std::uint16_t>(flags >> 5);
            s.byte45 = static_cast<std::uint8_t>(flags & 7);
            s.word51 = static_cast<std::uint16_t>(flags);
            s.byte130 = (flags >> 7) & 1;
            s.abilityTypes[l % 10] = (l & 1) != 0 ? 19 : 15;
            s.abilityValues[l % 10] = static_cast<std::uint16_t>(flags * 7 + l);
        }
    }
    return tables;
}

} // namespace

// Input: a flag byte (bit 0 wide values, the rest the skill records), then frames of opcode
// u16, length u16 and payload.
void FuzzSkillStateFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const std::uint8_t flags = input[0];
    const bool wide = (flags & 1) != 0;
    input = input.subspan(1);
    const native::SkillTables tables = FuzzSkillStateTables(flags);
    native::SkillState state;
    state.tables = &tables;
    native::QuickSlotTable slots;
    std::uint32_t now = 0xFFFFF000u; // across the clock's wrap
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        now += 250;
        try
        {
            if (packet.opcode == 0x0108)
                state.enterWorld(native::ReadLearnedSkills(packet));
            else if (packet.opcode == 0x010A)
            {
                const std::vector<native::LoginDebuffRecord> debuffs = native::ReadLoginDebuffs(packet);
                if (state.enterWorld({}, debuffs, now) > debuffs.size())
                    std::abort();
            }
            else if (packet.opcode == 0x010B)
            {
                slots = native::QuickSlotTable::fromEntries(native::ReadQuickSlotEntries(packet));
                // Saving and reading back keeps the table.
                const std::vector<native::QuickSlotEntry> saved = slots.toEntries();
                if (native::QuickSlotTable::fromEntries(native::ReadQuickSlotEntries(native::BuildQuickSlotSave(saved)))
                        .toEntries() != saved)
                    std::abort();
            }
            else if (packet.opcode == 0x0209)
                state.applyLearnReply(packet);
            else if (packet.opcode == 0x050F)
                (void)native::ReadSkillEffectValues(packet, wide); // a tick's reader takes any length
        }
        catch (const std::runtime_error&)
        {
            // Only a save over 127 entries refuses, and the table never makes one.
            std::abort();
        }
        state.processPackets({packet}, 7, wide, now);
        state.advanceCooldowns(static_cast<std::int64_t>(now) * 1'000'000);
        state.updateTimers(now);
        for (std::size_t cell = 0; cell < 10; ++cell)
        {
            native::SkillUseInput input;
            input.source = static_cast<std::uint8_t>((flags >> 3) & 1);
            input.targetKind = static_cast<std::uint8_t>((flags & 2) != 0 ? 1 : 2);
            input.targetId = 7000u;
            input.targetBeyondReach = (flags & 4) != 0;
            input.riding = (flags & 16) != 0;
            const native::SkillUseDecision use =
                native::DecideSkillUse(state, slots.cell(slots.barPage(0), cell).id, input, 7);
            if (use.request && use.request->payload.size() != 5 && use.request->opcode != 0x0556)
                std::abort();
        }
        for (const native::LearnedSkill& skill : state.learned)
            if (skill.slot == 255)
                std::abort();
        if (const std::optional<float> progress = state.castProgress(now); progress && (*progress < 0.0f || *progress > 1.0f))
            std::abort();
    }
}

std::vector<Bytes> SkillStateSeeds(std::string_view target)
{
    if (target != "skill_state_frames")
        return {};
    std::vector<Bytes> seeds;
    for (const bool wide : {false, true})
    {
        Bytes seed{static_cast<std::uint8_t>(wide ? 0xA5 : 0x4A)};
        for (const native::WorldPacket& packet : realm::SkillsEntryFrames())
            FuzzSkillStatePut(seed, packet);
        for (const native::WorldPacket& packet : realm::SkillUseReply(7, 0x0511, 1, 7, true, wide))
            FuzzSkillStatePut(seed, packet);
        for (const native::WorldPacket& packet : realm::SkillUseReply(7, 0x0517, 2, 7000, false, wide))
            FuzzSkillStatePut(seed, packet);
        for (const native::WorldPacket& packet : realm::SkillWorldScene(7, 7000, wide))
            FuzzSkillStatePut(seed, packet);
        FuzzSkillStatePut(seed, {0x0209, {0, 3, 2, 0, 2}});
        FuzzSkillStatePut(seed, {0x050D, {9, 0, 0, 0, 2, 0, 1}});
        FuzzSkillStatePut(seed, {0x050E, {9, 0, 0, 0}});
        // A lasting skill's tick of 40 on the own character.
        FuzzSkillStatePut(seed, {0x050F, {7, 0, 0, 0, 2, 0, 1, 40, 0, 0, 0, 0, 0}});
        seeds.push_back(seed);
    }
    return seeds;
}

} // namespace fuzz
