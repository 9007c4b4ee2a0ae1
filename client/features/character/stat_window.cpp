/*
 * Reduces the player's status to a plain record, maps clicks to parts of the stat window, holds
 * spent stat points locally until they are confirmed, and lays out the texts and button states to
 * draw. PressStatWindow remembers the part hit, ReleaseStatWindow runs it through
 * RunStatWindowAction if the pointer is still on it, and UpdateStatWindow repeats a held plus or
 * minus. They share one StatWindowState passed in by the caller, whose allocation decides which
 * parts can be hit. FillStatWindowFrame only reads that state and the record. Time comes in as a
 * parameter, not from a clock.
 */
#include "client/features/character/stat_window.h"

#include "client/net/player_status.h"
#include "client/ui/message_texts.h"
#include "client/world/mount_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace native
{

namespace
{

// Widens each char to one UTF-16 unit without decoding, so it is right only for ASCII such as
// digits and signs.
std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string Decimal(std::int64_t value)
{
    return Ascii(std::to_string(value));
}

bool Inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t right, std::int32_t top,
            std::int32_t bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Lowest kill count of each rank, ascending, which the scan in KillRankTitle relies on. The index
// is the rank, so adding or removing an entry shifts the tier limits and message numbers derived
// from it.
constexpr std::array<std::uint32_t, 31> kKillThresholds{
    1,      50,     300,    1000,   5000,   10000,  20000,  30000,  40000,  50000,  70000,
    90000,  110000, 130000, 150000, 200000, 250000, 300000, 350000, 400000, 450000, 500000,
    550000, 600000, 650000, 700000, 750000, 800000, 850000, 900000, 1000000};

} // namespace

// Fills the fixed layout that FillStatWindowFrame reads by index, so the two must change together.
// Name, faction and riding are not set here and keep their defaults.
StatCharacterRecord StatRecordOf(const PlayerStatus& status)
{
    StatCharacterRecord record;
    record.level = status.level;
    record.availablePoints = static_cast<std::int32_t>(status.freeStatPoints);
    record.classIndex = status.classId;
    record.mode = status.identity;
    record.counters = status.extraValues;
    record.attackSpeed = status.actionSpeed;
    record.moveSpeed = status.moveSpeed;
    for (std::size_t i = 0; i < 6; ++i)
        record.values[i] = static_cast<std::int32_t>(status.baseStats[i]);
    record.values[6] = static_cast<std::int32_t>(status.hp);
    record.values[7] = static_cast<std::int32_t>(status.mp);
    record.values[8] = static_cast<std::int32_t>(status.sp);
    record.values[9] = static_cast<std::int32_t>(status.maxHp);
    record.values[10] = static_cast<std::int32_t>(status.maxMp);
    record.values[11] = static_cast<std::int32_t>(status.maxSp);
    record.values[12] = static_cast<std::int32_t>(status.experience);
    record.values[13] = static_cast<std::int32_t>(status.experienceFloor);
    record.values[14] = static_cast<std::int32_t>(status.experienceCeiling);
    record.gaugeNumbers = status.initialised;
    for (std::size_t i = 0; i < 12; ++i)
        record.bonuses[i] = static_cast<std::int32_t>(status.valueBlock[i]);
    record.bonusValid = status.valueBlockPresent;
    return record;
}

// Finds the last threshold the kill count reaches and derives the message numbers from its index.
// With 60 kills the scan stops at index 1, as 60 is below 300, giving tier 5450 and name 5390.
// Below the first threshold found stays false.
KillRank KillRankTitle(std::uint32_t kills)
{
    KillRank rank;
    if (kills < kKillThresholds[0])
        return rank;
    std::uint8_t i = 0;
    while (i + 1u < kKillThresholds.size() && kills >= kKillThresholds[i + 1])
        ++i;
    rank.found = true;
    rank.rank = i;
    // Both tiers run through the same fifteen names: indexes 0 and 15 give 5389, 14 and 29 give
    // 5403. Index 30 has its own name and keeps tier 0.
    if (i <= 14)
    {
        rank.tier = 5450;
        rank.name = 5389u + i;
    }
    else if (i <= 29)
    {
        rank.tier = 5451;
        rank.name = 5374u + i;
    }
    else
    {
        rank.name = 5404;
    }
    return rank;
}

// Texture coordinates of a rank's cell in a sheet of two columns by sixteen rows, filled down the
// left column first. With no rank it returns the cell of rank 0, so the result alone does not tell
// the two apart.
std::array<float, 4> KillRankIconRect(std::uint32_t kills)
{
    const KillRank rank = KillRankTitle(kills);
    const std::uint32_t n = rank.found ? rank.rank : 0;
    const float left = n < 16 ? 0.0f : 0.5f;
    const float top = static_cast<float>(n % 16) * 0.0625f;
    return {left, top, left + 0.5f, top + 0.0625f};
}

std::uint32_t AttackSpeedMessageId(std::uint8_t level)
{
    return level <= 9 ? 5271u + level : 5280u;
}

// The numbers have gaps, so they come from a table and not from an offset. Level 5 and above give
// 5282.
std::uint32_t MoveSpeedMessageId(std::uint8_t level)
{
    constexpr std::array<std::uint32_t, 5> kIds{5273, 5274, 5276, 5278, 5279};
    return level < kIds.size() ? kIds[level] : 5282u;
}

// Filled pixels of the 183 pixel bar, rounded down: 500 between 400 and 600 is 91.5, so 91. An
// empty or reversed level span returns 0 before the division.
std::int32_t ExperienceBarWidth(std::int64_t now, std::int64_t start, std::int64_t next)
{
    if (next <= start || now <= start)
        return 0;
    const double width = static_cast<double>(now - start) / static_cast<double>(next - start) * 183.0;
    // The cap is applied while the value is still a double, because casting one too large for 32
    // bits is undefined.
    return std::clamp(static_cast<std::int32_t>(std::min(width, 183.0)), 0, 183);
}

// Filled pixels out of 68. The current value is clamped first, so 150 of 100 gives 68 and a
// negative value gives 0. A maximum of 0 returns before the division.
std::int32_t GaugeBarWidth(std::int64_t current, std::int64_t maximum)
{
    if (maximum <= 0)
        return 0;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(current, 0, maximum) * 68 / maximum);
}

