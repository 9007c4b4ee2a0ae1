/*
 * Applies incoming guild packets to a client-side guild model and builds the guild requests that
 * go out. ApplyGuildPacket walks the payload with one cursor in wire order, changes the model, and
 * returns chat lines, prompts, sounds and money in a GuildUpdateResult for the caller to act on.
 * What it needs to know about nearby characters and open prompts comes in through
 * GuildUpdateContext. Item moves between the inventory and guild storage take a separate path,
 * where IsGuildStorageMove picks out the packet and ApplyGuildStorageMove changes both sides.
 * Sorted lists keep their order by placing a new record before the first one it should precede.
 */
#include "client/world/guild_model.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <cstring>

namespace native
{
namespace
{

constexpr std::uint8_t kGuildNoticeChannel = 22;
constexpr std::uint8_t kGuildHouseChannel = 25;
constexpr std::uint8_t kStorageChannel = 18;
// Marks a move record's group as guild storage. It is not an index into inventory.groups, so it
// must be tested before the group is used to index that array.
constexpr std::uint8_t kStorageGroup = 255;

// Names compare by their first byte taken as signed; an empty name counts as 0.
int GuildFirstNameByte(const std::string& name)
{
    // Byte 0xC0 becomes -64, so a name starting with a non-ASCII byte sorts below both ASCII
    // letters and an empty name.
    return name.empty() ? 0 : static_cast<int>(static_cast<signed char>(name[0]));
}

GuildChatMessage GuildLine(std::uint32_t id, std::optional<std::string> b = std::nullopt,
                           std::uint8_t channel = kGuildNoticeChannel)
{
    GuildChatMessage line;
    line.id = id;
    line.b = std::move(b);
    line.channel = channel;
    return line;
}

GuildListing ReadGuildListing(PayloadCursor& c)
{
    GuildListing listing;
    // The reads follow the field order on the wire; swapping two of them would shift what the
    // later ones receive.
    listing.number = c.readU32();
    listing.guildName = c.readText(25);
    listing.masterName = c.readText(21);
    return listing;
}

GuildMember ReadGuildMember(PayloadCursor& c)
{
    // The record carries no status. The caller sets it from the opcode or from a separate byte
    // before inserting the member.
    GuildMember member;
    member.id = c.readU32();
    member.rank = c.readU8();
    member.level = c.readU16();
    member.characterClass = c.readU8();
    member.name = c.readText(21);
    return member;
}

GuildApplicant ReadGuildApplicant(PayloadCursor& c)
{
    GuildApplicant applicant;
    applicant.id = c.readU32();
    applicant.level = c.readU16();
    applicant.characterClass = c.readU8();
    applicant.name = c.readText(21);
    return applicant;
}

GuildProfile ReadGuildProfile(PayloadCursor& c)
{
    GuildProfile profile;
    profile.number = c.readU32();
    profile.guildName = c.readText(25);
    profile.masterName = c.readText(21);
    profile.notice = c.readText(65);
    profile.ranking = c.readU8();
    profile.points = c.readU32();
    return profile;
}

// A storage record: its cell and the item fields it puts there (the occupied flag is not one
// of them).
struct GuildStorageRecord
{
    // Comes straight from the packet as a byte, so it must be checked against kGuildStorageCells
    // before it indexes the storage.
    std::uint8_t cell = 0;
    InventoryItem item;
};

void PutItemFields(InventoryItem& out, std::uint8_t type, std::uint8_t index, std::uint8_t count, std::uint16_t value,
                   const std::array<std::uint8_t, 6>& options, const std::string& text)
{
    // Starts from a default item, so nothing of the previous one survives in fields that are not
    // set here. That includes the occupied flag, which callers restore or set themselves.
    out = InventoryItem{};
    out.type = type;
    out.typeId = index;
    out.count = count;
    out.durability = value;
    out.gems = options;
    // Copies at most size - 1 bytes, so the last byte of craftCode keeps its default value however
    // long the text is.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), out.craftCode.size() - 1), out.craftCode.begin());
}

GuildStorageRecord ReadGuildStorageRecord(PayloadCursor& c)
{
    GuildStorageRecord record;
    record.cell = c.readU8();
    const std::uint8_t type = c.readU8();
    const std::uint8_t index = c.readU8();
    const std::uint16_t value = c.readU16();
    std::array<std::uint8_t, 6> options{};
    for (std::uint8_t& o : options)
        o = c.readU8();
    // The count follows the options here, while ReadItemMoveRecord reads it before the value, so
    // the two layouts need separate readers.
    const std::uint8_t count = c.readU8();
    // C++ does not fix the order in which arguments are evaluated. The other fields are already in
    // locals, which leaves a single cursor read inside this call.
    PutItemFields(record.item, type, index, count, value, options, c.readText(21));
    return record;
}

// Every field of the item but the occupied flag, which the cell keeps.
void WriteFirst48(InventoryItem& cell, const InventoryItem& item)
{
    // The whole-item assignment below overwrites the flag too, so it is saved first and put back
    // afterwards.
    const bool occupied = cell.occupied;
    cell = item;
    cell.occupied = occupied;
}

void WriteBytesLE(std::vector<std::uint8_t>& out, std::uint32_t value, int width)
{
    // The lowest byte goes first: 0x1234 with width 4 gives 34 12 00 00. Width must not exceed 4,
    // because shifting a 32-bit value by 32 or more is undefined.
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A fixed text field: at most size - 1 bytes of the text, zero-padded.
void WriteGuildTextField(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size)
{
    // Size must be at least 1, since size - 1 would wrap at 0. With size 25, a 30-byte text gives
    // 24 bytes and one zero, and a 3-byte text gives 3 bytes and 22 zeros.
    const std::size_t used = std::min(text.size(), size - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    out.insert(out.end(), size - used, 0);
}

// The predicate answers whether the new record belongs in front of an existing one. When it is
// false throughout, or the list is empty, the record is appended. The list stays sorted only if it
// was already in the order the predicate assumes.
template <typename Record, typename Goes>
void InsertBeforeFirst(std::vector<Record>& list, const Record& record, Goes goesBefore)
{
    auto at = std::find_if(list.begin(), list.end(), [&](const Record& old) { return goesBefore(old); });
    list.insert(at, record);
}

void ApplyGuildProposal(const GuildModel&, PayloadCursor& c, const GuildUpdateContext& context,
                        GuildUpdateResult& result)
{
    const std::uint32_t first = c.readU32();
    const std::uint32_t second = c.readU32();
    // An open prompt of either sort drops the proposal entirely, with no names and no sound.
    if (context.activePromptSubKind != 0 || context.otherPromptOpen != 0)
        return;
    if (first == context.ownId)
    {
        // A marked own character also ends the handling here, before names or sound are set.
        if (context.isMarked(context.ownId))
            return;
        // The first character gets prompt 9 and the second gets prompt 8, the one
        // BuildGuildPromptAnswer answers with 0x2502. A character who is neither gets no prompt
        // but can still receive the names and the sound.
        result.promptSubKind = 9;
    }
    else if (second == context.ownId)
    {
        if (context.isMarked(context.ownId))
            return;
        result.promptSubKind = 8;
    }
    if (context.isVisible(first) && context.isVisible(second))
    {
        // Being visible does not guarantee a known name, so the pair is set only when both lookups
        // succeed.
        std::optional<std::string> a = context.nameOf(first), b = context.nameOf(second);
        if (a && b)
            result.proposalNames = std::make_pair(*a, *b);
    }
    result.playSound11 = true;
}

void ApplyGuildProposalAnswer(PayloadCursor& c, const GuildUpdateContext& context, GuildUpdateResult& result)
{
    const std::uint8_t answer = c.readU8();
    const std::uint32_t character = c.readU32();
    if (context.otherPromptOpen != 0)
        return;
    // Goes on when no prompt is open or when the open one is a proposal prompt (8 or 9); another
    // kind of prompt must not be closed by this answer.
    const std::uint8_t active = context.activePromptSubKind;
    if (active != 0 && active != 8 && active != 9)
        return;
    // Set for any answer value, including those that produce no chat line below.
    result.closeProposalPrompt = true;
    std::optional<std::string> name = context.isVisible(character) ? context.nameOf(character) : std::nullopt;
    if (answer == 0 || answer == 2)
    {
        GuildChatMessage line;
        if (name)
        {
            // The id depends on both the answer and whether a name is known: answer 0 gives 5341
            // with a name and 5342 without, answer 2 gives 5343 and 5344. The name travels in p,
            // not in b as GuildLine would put it.
            line.id = answer == 0 ? 5341 : 5343;
            line.p = *name;
        }
        else
        {
            line.id = answer == 0 ? 5342 : 5344;
        }
        result.messages.push_back(line);
        result.playSound6 = true;
    }
    else if (answer == 3 && character != context.ownId)
    {
        result.messages.push_back(GuildLine(5345));
        result.playSound6 = true;
    }
}

// One code byte selects the change: up to 99 is a new level, 101 clears the whole guild, 102 and
// 103 remove a member, 104 to 106 set a status, and 201 upwards set a rank. Codes 100 and 107 to
// 200 change nothing here.
void ApplyGuildMemberCode(GuildModel& model, PayloadCursor& c, const GuildUpdateContext& context,
                          GuildUpdateResult& result)
{
    const std::uint8_t code = c.readU8();
    const std::uint32_t id = c.readU32();
    if (code == 101)
    {
        // Must run before leaveGuild, which resets ownGuildName; afterwards there would be no name
        // left to match the entries against.
        if (model.ownGuildName)
            std::erase_if(model.guildNames, [&](const auto& entry) { return entry.second == *model.ownGuildName; });
        model.leaveGuild();
        result.messages.push_back(GuildLine(395));
        return;
    }
    // Points into the members vector, so it is valid only until that vector changes.
    GuildMember* member = FindRecordByKey(model.members, id);
    if (member == nullptr)
        return;
    if (code <= 99)
    {
        member->level = code;
    }
    else if (code == 102 || code == 103)
    {
        // The line copies the name first, because removeMember below invalidates the member
        // pointer.
        result.messages.push_back(GuildLine(code == 102 ? 397 : 398, member->name));
        model.removeMember(id);
        model.forgetGuildName(context, id);
    }
    else if (code >= 104 && code <= 106)
    {
        // Codes 104, 105 and 106 become status 1, 2 and 3, the same values the member lists
        // 0x0D12, 0x0D13 and 0x0D19 assign.
        member->status = static_cast<std::uint8_t>(code - 103);
    }
    else if (code >= 201)
    {
        // Code 201 becomes rank 1, and the highest byte, 255, becomes rank 55.
        member->rank = static_cast<std::uint8_t>(code - 200);
        result.messages.push_back(GuildLine(396, member->name));
        // ownRank is a separate copy that ApplyGuildStorageMove checks, so it has to follow the
        // member record.
        if (id == context.ownId)
            model.ownRank = member->rank;
    }
}

void ApplyGuildFounding(GuildModel& model, PayloadCursor& c, const GuildUpdateContext& context,
                        GuildUpdateResult& result, bool withIntroduction)
{
    const std::uint8_t code = c.readU8();
    const std::uint32_t number = c.readU32();
    c.skip(1);
    const std::string name = c.readText(25);
    if (withIntroduction)
        c.readText(65);
    // Code 9 has its own message in the form with an introduction; in the other form it produces
    // nothing.
    if (withIntroduction && code == 9)
    {
        result.messages.push_back(GuildLine(8007, name));
        return;
    }
    // Codes 0 to 8 map to messages 371 to 379, so code 1, the one that goes on to change the
    // model, shows 372.
    if (code <= 8)
        result.messages.push_back(GuildLine(371u + code, name));
    if (code != 1)
        return;
    model.ownGuildName = name;
    for (std::uint32_t id : context.partyIds)
    {
        // The name is stored for party members who are visible. The own character passes this test
        // but must also be listed in partyIds to be reached.
        if (!context.isVisible(id))
            continue;
        model.guildNames[id] = name;
        if (withIntroduction)
        {
            // The guild number is recorded just for the form with an introduction, and the same
            // pairs are handed to the caller.
            model.guildIds[id] = number;
            result.visibleGuildIds.emplace_back(id, number);
        }
    }
}

} // namespace

bool GuildUpdateContext::isVisible(std::uint32_t id) const
{
    // The own character counts as visible without being listed in visibleIds.
    return id == ownId || std::find(visibleIds.begin(), visibleIds.end(), id) != visibleIds.end();
}

bool GuildUpdateContext::isMarked(std::uint32_t id) const
{
    return std::find(markedIds.begin(), markedIds.end(), id) != markedIds.end();
}

std::optional<std::string> GuildUpdateContext::nameOf(std::uint32_t id) const
{
    auto found = names.find(id);
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

void GuildModel::setOwnGuildName(const std::string& name, std::uint32_t ownId)
{
    // An empty name is ignored rather than treated as leaving; leaveGuild is what clears the name.
    if (name.empty())
        return;
    ownGuildName = name;
    guildNames[ownId] = name;
    noteChange();
}

// Clears the own rank, both people lists and the own guild name, but leaves guildNames and
// guildIds alone. Callers remove the overhead entries themselves, and must use ownGuildName before
// calling if they need it.
void GuildModel::leaveGuild()
{
    ownRank = kNoGuildRank;
    members.clear();
    applicants.clear();
    ownGuildName.reset();
    noteChange();
}

void GuildModel::forgetGuildName(const GuildUpdateContext& context, std::uint32_t id)
{
    // An entry for a character out of sight stays in guildNames, though the change is still noted.
    if (context.isVisible(id))
        guildNames.erase(id);
    noteChange();
}

// The pointer goes into the applicants vector and is invalid once an applicant is inserted or
// removed.
GuildApplicant* GuildModel::findApplicant(std::uint32_t id)
{
    auto found = std::find_if(applicants.begin(), applicants.end(), [&](const GuildApplicant& a) { return a.id == id; });
    return found == applicants.end() ? nullptr : &*found;
}

InventoryItem* GuildModel::storageCell(std::uint32_t cell)
{
    // The index is cut to its low byte before the range check, so 300 is taken as 44.
    const std::uint8_t asByte = static_cast<std::uint8_t>(cell);
    return asByte < kGuildStorageCells ? &storage[asByte] : nullptr;
}

bool GuildModel::isProfileMaster(const std::string& name) const
{
    return std::any_of(profiles.begin(), profiles.end(), [&](const auto& entry) { return entry.second.masterName == name; });
}

void GuildModel::removeMember(std::uint32_t id)
{
    auto found = std::find_if(members.begin(), members.end(), [&](const GuildMember& m) { return m.id == id; });
    if (found != members.end())
        members.erase(found);
}

void GuildModel::removeApplicant(std::uint32_t id)
{
    auto found = std::find_if(applicants.begin(), applicants.end(), [&](const GuildApplicant& a) { return a.id == id; });
    if (found != applicants.end())
        applicants.erase(found);
}

// Key 1 puts high levels first and places a newcomer after its equals: inserting 40 into 50, 40,
// 30 puts it just before 30. Keys 2 to 5 sort ascending and place it before its equals: inserting
// rank 2 into 1, 2, 3 puts it right after 1. Other keys append. The list must already be in the
// order of memberSortKey.
void GuildModel::insertMember(const GuildMember& m)
{
    InsertBeforeFirst(members, m,
                      [&](const GuildMember& old)
                      {
                          switch (memberSortKey)
                          {
                          case 1: return old.level < m.level;
                          case 2: return GuildFirstNameByte(old.name) >= GuildFirstNameByte(m.name);
                          case 3: return old.characterClass >= m.characterClass;
                          case 4: return old.rank >= m.rank;
                          case 5: return old.status >= m.status;
                          default: return false;
                          }
                      });
}

// Keys 1 to 3 follow the same tie rules as insertMember. Applicants are not sorted by rank or
// status, so keys 4 and 5 append here.
void GuildModel::insertApplicant(const GuildApplicant& a)
{
    InsertBeforeFirst(applicants, a,
                      [&](const GuildApplicant& old)
                      {
                          switch (applicantSortKey)
                          {
                          case 1: return old.level < a.level;
                          case 2: return GuildFirstNameByte(old.name) >= GuildFirstNameByte(a.name);
                          case 3: return old.characterClass >= a.characterClass;
                          default: return false;
                          }
                      });
}

// Key 1 puts the lowest ranking number first, with a newcomer after its equals. Key 3 puts the
// most points first, with a newcomer before its equals. The two name keys sort ascending by first
// byte.
void GuildModel::insertProfile(const GuildProfile& p)
{
    InsertBeforeFirst(profileList, p,
                      [&](const GuildProfile& old)
                      {
                          switch (profileSortKey)
                          {
                          case 1: return old.ranking > p.ranking;
                          case 2: return GuildFirstNameByte(old.guildName) >= GuildFirstNameByte(p.guildName);
                          case 3: return old.points <= p.points;
                          case 4: return GuildFirstNameByte(old.masterName) >= GuildFirstNameByte(p.masterName);
                          default: return false;
                          }
                      });
}

void GuildModel::addProfile(const GuildProfile& profile)
{
    // Appends in arrival order whatever profileSortKey says; the order is applied by the next
    // sortProfiles.
    profileList.push_back(profile);
    // emplace does not overwrite, so a guild number that is already present keeps its earlier
    // entry in the map.
    profiles.emplace(profile.number, profile);
    noteChange();
}

void GuildModel::sortMembers(std::int32_t key)
{
    // Must be set before the loop, because insertMember reads it to find each position.
    memberSortKey = key;
    std::vector<GuildMember> old = std::move(members);
    // A moved-from vector has unspecified contents, so it is cleared before being refilled. For
    // keys 2 to 5 each record goes in front of its equals, which reverses the previous order among
    // ties.
    members.clear();
    for (const GuildMember& m : old)
        insertMember(m);
}

void GuildModel::sortApplicants(std::int32_t key)
{
    applicantSortKey = key;
    std::vector<GuildApplicant> old = std::move(applicants);
    applicants.clear();
    for (const GuildApplicant& a : old)
        insertApplicant(a);
}

// Rebuilds the list from the profiles map instead of reordering it, so new rankings and points
// written to the map reach the list's copies here.
void GuildModel::sortProfiles(std::uint32_t key)
{
    profileSortKey = key;
    profileList.clear();
    for (const auto& [number, profile] : profiles)
        insertProfile(profile);
}

// Returns null for an unknown id. The pointer becomes invalid when the members vector is changed.
GuildMember* FindRecordByKey(std::vector<GuildMember>& members, std::uint32_t id)
{
    auto found = std::find_if(members.begin(), members.end(), [&](const GuildMember& m) { return m.id == id; });
    return found == members.end() ? nullptr : &*found;
}

GuildProfile* FindGuildProfile(GuildModel& model, std::uint32_t characterId)
{
    auto id = model.guildIds.find(characterId);
    // A character with no known guild is looked up as guild number 0, which yields null unless a
    // profile with that number exists.
    auto profile = model.profiles.find(id == model.guildIds.end() ? 0u : id->second);
    return profile == model.profiles.end() ? nullptr : &profile->second;
}

bool IsGuildPacket(std::uint16_t opcode)
{
    // The ranges include 0x0D0B and 0x0D0E, which ApplyGuildPacket has no case for and passes to
    // its default branch.
    return (opcode >= 0x0D01 && opcode <= 0x0D19) || (opcode >= 0x0D20 && opcode <= 0x0D29) ||
           (opcode >= 0x0D2F && opcode <= 0x0D38 && opcode != 0x0D33) || opcode == 0x2501 || opcode == 0x2502;
}

GuildUpdateResult ApplyGuildPacket(GuildModel& model, const WorldPacket& packet, const GuildUpdateContext& context)
{
    // Noted before the switch, so even a packet that alters nothing counts as a change.
    model.noteChange();
    GuildUpdateResult result;
    PayloadCursor c(packet.payload);
    switch (packet.opcode)
    {
    case 0x0D01:
    case 0x0D21:
        ApplyGuildFounding(model, c, context, result, packet.opcode == 0x0D21);
        break;
    case 0x0D02:
    case 0x0D22:
        // The leading number is read just to move the cursor on to the name.
        c.readU32();
        model.invitingGuildName = c.readText(25);
        result.promptSubKind = 1;
        break;
    case 0x0D03:
    {
        const std::uint8_t code = c.readU8();
        // Codes 0 to 3 give messages 380 to 383, and code 1 alone also dissolves the local guild
        // state.
        if (code <= 3)
            result.messages.push_back(GuildLine(380u + code));
        if (code == 1)
        {
            model.leaveGuild();
            for (std::uint32_t id : context.partyIds)
                model.forgetGuildName(context, id);
        }
        break;
    }
    // Prompts 2 and 3 are answered through BuildGuildPromptAnswer with 0x0D04 and 0x0D06.
    case 0x0D04: result.promptSubKind = 2; break;
    case 0x0D05: result.promptSubKind = 3; break;
    case 0x0D06: result.messages.push_back(GuildLine(c.readU8() != 0 ? 384 : 385)); break;
    case 0x0D07: result.messages.push_back(GuildLine(c.readU8() != 0 ? 386 : 387)); break;
    case 0x0D08:
    {
        const std::uint8_t accepted = c.readU8();
        const std::uint32_t number = c.readU32();
        c.skip(1);
        const std::string name = c.readText(25);
        if (accepted != 0)
        {
            result.messages.push_back(GuildLine(388, name));
            model.ownGuildName = name;
            model.guildNames[context.ownId] = name;
            // FindGuildProfile uses this number to get from the own character to the guild's
            // profile.
            model.guildIds[context.ownId] = number;
        }
        else
        {
            result.messages.push_back(GuildLine(389, name));
        }
        break;
    }
    case 0x0D09:
        if (c.readU8() != 0)
        {
            result.messages.push_back(GuildLine(390));
            model.leaveGuild();
            // leaveGuild does not touch guildNames, so the own entry is erased separately.
            model.guildNames.erase(context.ownId);
        }
        else
        {
            result.messages.push_back(GuildLine(391));
        }
        break;
    case 0x0D0A:
    {
        const std::uint8_t code = c.readU8();
        const std::uint32_t id = c.readU32();
        GuildMember* member = FindRecordByKey(model.members, id);
        if (member == nullptr)
            break;
        // A copy, not a reference: leaveGuild clears the members vector, which would leave the
        // member pointer dangling before the message is built.
        const std::string name = member->name;
        if (code == 0)
        {
            result.messages.push_back(GuildLine(394, name));
            break;
        }
        if (id == context.ownId)
        {
            model.leaveGuild();
            result.messages.push_back(GuildLine(392, name));
        }
        else
        {
            result.messages.push_back(GuildLine(393, name));
        }
        model.forgetGuildName(context, id);
        break;
    }
    case 0x0D0C: ApplyGuildMemberCode(model, c, context, result); break;
    case 0x0D0D: model.listings.clear(); break;
    case 0x0D0F:
    case 0x0D10:
    {
        // 0x0D0F starts with a count byte, while 0x0D10 holds one record with no count in front.
        const std::uint32_t n = packet.opcode == 0x0D0F ? c.readU8() : 1;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            GuildListing listing = ReadGuildListing(c);
            model.listings.emplace(listing.number, listing);
        }
        break;
    }
    case 0x0D11:
    {
        const std::uint32_t number = c.readU32();
        model.listings.erase(number);
        std::erase_if(model.profileList, [&](const GuildProfile& p) { return p.number == number; });
        break;
    }
    case 0x0D12:
    case 0x0D13:
    case 0x0D19:
    case 0x0D14:
    {
        std::uint32_t n = 1;
        // The three list packets imply their status: 0x0D12 gives 1, 0x0D13 gives 2 and 0x0D19
        // gives 3. 0x0D14 carries the status as its first byte and a single member after it.
        std::uint8_t status = packet.opcode == 0x0D12 ? 1 : packet.opcode == 0x0D13 ? 2 : 3;
        if (packet.opcode == 0x0D14)
            status = c.readU8();
        else
            n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            GuildMember member = ReadGuildMember(c);
            member.status = status;
            if (member.id == context.ownId)
                model.ownRank = member.rank;
            model.insertMember(member);
            // Just the single-member packet spreads the guild name, and only to a visible
            // character while the own character has a name entry itself.
            if (packet.opcode == 0x0D14 && model.guildNames.count(context.ownId) != 0 &&
                context.isVisible(member.id) && model.ownGuildName)
                model.guildNames[member.id] = *model.ownGuildName;
        }
        break;
    }
    case 0x0D15:
    {
        const std::uint32_t id = c.readU32();
        model.removeMember(id);
        model.forgetGuildName(context, id);
        break;
    }
    case 0x0D16:
    case 0x0D17:
    {
        const std::uint32_t n = packet.opcode == 0x0D16 ? c.readU8() : 1;
        for (std::uint32_t i = 0; i < n; ++i)
            model.insertApplicant(ReadGuildApplicant(c));
        break;
    }
    case 0x0D18: model.removeApplicant(c.readU32()); break;
    case 0x0D20:
    {
        c.readU8();
        const std::string notice = c.readText(65);
        if (GuildProfile* profile = FindGuildProfile(model, context.ownId))
            profile->notice = notice;
        break;
    }
    case 0x0D23: model.houseFigure = c.readU32(); break;
    case 0x0D24:
    {
        // Upgrades the packet does not mention must end at 0, so the table is cleared before the
        // listed ones are filled in.
        for (GuildUpgrade& u : model.upgrades)
            u.level = u.second = 0;
        const std::uint32_t n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const auto id = static_cast<std::int16_t>(c.readU16());
            // Declarators in one declaration are evaluated left to right, so the level byte is
            // read before the second one.
            const std::uint8_t level = c.readU8(), second = c.readU8();
            for (GuildUpgrade& u : model.upgrades)
                if (u.id == id)
                    u.level = level, u.second = second;
        }
        break;
    }
    case 0x0D25:
    {
        const std::uint8_t code = c.readU8();
        const auto id = static_cast<std::int16_t>(c.readU16());
        const std::uint8_t level = c.readU8(), second = c.readU8();
        if (code >= 1 && code <= 4)
        {
            // Codes 1 to 4 give messages 8003 to 8006 and leave the upgrades unchanged.
            result.messages.push_back(GuildLine(8002u + code));
        }
        else if (code == 0)
        {
            auto found = std::find_if(model.upgrades.begin(), model.upgrades.end(),
                                      [&](const GuildUpgrade& u) { return u.id == id; });
            if (found != model.upgrades.end())
                found->level = level, found->second = second;
            // Played on code 0 even when no upgrade has this id.
            result.playSound10 = true;
        }
        break;
    }
    case 0x0D26:
    {
        c.readU16();
        const std::uint8_t code = c.readU8();
        result.playSound9 = true;
        // Codes 0 to 23 share message 8000 and pass the number along as text.
        if (code <= 23)
            result.messages.push_back(GuildLine(8000, std::to_string(code), kGuildHouseChannel));
        else if (code == 100 || code == 101 || code == 102)
            result.messages.push_back(GuildLine(code == 100 ? 8001 : code == 101 ? 8002 : 8053, std::nullopt,
                                                kGuildHouseChannel));
        break;
    }
    case 0x0D27:
        for (std::uint32_t& figure : model.panelFigures)
            figure = c.readU32();
        break;
    case 0x0D28:
    {
        static constexpr std::array<std::uint32_t, 4> kPanelMessages{8026, 8027, 8028, 2038};
        const std::uint8_t code = c.readU8();
        // Code 0 has no message; the check also keeps code - 1 inside the four-entry table.
        if (code >= 1 && code <= 4)
            result.messages.push_back(GuildLine(kPanelMessages[code - 1u]));
        break;
    }
    case 0x0D29:
    {
        const std::uint32_t n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // The record is read in full before its cell is checked, so skipping a bad cell leaves
            // the cursor at the next record.
            const GuildStorageRecord record = ReadGuildStorageRecord(c);
            if (record.cell < kGuildStorageCells)
                WriteFirst48(model.storage[record.cell], record.item);
        }
        break;
    }
    case 0x0D2F:
    case 0x0D30:
    {
        const std::uint32_t n = packet.opcode == 0x0D2F ? c.readU8() : 1;
        for (std::uint32_t i = 0; i < n; ++i)
            model.addProfile(ReadGuildProfile(c));
        break;
    }
    case 0x0D31:
    case 0x0D32:
    {
        const GuildStorageRecord record = ReadGuildStorageRecord(c);
        const std::uint32_t tail = c.readU32();
        if (record.cell >= kGuildStorageCells)
            break;
        InventoryItem& cell = model.storage[record.cell];
        if (packet.opcode == 0x0D32)
        {
            // The cell is reset completely, flag included; the item fields sent with 0x0D32 are
            // not used.
            cell = InventoryItem{};
            break;
        }
        WriteFirst48(cell, record.item);
        // The record's last four bytes land on the occupied flag and the padding behind it.
        cell.occupied = (tail & 0xFF) != 0;
        break;
    }
    case 0x0D34:
    {
        static constexpr std::array<std::uint32_t, 5> kMoneyMessages{8035, 8029, 303, 2038, 8030};
        const std::uint8_t code = c.readU8();
        const std::uint32_t amount = c.readU32();
        if (code > 4)
            break;
        // Code 0 alone carries a new money value. Codes 1 to 4 just select a message.
        if (code == 0)
        {
            result.money = amount;
            result.playSound10 = true;
        }
        result.messages.push_back(GuildLine(kMoneyMessages[code]));
        break;
    }
    case 0x0D35:
    {
        const std::uint32_t n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const std::uint8_t group = c.readU8(), slot = c.readU8();
            // The group goes in the low byte and the slot in the high byte: group 2, slot 5
            // becomes 0x0502. ConsumeCurrencyItems splits it the same way.
            result.consumedCells.push_back(static_cast<std::uint16_t>(group | slot << 8));
        }
        break;
    }
    case 0x0D36: result.messages.push_back(GuildLine(8050, model.ownGuildName, kGuildHouseChannel)); break;
    case 0x0D37:
    {
        // Guilds ranked 30 or better drop to 31 first, so those missing from the new list do not
        // keep an old place. The entries that follow then set the current rankings.
        for (auto& [number, profile] : model.profiles)
            if (profile.ranking <= 30)
                profile.ranking = 31;
        const std::uint8_t n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const std::uint32_t number = c.readU32();
            const std::uint32_t points = c.readU32();
            const std::uint8_t ranking = c.readU8();
            auto found = model.profiles.find(number);
            if (found != model.profiles.end())
            {
                found->second.ranking = ranking;
                found->second.points = points;
            }
        }
        model.rankedGuildCount = n;
        // Must come after the loop, since it copies the updated profiles into the list. It also
        // leaves 1 as the current profile sort key.
        model.sortProfiles(1);
        result.messages.push_back(GuildLine(8054));
        break;
    }
    case 0x0D38:
        model.houseStage = c.readU32();
        // Resets the levels alone; unlike 0x0D24, it leaves each upgrade's second value as it is.
        for (GuildUpgrade& u : model.upgrades)
            u.level = 0;
        result.celebrate = true;
        result.messages.push_back(GuildLine(8057));
        break;
    case 0x2501: ApplyGuildProposal(model, c, context, result); break;
    case 0x2502: ApplyGuildProposalAnswer(c, context, result); break;
    default: break;
    }
    return result;
}

