#pragma once
// Combat text: the floating numbers of hits, heals and misses over their targets. Hits on one
// target by one skill merge into a growing number, texts of one target spread over four lanes,
// and a fixed store of 64 texts replaces its weakest entry (or drops the new text) when full.
// The world tick ages the texts and moves them with their targets; the frame snapshot takes the
// draw list.

#include "client/settings/d3d12_settings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kCombatTextCapacity = 64;
inline constexpr std::size_t kCombatTextPerTarget = 6;
inline constexpr std::size_t kCombatTextMaxTextLength = 24;

// What the hit paths know about the hit they report.
struct CombatTextContext
{
    std::uint8_t sourceKind = 0; // 1 the player
    std::uint32_t sourceId = 0;
    std::uint32_t skillId = 0;
    std::uint8_t periodic = 0;
    std::uint8_t highlighted = 0;
    std::uint8_t strictVariant = 0;
    std::uint8_t variant = 0;
};

struct CombatTextEvent
{
    std::uint8_t category = 0; // 0 damage, 1 healing, 2 miss
    std::uint8_t variant = 0;  // colour family 0..2
    std::uint32_t amount = 0;
    std::uint8_t critical = 0;
    std::uint8_t periodic = 0;
    std::uint8_t highlighted = 0;
    std::uint32_t targetId = 0;
    std::uint8_t targetKind = 0; // non-zero: not a player character
    std::uint8_t incoming = 0;   // the target is the player
    std::uint8_t sourceKind = 0; // 1 by the player
    std::uint32_t sourceId = 0;
    std::uint32_t skillId = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float height = 1.2f;
};

struct CombatTextEntry
{
    CombatTextEvent event;
    std::uint32_t count = 1;
    float age = 0.0f;
    float lifetime = 1.0f;
    float sinceMerge = 0.0f;
    std::uint8_t lane = 0;
};

struct CombatTextStore
{
    std::array<CombatTextEntry, kCombatTextCapacity> entries{};
    std::size_t used = 0; // live entries lie packed at the front
    std::uint64_t dropped = 0;
};

struct CombatTextDrawItem
{
    float x = 0.0f, y = 0.0f, z = 0.0f; // anchor: the position raised by the height
    float offsetX = 0.0f;               // in font-size units, to the right
    float offsetY = 0.0f;               // in font-size units, downward
    float scale = 1.0f;
    std::uint32_t colour = 0;           // ARGB
    std::uint8_t isMiss = 0;
    std::uint8_t emphasised = 0;
    std::uint8_t textLength = 0;
    std::array<char, kCombatTextMaxTextLength> text{};
};

// Where an entity stands now; none when it is gone.
using CombatTextLocator = std::function<std::optional<std::array<float, 3>>(std::uint32_t id, std::uint8_t kind)>;

// The settings check the settings reader applies (the allowed values of each field).
CombatTextSettings SanitizeCombatTextSettings(const CombatTextSettings& settings);
std::int32_t CombatTextScaleIndex(std::int32_t scale);

std::optional<CombatTextEvent> MakeCombatTextEvent(std::uint32_t amount, std::uint8_t kind, std::uint8_t subKind,
                                                   const CombatTextContext& context);
std::int32_t CombatTextPriority(const CombatTextEvent& event);
void AddCombatText(CombatTextStore& store, const CombatTextEvent& event, const CombatTextSettings& settings);
std::uint8_t ChooseCombatTextLane(const CombatTextStore& store, const CombatTextEvent& event);
std::optional<std::size_t> AllocateCombatTextSlot(CombatTextStore& store, const CombatTextEvent& event);
void AgeCombatTexts(CombatTextStore& store, float seconds);
void FollowCombatTextTargets(CombatTextStore& store, const CombatTextLocator& locate);
void BuildCombatTextDrawList(const CombatTextStore& store, std::vector<CombatTextDrawItem>& out,
                             const CombatTextSettings& settings);
std::string FormatCombatNumber(std::uint32_t amount, bool plus, std::uint32_t count, bool exclamation);
void ClearCombatTextStore(CombatTextStore& store);

} // namespace native
