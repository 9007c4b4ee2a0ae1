/*
 * Leads a dead character from the moment of death to a resurrection request. DeathDialog::step
 * waits out the delay, gathers the facts once and lets ChooseResurrectionDialog pick the dialog;
 * press then passes each button to AnswerResurrectionDialog, which may send a value, swap in
 * another dialog or both. The dialog's state field keeps a second dialog from opening until step
 * sees the character alive. The place check, bag search and level-change parsing are separate
 * helpers that share no state with it.
 */
#include "client/world/resurrection.h"

#include "client/world/world_payloads.h"

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

bool UsableCoordinate(float value)
{
    return std::isfinite(value) && std::fabs(value) <= 1000000.0f;
}

bool FixedDialogMap(std::uint16_t map)
{
    return map == 105 || map == 108;
}

} // namespace

bool IsValidResurrectionPlace(const ResurrectionRecord& record)
{
    if (record.kind < 3 || record.kind > 5)
    {
        return false;
    }
    // For kinds 3 and 4 a zero stands in for y, so a NaN there does not reject the record; kind 5
    // needs a usable y as well.
    const float y = record.kind == 5 ? record.y : 0.0f;
    return UsableCoordinate(record.x) && UsableCoordinate(record.z) && UsableCoordinate(y);
}

ResurrectionDialog ChooseResurrectionDialog(const ResurrectionFacts& f)
{
    // A blocked player falls through and is treated as one without an item.
    if (f.hasItem != 0 && !f.blocked)
    {
        if (FixedDialogMap(f.mapId))
            return {2, 10067};
        if (f.identity != 3 && f.inParty)
            return {6, 800};
        return {5, 800};
    }
    if (f.identity != 3)
    {
        return {static_cast<std::uint8_t>(f.inParty ? 3 : 2), 10067};
    }
    if (f.blocked || FixedDialogMap(f.mapId))
    {
        return {2, 10067};
    }
    return {2, 10066};
}

ResurrectionAnswer AnswerResurrectionDialog(std::uint8_t kind, std::uint32_t button, std::uint8_t identity,
                                            std::uint8_t hasItem)
{
    ResurrectionAnswer answer;
    if (button != 1 && button != 2)
    {
        return answer;
    }
    auto sendAndClose = [&](std::uint8_t value)
    {
        answer.close = true;
        answer.send = true;
        answer.requestValue = value;
    };
    if (kind == 7)
    {
        sendAndClose(button == 1 ? 4 : 5);
    }
    else if (button == 1 && kind != 5 && kind != 6)
    {
        sendAndClose(2);
    }
    else if (button == 1)
    {
        // An ordinary item (1) with an identity other than 3 sends nothing yet: dialog 7 asks
        // first, and its buttons send 4 or 5.
        if (identity == 3 || hasItem == 2)
        {
            sendAndClose(4);
        }
        else
        {
            answer.close = true;
            answer.followUp = {7, 809};
            answer.hasFollowUp = true;
        }
    }
    else if (kind == 3 || kind == 6)
    {
        // Sends 3 and also names a follow-up; press lets the follow-up win over close, so the
        // window stays open as waiting dialog 4.
        sendAndClose(3);
        answer.followUp = {4, 10068};
        answer.hasFollowUp = true;
        answer.restartCountdown = true;
    }
    return answer;
}