// The payload has a fixed size of 90 bytes, 25 for the name and 65 for the introduction; longer
// texts are cut to 24 and 64 bytes.
WorldPacket BuildGuildCreateRequest(const std::string& name, const std::string& introduction)
{
    WorldPacket packet{0x0D21, {}};
    WriteGuildTextField(packet.payload, name, 25);
    WriteGuildTextField(packet.payload, introduction, 65);
    return packet;
}

WorldPacket BuildGuildDisbandRequest()
{
    return WorldPacket{0x0D03, {}};
}

WorldPacket BuildGuildQuitRequest()
{
    return WorldPacket{0x0D09, {}};
}

WorldPacket BuildGuildJoinRequest(std::uint32_t guildNumber)
{
    return MakeWordRequest(0x0D07, guildNumber);
}

WorldPacket BuildApplicantAnswer(bool accept, std::uint32_t applicantId)
{
    return MakeByteWordRequest(0x0D08, accept ? 1 : 0, applicantId);
}

WorldPacket BuildMemberRankRequest(std::uint8_t direction, std::uint32_t memberId)
{
    return MakeByteWordRequest(0x0D0C, direction, memberId);
}

WorldPacket BuildExpelRequest(std::uint32_t memberId)
{
    return MakeWordRequest(0x0D0A, memberId);
}