// From here on, pending and remaining together add up to the points given; adding, removing and
// presets only move points between the two.
void StatAllocation::begin(std::int32_t points)
{
    active = true;
    pending.fill(0);
    remaining = points;
}

void StatAllocation::reset()
{
    *this = StatAllocation{};
}

void StatAllocation::addPoint(std::size_t row)
{
    if (active && row <= 5 && remaining > 0)
    {
        ++pending[row];
        --remaining;
    }
}

// Takes back only points placed in this allocation, so a row cannot be pushed below the stat's
// recorded value.
void StatAllocation::removePoint(std::size_t row)
{
    if (active && row <= 5 && pending[row] > 0)
    {
        --pending[row];
        ++remaining;
    }
}

std::pair<std::array<std::int32_t, 6>, bool> StatAllocation::takePending() const
{
    const bool any = std::any_of(pending.begin(), pending.end(), [](std::int32_t v) { return v != 0; });
    return {pending, any};
}

// Adds as many whole rounds of the ratios as the remaining points cover, on top of points already
// placed by hand. Ratios 3, 1, 0, 0, 0, 1 sum to 5, so 13 points make two rounds: 6, 2 and 2 are
// added and 3 remain.
int StatAllocation::applyPreset(const StatPresetRow& ratios)
{
    std::int64_t sum = 0;
    for (std::uint16_t ratio : ratios)
        sum += ratio;
    if (remaining < sum)
        return 1;
    // An all-zero row would divide by zero below; it succeeds with nothing spent.
    if (sum == 0)
        return 0;
    const std::int64_t rounds = remaining / sum;
    for (std::size_t r = 0; r < 6; ++r)
    {
        pending[r] += static_cast<std::int32_t>(rounds * ratios[r]);
        remaining -= static_cast<std::int32_t>(rounds * ratios[r]);
    }
    return 0;
}

bool AutoRepeat::step(bool held, bool enabled, std::uint64_t nowMs)
{
    if (!held || !enabled)
    {
        active = false;
        next = 0;
        return false;
    }
    // Setting next to now lets the check below pass in this same call, so the first held step has
    // no delay.
    if (!active)
    {
        active = true;
        next = nowMs;
    }
    if (nowMs >= next)
    {
        // Counted from now and not from the old deadline, so a late frame causes one step and no
        // burst to catch up.
        next = nowMs + 100;
        return true;
    }
    return false;
}