WorldPacket BuildResurrectionRequest(std::uint32_t value)
{
    return {kOpcodeResurrectionRequest,
            {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

std::uint8_t FindResurrectionItem(const std::vector<BagSlotItem>& slots,
                                  const ResurrectionItemClassifier& classify)
{
    constexpr std::size_t kGroupSlots = 24;
    // Starts at slot 24 to skip group 0 and ends before slot 144 or at the end of a shorter list.
    // The first match decides: an ordinary item in slot 30 gives 1 even if slot 50 holds a
    // second-form one.
    for (std::size_t i = kGroupSlots; i < slots.size() && i < 6 * kGroupSlots; ++i)
    {
        if (!slots[i].occupied)
            continue;
        const auto [kind, secondForm] = classify(slots[i].type, slots[i].id);
        if (kind == '%' || kind == 'q')
            return secondForm ? 2 : 1;
    }
    return 0;
}

void AccumulateWholeSeconds(std::uint32_t& elapsedMs, std::uint32_t& lastTickMs, std::uint32_t nowMs)
{
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x300 is 1024 ms.
    // Below 1000 ms lastTickMs is left alone, so short frames add up instead of being lost.
    const std::uint32_t passed = nowMs - lastTickMs;
    if (passed >= 1000u)
    {
        elapsedMs += passed;
        lastTickMs = nowMs;
    }
}

std::int32_t RemainingSeconds(std::int32_t countdownSeconds, std::uint32_t elapsedMs)
{
    // Widened to 64 bits so that an overrun goes negative and is clamped, rather than wrapping as
    // unsigned. With 180 s and 2999 ms elapsed, 178 remain.
    const std::int64_t left = static_cast<std::int64_t>(countdownSeconds) - elapsedMs / 1000u;
    return left > 0 ? static_cast<std::int32_t>(left) : 0;
}

LevelChangeFrame ParseLevelChange(const WorldPacket& packet)
{
    if (!IsLevelChangeFrame(packet))
    {
        throw std::runtime_error("Not an original level change frame");
    }
    return {PayloadU32At(packet.payload, 0), PayloadU16At(packet.payload, 4), packet.opcode == 0x051E};
}

bool IsLevelChangeFrame(const WorldPacket& packet)
{
    return packet.opcode == 0x0508 || packet.opcode == 0x051E;
}

std::string FillValuePlaceholder(const std::string& text, std::uint16_t value)
{
    std::string out = text;
    const std::size_t at = out.find("<v>");
    if (at != std::string::npos)
    {
        out.replace(at, 3, std::to_string(value));
    }
    return out;
}

bool DeathDialog::step(bool dead, float dt, std::uint32_t nowMs,
                       const std::function<ResurrectionFacts()>& facts)
{
    if (!dead)
    {
        reset();
        return false;
    }
    if (state == 0)
    {
        timer += dt;
        if (timer > kDeathDialogDelaySeconds)
        {
            state = 2;
            // Without a callback the default facts apply, which give dialog 2 with message 10067.
            const ResurrectionFacts known = facts ? facts() : ResurrectionFacts{};
            dialog = ChooseResurrectionDialog(known);
            itemKind = known.blocked ? 0 : known.hasItem;
            open = true;
            countdownSeconds = kDeathDialogCountdownSeconds;
            elapsedMs = 0;
            // Starts the count at the opening; otherwise the first later frame would add all the
            // time since tick 0.
            lastTickMs = nowMs;
            return true;
        }
        return false;
    }
    // The waiting dialog that follows a sent choice counts down too.
    if (open)
    {
        AccumulateWholeSeconds(elapsedMs, lastTickMs, nowMs);
    }
    return false;
}

std::optional<WorldPacket> DeathDialog::press(std::uint32_t button, std::uint8_t identity,
                                              std::uint8_t hasItem, std::uint32_t nowMs)
{
    if (!open)
    {
        return std::nullopt;
    }
    const ResurrectionAnswer answer = AnswerResurrectionDialog(dialog.kind, button, identity, hasItem);
    // Tested before close, because an answer can carry both and the dialog must then be replaced,
    // not shut.
    if (answer.hasFollowUp)
    {
        dialog = answer.followUp;
    }
    else if (answer.close)
    {
        open = false;
    }
    if (answer.restartCountdown)
    {
        countdownSeconds = kDeathDialogWaitSeconds;
        elapsedMs = 0;
        lastTickMs = nowMs;
    }
    if (!answer.send)
    {
        return std::nullopt;
    }
    // Once a choice went out no new dialog opens until the character lives again.
    state = 3;
    return BuildResurrectionRequest(answer.requestValue);
}

// Assigning a fresh value returns every field to its default, including state, so the next death
// starts its delay from zero.
void DeathDialog::reset()
{
    *this = DeathDialog{};
}

} // namespace native
