#pragma once
// The player's guild as the server describes it: the own guild's name and rank, members and
// applicants in display order, guild listings and profiles with the ranking, the upgrades, the
// 240 storage cells, and the guild names shown over characters. The guild frames change it
// one at a time on the main thread; each returns what the player should see and hear.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"
#include "client/world/change_stamp.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

class PayloadCursor;

inline constexpr std::size_t kGuildStorageCells = 240;
inline constexpr std::uint8_t kNoGuildRank = 255;

struct GuildMember
{
    std::uint32_t id = 0;
    std::uint8_t rank = 0; // 1 = guild master
    std::uint16_t level = 0;
    std::uint8_t characterClass = 0;
    std::string name;
    std::uint8_t status = 0; // 1 online, 2 offline, 3 counted as online
};

struct GuildApplicant
{
    std::uint32_t id = 0;
    std::uint16_t level = 0;
    std::uint8_t characterClass = 0;
    std::string name;
};

struct GuildListing
{
    std::uint32_t number = 0;
    std::string guildName;
    std::string masterName;
};

struct GuildProfile
{
    std::uint32_t number = 0;
    std::string guildName;
    std::string masterName;
    std::string notice;
    std::uint8_t ranking = 31; // 1..30 ranked, 31 not ranked
    std::uint32_t points = 0;
};

struct GuildUpgrade
{
    std::int16_t id = 0;
    std::uint8_t level = 0;
    std::uint8_t second = 0;
};

struct GuildUpdateContext
{
    std::uint32_t ownId = 0;
    std::vector<std::uint32_t> partyIds;
    std::vector<std::uint32_t> visibleIds;
    std::map<std::uint32_t, std::string> names;
    std::vector<std::uint32_t> markedIds;
    std::uint8_t activePromptSubKind = 0;
    std::uint8_t otherPromptOpen = 0;

    bool isVisible(std::uint32_t id) const;
    bool isMarked(std::uint32_t id) const;
    std::optional<std::string> nameOf(std::uint32_t id) const;
};

struct GuildChatMessage
{
    std::uint32_t id = 0;
    std::optional<std::string> b;
    std::uint8_t channel = 22;
    std::optional<std::string> p;
    std::optional<std::int32_t> v;
    std::optional<std::uint16_t> item;
};

struct GuildUpdateResult
{
    std::vector<GuildChatMessage> messages;
    std::uint8_t promptSubKind = 0; // 1 invitation, 2/3 server questions, 8/9 proposals
    bool playSound9 = false, playSound10 = false, playSound11 = false, playSound6 = false;
    bool celebrate = false;
    std::optional<std::uint32_t> money;
    std::vector<std::uint16_t> consumedCells; // group | slot << 8
    bool closeProposalPrompt = false;
    std::optional<std::pair<std::string, std::string>> proposalNames;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> visibleGuildIds;
};

struct GuildModel
{
    std::vector<GuildMember> members;
    std::vector<GuildApplicant> applicants;
    std::int32_t memberSortKey = 0;
    std::int32_t applicantSortKey = 0;
    std::map<std::uint32_t, GuildListing> listings;
    std::map<std::uint32_t, GuildProfile> profiles;
    std::vector<GuildProfile> profileList;
    std::uint32_t profileSortKey = 0;
    std::uint8_t ownRank = kNoGuildRank;
    std::optional<std::string> ownGuildName;
    std::map<std::uint32_t, std::string> guildNames;
    std::map<std::uint32_t, std::uint32_t> guildIds;
    std::string invitingGuildName;
    std::vector<GuildUpgrade> upgrades{{2, 0, 0}, {257, 0, 0}, {513, 0, 0}, {6, 0, 0},
                                       {769, 0, 0}, {0, 0, 0}, {3, 0, 0}, {1025, 0, 0}};
    std::array<InventoryItem, kGuildStorageCells> storage{};
    std::uint32_t houseFigure = 0;
    std::array<std::uint32_t, 3> panelFigures{};
    std::uint8_t panelFlag = 0;
    std::uint8_t rankedGuildCount = 0;
    std::uint32_t houseStage = 0;
    std::uint8_t storageCount = 0;
    std::uint8_t storageState = 0; // 240 refuses deposits; cleared when the storage window opens
    std::string bannerText;
    // Changes with every guild frame applied and every change of the guild names or profiles
    // made through the calls below: what the guild names over the characters' heads read.
    std::uint64_t revision = NextChangeStamp();
    void noteChange() { revision = NextChangeStamp(); }