// Each value goes out low byte first: 300 becomes 44, 1, followed by two zero bytes when wide. The
// payload is 12 or 24 bytes and has no marker for the width, so the flag must match what the
// receiver expects.
WorldPacket BuildStatPointRequest(const std::array<std::int32_t, 6>& pending, bool wide)
{
    WorldPacket packet;
    packet.opcode = kOpcodeStatPoints;
    for (std::int32_t value : pending)
    {
        const auto v = static_cast<std::uint32_t>(value);
        packet.payload.push_back(static_cast<std::uint8_t>(v));
        packet.payload.push_back(static_cast<std::uint8_t>(v >> 8));
        if (wide)
        {
            packet.payload.push_back(static_cast<std::uint8_t>(v >> 16));
            packet.payload.push_back(static_cast<std::uint8_t>(v >> 24));
        }
    }
    return packet;
}

// Distribute and Automatic share one rectangle, and allocating picks between them, so callers must
// pass the current flag. Plus and minus rows lie 34 pixels apart: row 1 spans y 225 to 246.
StatPartHit StatWindowPartAt(std::int32_t x, std::int32_t y, bool allocating)
{
    if (Inside(x, y, 546, 567, 11, 32))
        return {StatPart::Close, 0};
    if (Inside(x, y, 196, 275, 157, 178))
        return {allocating ? StatPart::Automatic : StatPart::Distribute, 0};
    if (!allocating)
        return {};
    if (Inside(x, y, 152, 275, 395, 418))
        return {StatPart::Confirm, 0};
    if (Inside(x, y, 28, 139, 395, 418))
        return {StatPart::Cancel, 0};
    for (std::int32_t r = 0; r < 6; ++r)
    {
        if (Inside(x, y, 254, 275, 191 + 34 * r, 212 + 34 * r))
            return {StatPart::Plus, r};
        if (Inside(x, y, 196, 217, 191 + 34 * r, 212 + 34 * r))
            return {StatPart::Minus, r};
    }
    return {};
}

// Without a stored position the window sits 16 pixels from the right edge, since 596 is its width
// of 580 plus 16, and follows the client width.
std::array<std::int32_t, 2> StatWindowOrigin(const StatWindowState& state, std::int32_t clientWidth)
{
    if (state.positionStored)
        return {state.x, state.y};
    return {clientWidth - 596, 150};
}

// Unconfirmed points are dropped and an unfinished press is forgotten, so a later release cannot
// act on it. The position and presets stay for the next opening.
void CloseStatWindow(StatWindowState& state)
{
    state.open = false;
    state.allocation.reset();
    state.press = {};
    state.pressActive = false;
    state.repeat = {};
}

void ToggleStatWindow(StatWindowState& state)
{
    if (state.open)
        CloseStatWindow(state);
    else
        state.open = true;
}

// Only remembers the part and leaves the action to the release, except for plus and minus, which
// act at once. The coordinates are in client space.
StatWindowOutcome PressStatWindow(StatWindowState& state, const StatCharacterRecord& record, std::int32_t x,
                                  std::int32_t y, bool shift, std::int32_t clientWidth, std::uint64_t nowMs,
                                  bool wide)
{
    StatWindowOutcome outcome;
    (void)record;
    (void)wide;
    if (!state.open)
        return outcome;
    const auto origin = StatWindowOrigin(state, clientWidth);
    const std::int32_t rx = x - origin[0], ry = y - origin[1];
    const StatPartHit part = StatWindowPartAt(rx, ry, state.allocation.active);
    const bool inside = Inside(rx, ry, 0, kStatWindowWidth - 1, 0, kStatWindowHeight - 1);
    if (part.kind == StatPart::None && !inside)
        return outcome;
    outcome.taken = true;
    // Tested before the parts, so a Shift click on a button asks for the report and does not press
    // it.
    if (shift)
    {
        outcome.askPointReport = true;
        return outcome;
    }
    if (part.kind != StatPart::None)
    {
        state.press = part;
        state.pressActive = true;
        // A cleared repeat makes the update below fire immediately, so even a quick click on plus
        // or minus moves one point. The press has to be stored first because UpdateStatWindow
        // works from it.
        state.repeat = {};
        if (part.kind == StatPart::Plus || part.kind == StatPart::Minus)
            UpdateStatWindow(state, x, y, clientWidth, nowMs);
        return outcome;
    }
    // A bare part: the window manager has taken the press to carry the window.
    return outcome;
}

