/*
 * Turns a verified "SKIL" buffer into plain skill records that own their data. ReadCookedSkills
 * checks the header, then hands the player list and the NPC list in turn to ReadGroups, which
 * numbers the skills and calls ReadLevel for each level. A list that is absent or a fixed-size
 * list of the wrong length raises an error, so a caller gets complete tables or none.
 */
#include "client/data/cooked/cooked_skills.h"

#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_skills_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{
namespace
{

// Keeps the bit pattern of a signed stored number: -1 becomes 0xFFFF and 1043 stays 1043.
std::uint16_t Word(std::int16_t value)
{
    return static_cast<std::uint16_t>(value);
}

// The attr numbers do not follow the order of the record, so each pairing stands on its own and
// cannot be derived from its neighbours. A swapped pair of the same width would still compile;
// only the distinct values in the test reveal it.
SkillLevel ReadLevel(const cooked::CookedSkillLevel& level)
{
    SkillLevel record;
    record.skillId = Word(level.attr43());
    record.level = level.attr22();
    record.name = CookedBytesToString(level.text64());
    record.description = CookedBytesToString(level.text49());
    record.byte0 = level.attr60();
    record.word1 = Word(level.attr36());
    record.voiceKind = level.attr23();
    record.word4 = Word(level.attr19());
    record.buffFlag = level.attr50();
    record.word7 = Word(level.attr59());
    record.word9 = Word(level.attr61());
    record.byte11 = level.attr0();
    // The list must hold exactly six entries. The text given here names the list in the error.
    record.jobFlags = CookedFixedArray<std::uint8_t, 6>(level.jobFlags(), "skill job flags");
    record.byte18 = level.attr26();
    record.byte19 = level.attr38();
    record.byte20 = level.attr46();
    record.attackForm = level.attr14();
    record.hitType = level.attr58();
    record.effectKind = Word(level.attr10());
    record.weaponEligibility =
        CookedFixedArray<std::uint8_t, 16>(level.weaponEligibility(), "skill weapon eligibility");
    record.word41 = Word(level.attr8());
    record.word43 = Word(level.attr47());
    record.byte45 = level.attr44();
    record.word46 = Word(level.attr57());
    record.byte48 = level.attr53();
    record.byte49 = level.attr11();
    record.byte50 = level.attr1();
    record.word51 = Word(level.attr41());
    record.word53 = Word(level.attr15());
    record.byte55 = level.attr2();
    record.byte56 = level.attr40();
    record.areaKind = level.attr35();
    record.areaSpread = level.attr42();
    record.byte59 = level.attr20();
    record.word60 = Word(level.attr48());
    record.byte62 = level.attr51();
    record.byte63 = level.attr63();
    record.byte64 = level.attr6();
    record.byte65 = level.attr45();
    record.word66 = Word(level.attr28());
    // byte68 to word86 and word118 to byte133 come only from the original files.
    record.abilityTypes = CookedFixedArray<std::uint8_t, 10>(level.abilityTypes(), "skill ability types");
    record.abilityValues = CookedFixedArray<std::uint16_t, 10>(level.abilityValues(), "skill ability values");
    record.byte133 = level.attr16();
    record.word134 = Word(level.attr5());
    record.word136 = Word(level.attr55());
    return record;
}

std::vector<SkillDefinition>
ReadGroups(const flatbuffers::Vector<flatbuffers::Offset<cooked::CookedSkillGroup>>* groups)
{
    // Only an absent list is refused. A list that is present but empty gives an empty result.
    if (groups == nullptr)
    {
        RaiseCookedMissing("skill groups");
    }
    std::vector<SkillDefinition> definitions;
    definitions.reserve(groups->size());
    for (const cooked::CookedSkillGroup* group : *groups)
    {
        SkillDefinition definition;
        // Skill ids are positions, as in the original files: the lookup finds a skill by its
        // position and checks the id there, so a stored id is not used.
        definition.skillId = static_cast<std::uint16_t>(definitions.size() + 1);
        if (group->levels() == nullptr)
        {
            RaiseCookedMissing("skill levels");
        }
        // The record has a fixed number of levels, so a shorter or longer list is refused before
        // the loop indexes into it.
        if (group->levels()->size() != definition.levels.size())
        {
            RaiseCookedError("skill levels have the wrong length");
        }
        for (flatbuffers::uoffset_t i = 0; i < definition.levels.size(); ++i)
        {
            definition.levels[i] = ReadLevel(*group->levels()->Get(i));
        }
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

} // namespace

SkillTables ReadCookedSkills(std::span<const std::uint8_t> bytes)
{
    // The root points into this buffer, so the buffer must stay in scope until both lists have
    // been copied.
    const CookedBytes buffer(bytes);
    const auto* root = VerifyCookedHeader<cooked::CookedSkills>(buffer.view(), CookedFourCc("SKIL"), "NTBL");
    SkillTables tables;
    // Each call numbers its own list from 1, so a player skill and an NPC skill can share an id.
    tables.playerSkills = ReadGroups(root->playerSkills());
    tables.npcSkills = ReadGroups(root->npcSkills());
    return tables;
}

} // namespace native