    void setOwnGuildName(const std::string& name, std::uint32_t ownId);
    void leaveGuild();
    void forgetGuildName(const GuildUpdateContext& context, std::uint32_t id);
    GuildApplicant* findApplicant(std::uint32_t id);
    InventoryItem* storageCell(std::uint32_t cell);
    bool isProfileMaster(const std::string& name) const;
    void removeMember(std::uint32_t id);
    void removeApplicant(std::uint32_t id);
    void insertMember(const GuildMember& member);
    void insertApplicant(const GuildApplicant& applicant);
    void insertProfile(const GuildProfile& profile);
    void addProfile(const GuildProfile& profile);
    void sortMembers(std::int32_t key);
    void sortApplicants(std::int32_t key);
    void sortProfiles(std::uint32_t key);
};

GuildMember* FindRecordByKey(std::vector<GuildMember>& members, std::uint32_t id);
GuildProfile* FindGuildProfile(GuildModel& model, std::uint32_t characterId);

bool IsGuildPacket(std::uint16_t opcode);
GuildUpdateResult ApplyGuildPacket(GuildModel& model, const WorldPacket& packet, const GuildUpdateContext& context);

// Requests of the guild windows and prompts.
WorldPacket BuildGuildCreateRequest(const std::string& name, const std::string& introduction);
WorldPacket BuildGuildDisbandRequest();
WorldPacket BuildGuildQuitRequest();
WorldPacket BuildGuildJoinRequest(std::uint32_t guildNumber);
WorldPacket BuildApplicantAnswer(bool accept, std::uint32_t applicantId);
WorldPacket BuildMemberRankRequest(std::uint8_t direction, std::uint32_t memberId);
WorldPacket BuildExpelRequest(std::uint32_t memberId);
WorldPacket BuildGuildNoticeRequest(const std::string& text);
WorldPacket BuildGuildPromptAnswer(std::uint8_t subKind, std::uint8_t answer);
WorldPacket BuildProposalAnswer(std::uint8_t answer);

// Takes the currency items at the addresses (group | slot << 8) and returns their worth.
std::uint32_t ConsumeCurrencyItems(AuthoritativeInventory& inventory, const std::vector<std::uint16_t>& addresses);

// Item moves between the inventory and the guild storage (0x0204 with group 255).
struct ItemMoveRecord
{
    std::uint8_t group = 0;
    std::uint8_t slot = 0;
    std::uint8_t typeCode = 0;
    std::uint8_t index = 0;
    std::uint8_t count = 0;
    std::uint16_t value = 0;
    std::array<std::uint8_t, 6> options{};
    std::string text;
};

bool IsGuildStorageMove(const WorldPacket& packet);
ItemMoveRecord ReadItemMoveRecord(PayloadCursor& cursor);
void CopyItemWithFlag(InventoryItem& to, const InventoryItem& from);
// Call with the world state's mutex held: it writes the inventory.
GuildUpdateResult ApplyGuildStorageMove(GuildModel& model, AuthoritativeInventory& inventory, const WorldPacket& packet);
WorldPacket BuildSlotRequest0204(std::uint8_t sourceGroup, std::uint8_t sourceSlot, std::uint8_t targetGroup,
                                 std::uint8_t targetSlot, std::uint32_t count);
std::optional<std::uint32_t> FirstFreeStorageCell(const GuildModel& model, std::uint32_t page);
bool GuildStorageCapacityAllows(const GuildModel& model, std::uint32_t cell);
std::uint64_t StorageWithdrawFee(std::uint32_t price);

} // namespace native