WorldPacket BuildGuildNoticeRequest(const std::string& text)
{
    WorldPacket packet{0x0D20, {}};
    WriteGuildTextField(packet.payload, text, 65);
    return packet;
}

WorldPacket BuildGuildPromptAnswer(std::uint8_t subKind, std::uint8_t answer)
{
    // The opcode follows the prompt being answered: 2 gives 0x0D04, 3 gives 0x0D06 and 8 gives
    // 0x2502. Other values, including prompt 1, give 0x0D22.
    const std::uint16_t opcode = subKind == 2 ? 0x0D04 : subKind == 3 ? 0x0D06 : subKind == 8 ? 0x2502 : 0x0D22;
    return WorldPacket{opcode, {answer}};
}

WorldPacket BuildProposalAnswer(std::uint8_t answer)
{
    return WorldPacket{0x2502, {answer}};
}

// Empties the listed inventory slots and returns their total worth. An occupied slot with a typeId
// outside 1 to 4 is emptied too but adds nothing.
std::uint32_t ConsumeCurrencyItems(AuthoritativeInventory& inventory, const std::vector<std::uint16_t>& addresses)
{
    std::uint32_t sum = 0;
    for (std::uint16_t address : addresses)
    {
        const std::size_t group = address & 0xFF, slot = address >> 8;
        if (group >= AuthoritativeInventory::kGroupCount || slot >= AuthoritativeInventory::kSlotsPerGroup)
            continue;
        InventoryItem& item = inventory.groups[group][slot];
        // Since a consumed slot is marked empty below, an address listed twice is counted once.
        if (!item.occupied)
            continue;
        static constexpr std::array<std::uint32_t, 5> kWorth{0, 1, 10, 100, 1000};
        const std::uint8_t index = item.typeId;
        // The check keeps the index inside kWorth. Three items of typeId 3 add 3 * 100 = 300.
        if (index >= 1 && index <= 4)
            sum += item.count * kWorth[index];
        item.occupied = false;
        ++inventory.revision;
    }
    return sum;
}

