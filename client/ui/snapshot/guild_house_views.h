#pragma once
// The view records of the guild keepers' windows: the service manager (the services on offer
// and the levels held), the guild house (the ranking list, the house services and the house
// purchase) and the guild list. Positions are absolute interface pixels; button states are 0
// normal, 1 under the pointer, 2 pressed, 3 disabled.

#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <vector>

namespace native
{

// A piece of a service row: kind 0 the button artwork, 1 an icon of the icon sheet, 2 a
// coloured box; texture coordinates of the artwork and the ARGB colour.
struct ServicePiece
{
    std::int32_t kind = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
    std::uint32_t colour = 0xFFFFFFFF;
};

struct ServiceSection
{
    std::vector<ServicePiece> pieces;
    std::vector<DialogTextItem> texts; // drawn after the pieces
};

struct ServiceManagerView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::uint8_t page = 1; // 0 the offers ("Manager"), 1 the levels held ("Service Info")
    std::int32_t titleSprite = 0;
    NpcScrollBarView servicesScrollBar;
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> texts;         // the NPC's name
    std::vector<DialogTextItem> outlinedTexts; // the title
    std::vector<ServiceSection> serviceSections;
    std::vector<DialogTextItem> serviceTexts; // the three Merit figures
    std::vector<DialogTextItem> footerTexts;  // the description
    std::int32_t managerState = 0;
    std::int32_t serviceInfoState = 0;
    std::int32_t closeState = 0;
    std::int32_t mouseX = 0, mouseY = 0;
};

struct GuildHouseView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::uint8_t page = 0; // 0 ranking list, 1 services, 2 house purchase
    std::int32_t titleSprite = 0;
    std::array<std::int32_t, 10> buttonStates{};
    NpcScrollBarView scrollBar;
    NpcScrollBarView rankingScrollBar;
    NpcScrollBarView servicesScrollBar;
    std::vector<DialogTextItem> texts;
    std::vector<DialogTextItem> outlinedTexts;
    std::vector<DialogTextItem> rankingTexts;
    std::vector<ServiceSection> serviceSections;
    std::vector<DialogTextItem> serviceTexts;
    std::vector<DialogTextItem> footerTexts;
    std::int32_t mouseX = 0, mouseY = 0;
};

// The guild keeper's guild list: the ranking with its four sortable columns, the buttons (0-3
// the columns, 4 Create Guild, 5 Disband Guild, 6 Join Guild, 7 Quit Guild, 8 close, 9
// Message, 10 and 11 OK and Cancel of the creation box, 12 OK of the message box) and the two
// boxes over the window.
struct GuildListView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t titleSprite = 0;
    std::array<std::int32_t, 13> buttonStates{};
    NpcScrollBarView rankingScrollBar;
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> texts;         // the NPC's name and text
    std::vector<DialogTextItem> outlinedTexts; // the title line
    std::vector<DialogTextItem> rankingTexts;
    std::vector<DialogTextItem> footerTexts;
    bool createOpen = false;
    std::vector<DialogTextItem> createTexts;
    bool messageOpen = false;
    std::vector<DialogTextItem> messageTexts;
    std::int32_t mouseX = 0, mouseY = 0;
};

} // namespace native
