#pragma once
// The own shoulder companion on the main thread: once per world tick it takes what the receive
// worker queued about companions (answers, flights, marks, appraisals, fetch results), keeps
// the status the panel shows, asks the server for the status once per map, turns answers and
// the drawing's events into chat lines, and hands the flight and mark reports on to the
// drawing. The use of the ability (hotkey, panel) sends the request and waits for its answer
// at most kCompanionAnswerTimeoutMs.

#include "client/world/companion_messages.h"
#include "client/world/companion_scene.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

struct WorldState;

inline constexpr std::uint64_t kCompanionAnswerTimeoutMs = 4000;
inline constexpr std::uint64_t kCompanionRepeatMs = 1100;

// Where the controller's words go.
struct CompanionSinks
{
    std::function<void(int channel, const std::string& text)> chat;
    // The announcement's group sound (key 9).
    std::function<void()> announce;
    // The name of the item with the key type x 256 + type id, when the client knows it.
    std::function<std::optional<std::string>(std::uint16_t key)> itemName;
    // The Treasure Goblin took a use: the junk sale's preview is asked for.
    std::function<void()> sellJunkPreview;
    // The grade of the item's definition, when the client knows the item (its rarity row).
    std::function<std::optional<std::uint16_t>(std::uint16_t key)> itemGrade;
};

// What the Spirit Fox says about an item, as the popup's rows. definitionName and grade come
// from the item definition when the client knows the item.
std::vector<std::string> CompanionAppraisalRows(const CompanionAppraisal& appraisal,
                                                const std::optional<std::string>& definitionName,
                                                std::optional<std::uint16_t> grade);
// Every character below 128 kept, every other one written as "?".
std::string CompanionAsciiText(std::u16string_view text);

class CompanionController
{
  public:
    // Once per world tick. drawingReady: the world is drawn and the companion templates are
    // loaded; otherwise what was taken is dropped. events: the drawing's companion events since
    // the last tick.
    void tick(WorldState& world, std::uint64_t nowMs, bool drawingReady,
              std::span<const CompanionEventRecord> events, const CompanionSinks& sinks);
    // The use of the companion (hotkey, panel click). nearestDrop: the nearest ground drop the
    // Baby Wyvern may fetch, when the client knows one.
    void ask(WorldState* world, std::uint64_t nowMs, std::optional<std::uint32_t> nearestDrop,
             const CompanionSinks& sinks);
    // "Ask the Spirit Fox" about the bag item at group x 24 + slot.
    void askAboutItem(WorldState& world, std::uint64_t nowMs, std::uint32_t cell, const CompanionSinks& sinks);

    const CompanionStatus& status() const { return status_; }
    CompanionStatusView view(std::uint64_t nowMs) const { return CompanionStatusText(status_, nowMs); }
    // The reports taken in the last tick, for the drawing.
    const std::vector<CompanionFlightReport>& flights() const { return flights_; }
    const std::vector<CompanionMarks>& marks() const { return marks_; }
    // The appraisal popups of the last tick (title and rows), until the popup menu shows them.
    const std::vector<std::vector<std::string>>& appraisals() const { return appraisals_; }

  private:
    void send(WorldState& world, std::uint64_t nowMs, std::uint8_t action, std::optional<std::uint32_t> target);

    CompanionStatus status_;
    std::vector<CompanionFlightReport> flights_;
    std::vector<CompanionMarks> marks_;
    std::vector<std::vector<std::string>> appraisals_;
    std::uint64_t lastRequestMs_ = 0;
    bool requestSent_ = false;
    bool queried_ = false;
    std::optional<std::uint16_t> lastWorldId_;
};

} // namespace native
