#pragma once
// The guild house keeper's two windows. The service manager (NPC window kind 10, action 'q')
// offers the next level of each guild house service for Merit and shows the levels held; the
// guild's leader or an officer buys a level (0x0D25). The guild house window (kind 20, action
// 's') lists the guilds by ranking, shows the house services with their weekly fees, and lets
// the leader buy a guild house (0x0D34) or a member pay its Merit with the payment item
// (0x0D35). Both read the service attribute table, rebuilt at every world entry, and the
// guild's figures the guild frames keep current (GuildModel). Without a guild record (outside
// the world) the windows open without rights and send nothing.

#include "client/features/trade/npc_window_frame.h"
#include "client/ui/hud/guild_services.h"
#include "client/ui/snapshot/guild_house_views.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

class NpcTradeHost;
struct GuildModel;

inline constexpr std::int32_t kNpcWindowServiceManager = 10;
inline constexpr std::int32_t kNpcWindowGuildHouse = 20;
// Follow-up codes of the two windows' questions.
inline constexpr std::int32_t kPromptServicePurchase = 13;
inline constexpr std::int32_t kPromptGuildHouse = 15;

struct ServiceManagerState
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    GuildServiceStatus status;
    ServiceAttribute chosenService;
    bool purchaseChosen = false;
    bool canManage = false;
    bool isGuildMember = false;
    std::int32_t sprite = 0;
    std::vector<std::u16string> lines;
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;
};

struct GuildHouseState
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t page = 0; // 0 ranking list, 3 services, 4 house purchase
    bool purchaseMode = true;
    GuildServiceStatus status;
    bool purchaseAllowed = false;
    bool infoAllowed = false;
    bool meritAllowed = false;
    std::int32_t sprite = 0;
    std::uint32_t npcId = 0;
    std::vector<std::u16string> lines;
    float rankingScroll = 0;
    std::int32_t pressedButton = 0;
    bool buttonPressed = false;
    std::int32_t scrollPart = 0; // 1 up arrow, 2 down arrow, 3 thumb
    std::int32_t thumbGrab = 0;
    bool noticeShown = false;
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;
};

struct GuildHouseCounters
{
    std::uint64_t meritRequests = 0;
    std::uint64_t upgradeRequests = 0;
    std::uint64_t houseRequests = 0;
};

class GuildHouseWindows
{
  public:
    explicit GuildHouseWindows(NpcTradeHost& host);

    // World entry: the default table, read over by the guild house table's block when the game
    // data has one; a base fee read from it becomes the guild's.
    void enterWorld(std::span<const std::uint8_t> block);
    void openServiceManager(const NpcWindowFrame& frame);
    void openGuildHouse(const NpcWindowFrame& frame);
    bool press(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y);
    // `close` is set when the close button was released on (the NPC interaction ends).
    bool click(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y, bool& close);
    bool move(std::int32_t kind, std::int32_t x, std::int32_t y);
    bool wheel(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t delta);
    // The questions' answers (follow-up codes 13 and 15); false for other codes.
    bool answerPrompt(std::int32_t code, bool yes);
    // Every guild frame, after the guild record has taken it.
    void guildReply(std::uint16_t opcode);
    // Once a frame in the world: `kind` is the NPC window that is up.
    void update(std::int32_t kind);
    // The service windows close.
    void close();
    ServiceManagerView serviceManagerView(std::int32_t kind, const NpcWindowFrame& frame, std::int32_t mouseX,
                                          std::int32_t mouseY) const;
    GuildHouseView guildHouseView(std::int32_t kind, const NpcWindowFrame& frame, std::int32_t mouseX,
                                  std::int32_t mouseY) const;

    const ServiceAttributeTable& serviceAttributes() const { return table_; }
    const ServiceManagerState& serviceManager() const { return manager_; }
    const GuildHouseState& guildHouse() const { return house_; }
    const GuildHouseCounters& counters() const { return counters_; }

  private:
    const GuildModel* guild() const;
    std::uint32_t characterId() const;
    std::optional<std::uint8_t> memberRank() const;
    std::uint8_t ownGuildRanking(std::uint8_t fallback) const;
    void readLevels(GuildServiceStatus& status) const;
    void computeMaintenance(GuildServiceStatus& status) const;
    std::vector<std::u16string> wrap(std::uint32_t message) const;
    void send(const WorldPacket& packet);
    bool prompt(std::int32_t code, std::uint32_t message, std::optional<std::int32_t> value = std::nullopt);
    void pressHouseButton(std::size_t index, std::int32_t rx, std::int32_t ry);
    bool houseButtonEnabled(std::size_t index) const;
    std::size_t guildCount() const;
    void appendHeader(std::int32_t x, std::int32_t y, const NpcWindowFrame& frame, std::uint32_t title,
                      std::vector<DialogTextItem>& texts, std::vector<DialogTextItem>& outlined) const;
    void appendMeritFigures(std::int32_t x, std::int32_t y, const GuildServiceStatus& status,
                            std::vector<DialogTextItem>& out) const;
    static void appendLines(std::int32_t x, std::int32_t y, const std::vector<std::u16string>& lines,
                            std::vector<DialogTextItem>& out);

    NpcTradeHost& host_;
    ServiceAttributeTable table_;
    ServiceManagerState manager_;
    GuildHouseState house_;
    std::int32_t pendingPrompt_ = 0; // the question of the windows that is up
    bool leftDown_ = false;
    GuildHouseCounters counters_;
};

} // namespace native