bool IsGuildStorageMove(const WorldPacket& packet)
{
    if (packet.opcode != 0x0204)
        return false;
    const std::uint8_t g1 = PayloadByteAt(packet.payload, 0);
    // This is the group byte of the second move record. One record takes 34 bytes: five single
    // bytes, a two-byte value, six options and 21 bytes of text.
    const std::uint8_t g2 = PayloadByteAt(packet.payload, 34);
    if (g1 == 100 || g1 == 200)
        return false;
    // Storage as the first group is accepted unless the second is 100. Otherwise the second group
    // must be storage.
    if (g1 == kStorageGroup)
        return g2 != 100;
    return g2 == kStorageGroup;
}

// Two of these records open a 0x0204 storage move. IsGuildStorageMove relies on their length, so a
// change to the fields here must be matched there.
ItemMoveRecord ReadItemMoveRecord(PayloadCursor& c)
{
    ItemMoveRecord r;
    r.group = c.readU8();
    r.slot = c.readU8();
    r.typeCode = c.readU8();
    r.index = c.readU8();
    r.count = c.readU8();
    r.value = c.readU16();
    for (std::uint8_t& o : r.options)
        o = c.readU8();
    r.text = c.readText(21);
    return r;
}

void CopyItemWithFlag(InventoryItem& to, const InventoryItem& from)
{
    // The source is judged by its type, not its flag, because 0x0D29 fills storage cells without
    // touching the flag. When the type is 0, just the target's flag is cleared and its other
    // fields remain.
    if (from.type != 0)
    {
        WriteFirst48(to, from);
        to.occupied = true;
    }
    else
    {
        to.occupied = false;
    }
}