void RunStatWindowAction(StatWindowState& state, const StatCharacterRecord& record, StatPart part, bool wide,
                         StatWindowOutcome& outcome)
{
    switch (part)
    {
    case StatPart::Distribute:
        state.allocation.begin(record.availablePoints);
        break;
    case StatPart::Confirm:
    {
        // Copied before the reset, which would leave only zeros to send. The allocation ends even
        // when no point was placed and no request is built.
        const auto [pending, any] = state.allocation.takePending();
        state.allocation.reset();
        if (any)
            outcome.request = BuildStatPointRequest(pending, wide);
        break;
    }
    case StatPart::Cancel:
        state.allocation.reset();
        break;
    case StatPart::Automatic:
        if (const std::optional<StatPresetRow> row = PresetRow(state.presets, record.mode, record.classIndex))
            outcome.presetTooSmall = state.allocation.applyPreset(*row) == 1;
        break;
    case StatPart::Close:
        CloseStatWindow(state);
        outcome.closed = true;
        break;
    default:
        break;
    }
}

// A click counts only if press and release hit the same part and row. With a press active the
// release is taken even outside the window.
StatWindowOutcome ReleaseStatWindow(StatWindowState& state, const StatCharacterRecord& record, std::int32_t x,
                                    std::int32_t y, std::int32_t clientWidth, bool wide)
{
    StatWindowOutcome outcome;
    if (!state.open)
        return outcome;
    const auto origin = StatWindowOrigin(state, clientWidth);
    const std::int32_t rx = x - origin[0], ry = y - origin[1];
    const StatPartHit part = StatWindowPartAt(rx, ry, state.allocation.active);
    if (state.pressActive)
    {
        const StatPartHit pressed = state.press;
        state.press = {};
        state.pressActive = false;
        state.repeat = {};
        // Kinds up to 4 act on release; plus (5) and minus (6) have already acted while held.
        if (static_cast<std::int32_t>(pressed.kind) <= 4 && pressed.kind == part.kind && pressed.row == part.row)
            RunStatWindowAction(state, record, pressed.kind, wide, outcome);
        outcome.taken = true;
        return outcome;
    }
    outcome.taken = part.kind != StatPart::None || Inside(rx, ry, 0, kStatWindowWidth - 1, 0, kStatWindowHeight - 1);
    return outcome;
}

// Moves one point each time the repeat fires while the pointer stays on the pressed plus or minus.
// Leaving the button ends the press for good, so returning to it does nothing until a new press.
void UpdateStatWindow(StatWindowState& state, std::int32_t mouseX, std::int32_t mouseY,
                      std::int32_t clientWidth, std::uint64_t nowMs)
{
    if (!state.pressActive || (state.press.kind != StatPart::Plus && state.press.kind != StatPart::Minus))
        return;
    const auto origin = StatWindowOrigin(state, clientWidth);
    const StatPartHit part = StatWindowPartAt(mouseX - origin[0], mouseY - origin[1], state.allocation.active);
    if (state.open && state.allocation.active && part.kind == state.press.kind && part.row == state.press.row)
    {
        if (state.repeat.step(true, true, nowMs))
        {
            if (part.kind == StatPart::Plus)
                state.allocation.addPoint(static_cast<std::size_t>(part.row));
            else
                state.allocation.removePoint(static_cast<std::size_t>(part.row));
        }
        return;
    }
    state.press = {};
    state.pressActive = false;
    state.repeat = {};
}

// The speed limit is tested first, mounted or not, and overrides the level's message. Without a
// lookup the remaining cases give an empty text.
std::u16string MoveSpeedText(std::uint8_t level, bool riding, const MessageLookup& messages)
{
    MountState mount;
    mount.mounted = riding;
    if (MountedMoveSpeed(level, false, mount) > 7.0f)
        return u"Extremely Fast";
    return messages ? messages(MoveSpeedMessageId(level)) : std::u16string();
}

