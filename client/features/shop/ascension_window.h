#pragma once
// The Ascension window: its texts and views over the claim window layout, its buttons, how it
// opens, and its update from the server's records and results. Also the numerals, labels and
// badge colours that the rest of the interface shows for Ascension levels.

#include "client/features/shop/claim_window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint64_t kAscendWaitMs = 10000;
inline constexpr std::uint32_t kAscensionFeatureBit = 0x80;

// Roman numerals (empty for 0; M repeats above 3999).
std::u16string AscensionNumeral(std::uint16_t level);
std::uint32_t ModeBadgeColour(std::uint16_t index);
std::u16string CharacterModeLabel(std::uint16_t ascensionLevel);
std::u16string RosterModeLabel(std::uint8_t mode, std::uint16_t characterLevel, std::uint16_t ascensionLevel);

std::u16string AscensionStatusText(std::uint8_t status);
std::u16string AscensionTokensText(std::uint32_t tokens);
std::u16string AscensionResultText(const AscensionResult& result);
ClaimWindowView AscensionView(const AscensionRecord& record, bool confirm);
ClaimWindowView AscensionJourneyView(const AscensionRecord& record);

struct AscensionWindow
{
    ClaimWindowView view = ClearedClaimWindow();
    std::optional<AscensionRecord> record; // known when set
    bool confirmMode = false;
    bool openRequested = false;
    bool ascendPending = false;
    std::uint64_t ascendSentAt = 0;
};

struct AscensionAction
{
    bool consumed = false;
    std::optional<WorldPacket> request;
    std::vector<std::u16string> chat;
};

// Open: with the server's Ascension feature the window asks for the record (0xFE53); without
// it a chat line says so.
AscensionAction OpenAscensionWindow(AscensionWindow& window, std::uint32_t serverFeatures);
AscensionAction ToggleAscensionWindow(AscensionWindow& window, std::uint32_t serverFeatures);
// The held view as the frame shows it (the action is held off while an ascend is pending).
ClaimWindowView SnapshotAscensionWindow(const AscensionWindow& window);
AscensionAction HandleAscensionClick(AscensionWindow& window, const ClaimWindowView& placed, std::int32_t x,
                                     std::int32_t y, std::uint64_t nowMs);
// One tick with what the worker left; returns the chat lines.
std::vector<std::u16string> UpdateAscensionWindow(AscensionWindow& window, const std::optional<AscensionRecord>& taken,
                                                  const std::vector<AscensionResult>& results, std::uint64_t nowMs);

} // namespace native