namespace
{

InventoryItem MoveRecordFields(const ItemMoveRecord& r)
{
    InventoryItem fields;
    PutItemFields(fields, r.typeCode, r.index, r.count, r.value, r.options, r.text);
    return fields;
}

// Returns null when the group or slot lies outside the inventory, and callers then leave both
// sides unchanged.
InventoryItem* InventoryRecordAt(AuthoritativeInventory& inventory, const ItemMoveRecord& r)
{
    if (r.group >= AuthoritativeInventory::kGroupCount || r.slot >= AuthoritativeInventory::kSlotsPerGroup)
        return nullptr;
    return &inventory.groups[r.group][r.slot];
}

GuildChatMessage StorageLine(std::uint32_t id, const ItemMoveRecord& item)
{
    GuildChatMessage line = GuildLine(id, std::nullopt, kStorageChannel);
    // Type and index are packed into one number: type 14 with index 3 gives 14 * 256 + 3 = 3587.
    line.item = static_cast<std::uint16_t>(item.typeCode * 256 + item.index);
    return line;
}

} // namespace

// Handles three cases: storage to storage, storage to inventory, and inventory to storage. Each
// one checks its positions before writing, so a move that is turned down leaves the model and the
// inventory as they were.
GuildUpdateResult ApplyGuildStorageMove(GuildModel& model, AuthoritativeInventory& inventory, const WorldPacket& packet)
{
    GuildUpdateResult result;
    if (!IsGuildStorageMove(packet))
        return result;
    PayloadCursor c(packet.payload);
    const ItemMoveRecord a = ReadItemMoveRecord(c);
    const ItemMoveRecord b = ReadItemMoveRecord(c);
    const std::uint32_t amount = c.readU32();
    if (a.group == kStorageGroup && b.group == kStorageGroup)
    {
        if (a.slot >= kGuildStorageCells || b.slot >= kGuildStorageCells)
            return result;
        for (const ItemMoveRecord* r : {&a, &b})
        {
            InventoryItem& cell = model.storage[r->slot];
            // For a move within storage, both records describe the new contents of their cells,
            // and a count of 0 empties the cell.
            if (r->count != 0)
                WriteFirst48(cell, MoveRecordFields(*r));
            else
                cell = InventoryItem{};
        }
        return result;
    }
    if (a.group == kStorageGroup)
    {
        InventoryItem* record = InventoryRecordAt(inventory, b);
        if (a.slot >= kGuildStorageCells || record == nullptr)
            return result;
        InventoryItem& cell = model.storage[a.slot];
        // An item already in the inventory slot trades places with the stored one. It has to be
        // saved into the cell before the slot is overwritten below.
        if (record->occupied)
        {
            WriteFirst48(cell, *record);
            ++model.storageCount;
        }
        else
        {
            // Type 0 is what marks a storage cell as free for FirstFreeStorageCell, so the
            // remaining fields can stay.
            cell.type = 0;
            cell.typeId = 0;
        }
        if (b.typeCode == 0)
        {
            record->occupied = false;
        }
        else
        {
            WriteFirst48(*record, MoveRecordFields(b));
            record->occupied = true;
        }
        ++inventory.revision;
        // After a trade this cancels the increment above, so the count stays level; a plain
        // withdrawal lowers it by one.
        --model.storageCount;
        result.money = amount;
        result.messages.push_back(StorageLine(235, b));
        return result;
    }
    if (b.group == kStorageGroup)
    {
        InventoryItem* record = InventoryRecordAt(inventory, a);
        if (b.slot >= kGuildStorageCells || record == nullptr)
            return result;
        InventoryItem& cell = model.storage[b.slot];
        if (cell.type != 0)
        {
            // Trading with a filled cell requires own rank 1 or 2; otherwise nothing changes and
            // no message is added.
            if (model.ownRank != 1 && model.ownRank != 2)
                return result;
            // The stored item must reach the inventory slot before the cell is overwritten with
            // the incoming record.
            CopyItemWithFlag(*record, cell);
            --model.storageCount;
        }
        else
        {
            record->occupied = false;
        }
        ++inventory.revision;
        WriteFirst48(cell, MoveRecordFields(b));
        ++model.storageCount;
        result.messages.push_back(StorageLine(234, b));
    }
    return result;
}