StatWindowFrame FillStatWindowFrame(const StatWindowState& state, const StatCharacterRecord& record,
                                    std::int32_t mouseX, std::int32_t mouseY, std::int32_t clientWidth,
                                    const MessageLookup& messages, const StatTextMeasure& measure)
{
    StatWindowFrame frame;
    if (!state.open)
        return frame;
    // Both callbacks may be empty: messages then become empty texts, and widths count 7 pixels per
    // UTF-16 unit.
    const auto text = [&](std::uint32_t id) { return messages ? messages(id) : std::u16string(); };
    const auto width = [&](const std::u16string& t)
    { return measure ? measure(t) : static_cast<std::int32_t>(t.size()) * 7; };
    const auto origin = StatWindowOrigin(state, clientWidth);
    frame.shown = true;
    frame.allocating = state.allocation.active;
    frame.x = origin[0];
    frame.y = origin[1];
    const auto centred = [&](std::u16string t, std::int32_t bx, std::int32_t by, std::int32_t bw,
                             std::uint32_t colour = 0xFFFFFFFFu)
    {
        // Measured here because the next line moves t away.
        const std::int32_t x = origin[0] + bx + (bw - width(t)) / 2;
        frame.texts.push_back({std::move(t), x, origin[1] + by + 2, colour});
    };
    const std::int32_t* v = record.values.data();
    const std::int32_t* b = record.bonuses.data();

    frame.level = record.level;
    frame.classIndex = record.classIndex > 5 ? -1 : record.classIndex;
    frame.name = record.name;
    centred(u"Lv." + Decimal(record.level) + u" " + record.name, 76, 52, 135);
    if (const std::uint32_t id = ClassNameMessageId(record.faction != 1, record.classIndex); id != 0)
    {
        frame.className = text(id);
        centred(frame.className, 61, 85, 68);
    }
    frame.modeLabel = text(RequirementNameMessageId(record.mode));
    centred(frame.modeLabel, 184, 85, 68);
    if (const KillRank rank = KillRankTitle(record.counters[0]); rank.found)
    {
        frame.rankTitle = rank.tier != 0 ? text(rank.tier) + u" " + text(rank.name) : text(rank.name);
        centred(frame.rankTitle, 61, 103, 182);
    }
    // Experience below the level start counts as 0. Widening to 64 bits before subtracting keeps
    // the difference from overflowing.
    frame.experienceInto = static_cast<std::int64_t>(std::max(v[12], v[13])) - v[13];
    frame.experienceSpan = v[14] < v[13] ? 0 : static_cast<std::int64_t>(v[14]) - v[13];
    centred(Decimal(frame.experienceInto), 61, 142, 91);
    centred(Decimal(frame.experienceSpan), 164, 142, 91);
    frame.texts.push_back({u"/", origin[0] + 161, origin[1] + 144, 0xFFFFFFFFu});
    frame.pointsLabel = text(480);
    frame.availablePoints = record.availablePoints;
    centred(Decimal(record.availablePoints) + u" " + frame.pointsLabel, 186, 245, 68);
    for (std::size_t k = 0; k < 6; ++k)
    {
        // k is the window row and stat the record index: row 1 shows stat 2, row 4 shows stat 1.
        // Names are numbered by row, values and bonuses by stat.
        const std::size_t stat = kStatRowOrder[k];
        frame.stats[k] = v[stat];
        frame.bonuses[k] = record.bonusValid ? b[stat] : 0;
        frame.statNames[k] = text(896 + static_cast<std::uint32_t>(k));
        const std::int32_t bx = k < 3 ? 61 : 184;
        const std::int32_t by = 186 + 18 * static_cast<std::int32_t>(k < 3 ? k : k - 3);
        const std::int32_t bonus = frame.bonuses[k];
        if (bonus == 0)
        {
            centred(Decimal(v[stat]), bx, by, 68);
            continue;
        }
        // The value and its bonus, centred together.
        const std::u16string value = Decimal(v[stat]);
        const std::u16string extra = (bonus > 0 ? u" + " : u" - ") + Decimal(std::llabs(bonus));
        // With widths of 12 and 24 the pair starts 16 pixels into the box, and the bonus follows
        // 12 pixels later.
        const std::int32_t x = origin[0] + bx + (68 - width(value) - width(extra)) / 2;
        frame.texts.push_back({value, x, origin[1] + by + 2, 0xFFFFFFFFu});
        frame.texts.push_back(
            {extra, x + width(value), origin[1] + by + 2, bonus > 0 ? 0xFFFFFF00u : 0xFFFF0000u});
    }
    frame.gaugeNumbers = record.gaugeNumbers;
    for (std::size_t g = 0; g < 3; ++g)
    {
        frame.gauges[g] = v[6 + g];
        frame.gaugeMaxima[g] = v[9 + g];
        frame.gaugeWidths[g] = GaugeBarWidth(v[6 + g], v[9 + g]);
        if (record.gaugeNumbers)
            centred(Decimal(v[6 + g]), 61, 294 + 18 * static_cast<std::int32_t>(g), 68);
    }
    frame.experienceBarWidth = ExperienceBarWidth(v[12], v[13], v[14]);
    frame.bonusValid = record.bonusValid;
    // Without valid bonuses these four texts are left out instead of showing zeros.
    if (record.bonusValid)
    {
        frame.attackText = Decimal(b[6]) + u" - " + Decimal(b[7]);
        frame.secondAttackText = Decimal(b[8]) + u" - " + Decimal(b[9]);
        frame.defence = b[10];
        frame.resistance = b[11];
        centred(frame.attackText, 184, 294, 68);
        centred(frame.secondAttackText, 184, 312, 68);
        centred(Decimal(b[10]), 184, 330, 68);
        centred(Decimal(b[11]), 184, 348, 68);
    }
    // Only an unset speed drops its line; level 0 is a real value and still gets a text.
    if (record.attackSpeed)
    {
        frame.attackSpeedText = text(AttackSpeedMessageId(*record.attackSpeed));
        centred(frame.attackSpeedText, 83, 379, 95);
    }
    if (record.moveSpeed)
    {
        frame.moveSpeedText = MoveSpeedText(*record.moveSpeed, record.riding, messages);
        centred(frame.moveSpeedText, 83, 397, 95);
    }
    frame.counters = record.counters;
    constexpr std::array<std::array<std::int32_t, 2>, 4> kCounterBoxes{{{61, 444}, {184, 444}, {61, 462}, {184, 462}}};
    for (std::size_t i = 0; i < 4; ++i)
        centred(Decimal(record.counters[i]), kCounterBoxes[i][0], kCounterBoxes[i][1], 68);

    const StatAllocation& allocation = state.allocation;
    frame.remainingPoints = allocation.active ? allocation.remaining : 0;
    if (allocation.active)
    {
        frame.pending = allocation.pending;
        centred(Decimal(allocation.remaining) + u" " + frame.pointsLabel, 280, 83, 68);
        // The first gap is 22 pixels and the others are 20, so the positions are listed and not
        // computed.
        constexpr std::array<std::int32_t, 6> kPendingRows{114, 136, 156, 176, 196, 216};
        for (std::size_t r = 0; r < 6; ++r)
        {
            char buffer[16];
            // The total after spending: the recorded stat without its bonus, plus the row's
            // pending points. An int takes at most 11 characters, so 16 bytes hold it and the
            // terminator.
            std::snprintf(buffer, sizeof buffer, "%3d", allocation.pending[r] + v[kStatRowOrder[r]]);
            frame.texts.push_back({Ascii(buffer), origin[0] + 336, origin[1] + kPendingRows[r],
                                   allocation.pending[r] != 0 ? 0xFFFFFF00u : 0xFFFFFFFFu});
        }
    }

    // Part states.
    const StatPartHit hover = StatWindowPartAt(mouseX - origin[0], mouseY - origin[1], allocation.active);
    // 0 is idle, 1 hovered, 2 pressed with the pointer still on it. A held part falls back to 0
    // once the pointer leaves.
    const auto stateOf = [&](StatPart kind, std::int32_t row) -> std::uint8_t
    {
        if (hover.kind != kind || hover.row != row)
            return 0;
        return state.pressActive && state.press.kind == kind && state.press.row == row ? 2 : 1;
    };
    frame.closeState = stateOf(StatPart::Close, 0);
    if (allocation.active)
    {
        frame.automaticState = stateOf(StatPart::Automatic, 0);
        frame.confirmState = stateOf(StatPart::Confirm, 0);
        frame.cancelState = stateOf(StatPart::Cancel, 0);
        for (std::int32_t r = 0; r < 6; ++r)
        {
            frame.plusStates[r] = stateOf(StatPart::Plus, r);
            frame.minusStates[r] = stateOf(StatPart::Minus, r);
        }
        // Keeps the preset list visible when the pointer slides off the button during a press.
        const bool automaticHeld = state.pressActive && state.press.kind == StatPart::Automatic;
        const std::optional<StatPresetRow> row = PresetRow(state.presets, record.mode, record.classIndex);
        if ((frame.automaticState != 0 || automaticHeld) && row)
        {
            frame.presetShown = true;
            for (std::size_t r = 0; r < 6; ++r)
                frame.presetTexts.push_back({frame.statNames[r] + u" " + Decimal((*row)[r]), origin[0] + 430,
                                             origin[1] + 73 + 17 * static_cast<std::int32_t>(r), 0xFFFFFFFFu});
        }
    }
    else
    {
        frame.distributeState = stateOf(StatPart::Distribute, 0);
    }
    return frame;
}

} // namespace native