WorldPacket BuildSlotRequest0204(std::uint8_t sourceGroup, std::uint8_t sourceSlot, std::uint8_t targetGroup,
                                 std::uint8_t targetSlot, std::uint32_t count)
{
    WorldPacket packet{0x0204, {sourceGroup, sourceSlot, targetGroup, targetSlot}};
    // The four address bytes are followed by the count in little-endian order, eight bytes in
    // total; a count of 300 ends the payload with 2C 01 00 00.
    WriteBytesLE(packet.payload, count, 4);
    return packet;
}

std::optional<std::uint32_t> FirstFreeStorageCell(const GuildModel& model, std::uint32_t page)
{
    // Pages are numbered from 1, so page 2 covers cells 40 to 79. Page 0 has to be refused here,
    // because page - 1 would wrap around.
    if (page < 1 || page > 6)
        return std::nullopt;
    for (std::uint32_t cell = (page - 1) * 40; cell < page * 40; ++cell)
        if (model.storage[cell].type == 0)
            return cell;
    return std::nullopt;
}

bool GuildStorageCapacityAllows(const GuildModel& model, std::uint32_t cell)
{
    // Stays 0 when no upgrade has id 6, which leaves the basic 40 cells. Each level adds 40 more,
    // so level 2 allows cells 0 to 119.
    std::uint32_t level = 0;
    for (const GuildUpgrade& u : model.upgrades)
        if (u.id == 6)
            level = u.level;
    return cell < 40 + 40 * level;
}

std::uint64_t StorageWithdrawFee(std::uint32_t price)
{
    // As a float the rate is slightly above 0.05, and widening it to double keeps that excess. A
    // price of 4000000000 gives 200000002, where a double constant would give 200000000. The cast
    // drops fractions, so a price of 19 costs nothing.
    const float rate = 0.05f;
    return static_cast<std::uint64_t>(static_cast<double>(price) * static_cast<double>(rate));
}

} // namespace native
