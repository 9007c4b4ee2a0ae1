// The party mini-bar and the resurrection dialog inside the application: their facts gathered
// from the world state once a frame, their records for the interface pass and their mouse input.

#include "client/app/client_application.h"

#include "client/app/frame_clock.h"
#include "client/app/mouse_routing.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/window_layout.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"

#include "platform/codepage.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <tuple>

namespace native
{
namespace
{

using PartyLock = std::lock_guard<std::mutex>;

// Names are at most 21 bytes of game text, cut at the first zero.
std::u16string MemberName(const std::string& name)
{
    // With no zero in the name, find gives npos and the minimum falls back to 21; substr then
    // stops at the real end. Thirty bytes without a zero keep the first 21, while "Ann" followed
    // by a zero and leftovers keeps 3.
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

// The dialog's texts are measured in the 13-pixel actor-name font, made on first use; a machine
// without it measures an average glyph instead.
ActorNameFont* DialogFont()
{
    static std::unique_ptr<ActorNameFont> font;
    static bool tried = false;
    if (!tried)
    {
        // Set before the attempt, so a font that fails to load is tried and logged once, not again
        // at each measurement; from then on the null pointer selects the fallback sizes.
        tried = true;
        try
        {
            font = std::make_unique<ActorNameFont>(13);
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("interface: the death dialog measures an average glyph: %s", failure.what());
        }
    }
    return font.get();
}

// Without the font each UTF-16 unit counts as 7 pixels, so ten units give 70. Empty text never
// reaches the font and measures 0.
std::int32_t DialogTextWidth(std::u16string_view text)
{
    if (ActorNameFont* font = DialogFont(); font != nullptr && !text.empty())
        return font->measureWidth(text);
    return static_cast<std::int32_t>(text.size()) * 7;
}

// One digit stands for every text, so the dialog works with a single line height whatever it
// shows.
std::int32_t DialogTextHeight()
{
    if (ActorNameFont* font = DialogFont())
        return font->measureHeight(u"0");
    return 13;
}

} // namespace

// Copies what the bar needs out of the world state, so drawing and hit testing can run after the
// lock is released. Both the frame and a click call it. It locks the state's mutex itself, so a
// caller must not already hold it. Without a world state the facts come back empty.
PartyBarFacts ClientApplication::partyBarFacts() const
{
    PartyBarFacts facts;
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr)
        return facts;
    // The skill table says which effects are known, their icons and which ones harm.
    const SkillState& ownSkills = world_->frame().ownSkills;
    // An effect missing from the skill table, or met before the tables exist, still gets an entry
    // with its id and level, but is not marked known.
    const auto effectFacts = [&ownSkills](std::uint16_t skillId, std::uint8_t level)
    {
        PartyEffectFacts e;
        e.skillId = skillId;
        e.level = level;
        if (ownSkills.tables != nullptr)
            if (const SkillLevel* definition = FindSkillDefinition(*ownSkills.tables, skillId, level))
            {
                e.known = true;
                e.icon = SkillIconNumber(*definition);
                // Level 100 is enough by itself, whatever the target kind: level 100 with kind 1
                // harms, level 5 with kind 3 harms, level 5 with kind 1 does not.
                e.harmful = level == 100 || SkillTargetKind(*definition) == 3; // monster skills harm
            }
        return e;
    };
    facts.showIncomingHeal = world_->combatTextSettings().incomingHeal;
    // Held until the function returns. The mutex is not recursive, so nothing called from the loop
    // below may lock it again.
    PartyLock lock(state->mutex);
    const Party& party = state->party;
    facts.inParty = party.inParty;
    facts.leaderId = party.leaderId;
    for (const PartyMember& member : party.members)
    {
        PartyMemberFacts m;
        m.id = static_cast<std::uint32_t>(member.id);
        // The player's own row is filled from the player's own status and active effects; the
        // other rows rely on what the party list carries.
        m.own = m.id == state->ownCharacterId;
        if (m.own)
        {
            const PlayerStatus& own = state->ownStatus;
            // The party list's name stands in while the own name is still empty.
            m.name = MemberName(state->ownName.empty() ? member.name : state->ownName);
            m.level = own.level;
            m.classId = own.classId;
            m.health = own.hp;
            m.mana = own.mp;
            m.stamina = own.sp;
            m.maxHealth = own.maxHp;
            m.maxMana = own.maxMp;
            m.maxStamina = own.maxSp;
            m.ascensionRank = state->ownModeBadge.present ? state->ownModeBadge.level : 0;
            // The own effects in their stored order; a frozen entry is one the bar never shows.
            for (const auto& [key, effect] : ownSkills.activeEffects)
            {
                PartyEffectFacts e = effectFacts(effect.skillId, effect.level);
                // A frozen effect stays in the list with a mark instead of being skipped, which
                // leaves the hiding to the code that reads the facts.
                e.hidden = effect.frozen != 0;
                m.effects.push_back(e);
            }
        }
        else
        {
            m.name = MemberName(member.name);
            m.level = member.level;
            m.classId = member.characterClass;
            // The row holds the three current values first and their maxima in the same order
            // after them, so the maximum of entry i is entry i + 3.
            const std::array<std::uint32_t, 6> gauges = PartyGaugeRow(member);
            m.health = gauges[0];
            m.mana = gauges[1];
            m.stamina = gauges[2];
            m.maxHealth = gauges[3];
            m.maxMana = gauges[4];
            m.maxStamina = gauges[5];
            for (const PartyEffect& effect : member.effects)
                m.effects.push_back(effectFacts(effect.skillId, effect.skillLevel));
        }
        // Another member's rank comes from the characters nearby, so a member out of sight, or one
        // without a badge, keeps the default rank.
        if (!m.own)
            if (const auto found = state->nearbyCharacters.characters.find(m.id);
                found != state->nearbyCharacters.characters.end() && found->second.modeBadge.present)
                m.ascensionRank = found->second.modeBadge.level;
        m.pendingHeal = state->pendingAmounts.sumFor(m.id);
        facts.members.push_back(std::move(m));
    }
    return facts;
}

// Runs the three windows in turn: party bar, warning window, resurrection dialog. The dialog comes
// last because the function returns early when it is closed; anything added after that return
// would be skipped on most frames.
void ClientApplication::fillPartyWindows(UiFrameSnapshot& snapshot)
{
    if (!world_ || !world_->inWorld())
    {
        // Forgetting that the bar was shown makes its next appearance in a world write the log
        // line again.
        partyBarShown_ = false;
        UpdateWarningWindow(warningWindow_, false, 0, {});
        return;
    }
    WindowRouting& pointer = routing();
    const std::int32_t width = pointer.viewportWidth;
    const std::int32_t height = pointer.viewportHeight;
    // The stored position is read for a given viewport size, so this waits until there is one. It
    // happens once; later frames keep the position the player has dragged the bar to.
    if (!partyBarLoaded_ && width > 0 && height > 0)
    {
        std::tie(partyBar_.x, partyBar_.y) = ReadPartyMiniBarPosition(configPath_, width, height);
        partyBarLoaded_ = true;
    }
    const PartyBarFacts facts = partyBarFacts();
    NotePartyMemberCount(partyBar_, facts.members.size());
    // Harmful effects pulse once a second.
    const double seconds = static_cast<double>(MonotonicNanoseconds()) / 1e9;
    // The sine moves alpha between 96 and about 192: 144 at a whole second, near 192 a quarter
    // second later, 96 at three quarters. Shifted above white, 144 becomes 0x90FFFFFF.
    const std::uint32_t alpha = static_cast<std::uint32_t>(96 + 96 * (0.5 + 0.5 * std::sin(seconds * 6.2832)));
    std::optional<PartyBarHover> hovered;
    // The builder also reports the effect under the pointer through its last argument, and the
    // tooltip below depends on it.
    snapshot.partyWindow = BuildPartyWindowView(partyBar_, facts, pointer.pointer[0], pointer.pointer[1],
                                                (alpha << 24) | 0xFFFFFFu, &hovered);
    if (hovered)
        if (const SkillTables* tables = world_->frame().ownSkills.tables)
        {
            // Messages are held as wide text but the tooltip lines take game text, hence the
            // conversion back.
            const MessageSource messages = [this](std::uint32_t id)
            { return WideToGameText(messageWide(id)); };
            snapshot.partyWindow.tooltip = SkillTooltipPieces(
                SkillTooltipLines(FindSkillDefinition(*tables, hovered->skillId, hovered->level), 5, 0,
                                  pointer.pointer[0], pointer.pointer[1], width, height, messages));
        }
    // Compares with the previous frame, so the line is written when the bar appears or its member
    // count changes and not on every frame. The two fields must therefore be updated after this
    // test.
    if (snapshot.partyWindow.open && (!partyBarShown_ || facts.members.size() != partyBarRows_))
    {
        std::string names;
        for (const PartyRowView& row : snapshot.partyWindow.rows)
            names += " " + platform::Utf16ToUtf8(row.name);
        SessionLogPrintf("party: bar shows %zu members at %d,%d:%s", snapshot.partyWindow.rows.size(), partyBar_.x,
                         partyBar_.y, names.c_str());
    }
    partyBarShown_ = snapshot.partyWindow.open;
    // Dragging the bar uses this count too, so a drag works with the rows of the last frame built.
    partyBarRows_ = facts.members.size();

    const auto [figures, map] = warningFacts();
    // Must come before the texts are gathered, since the window's open state decides whether a
    // name is looked up at all.
    UpdateWarningWindow(warningWindow_, true, map, figures);
    WarningWindowTexts warningTexts;
    {
        const MessageTable* messages = frontEnd_->messages();
        warningTexts.counterLabel = MessageMapText(messages, 8036);
        warningTexts.nameLabel = MessageMapText(messages, 8056);
        warningTexts.secondLabel = MessageMapText(messages, 8055);
        if (WorldState* state = world_->worldState(); state != nullptr && warningWindow_.open)
        {
            // warningFacts has already released this same mutex. The lock covers only the name
            // lookup: the own name first, then the characters nearby; if neither has one, the name
            // stays unset.
            PartyLock lock(state->mutex);
            if (figures.nameId == state->ownCharacterId && !state->ownName.empty())
                warningTexts.name = MemberName(state->ownName);
            else if (const auto found = state->nearbyCharacters.characters.find(figures.nameId);
                     found != state->nearbyCharacters.characters.end() && !found->second.name.empty())
                warningTexts.name = MemberName(found->second.name);
        }
    }
    snapshot.warningWindow = BuildWarningWindowView(warningWindow_, map, figures, warningTexts);

    const WorldActors* actors = world_->actors();
    const DeathDialog* death = actors ? &actors->deathDialog() : nullptr;
    const bool open = death != nullptr && death->open;
    // Logged on the change from closed to open only; the field set next remembers this frame's
    // state for the following one.
    if (open && !deathDialogShown_)
        SessionLogPrintf("world: death dialog opened (kind %u, message %u)", death->dialog.kind, death->dialog.message);
    deathDialogShown_ = open;
    if (!open)
    {
        // A button held down when the dialog closes is forgotten, so the press cannot carry over
        // into the next dialog.
        resurrectionWindow_.pressedButton = 0;
        return;
    }
    ResurrectionDialogTexts texts;
    const MessageTable* messages = frontEnd_->messages();
    texts.message = MessageMapText(messages, death->dialog.message);
    texts.countdownWord = MessageMapText(messages, 10003);
    texts.label = [messages](std::uint32_t id) { return MessageMapText(messages, id); };
    snapshot.resurrectionDialog = BuildResurrectionDialogView(
        true, death->dialog.kind, death->remainingSeconds(), resurrectionWindow_, texts, DialogTextWidth,
        DialogTextHeight(), pointer.pointer[0], pointer.pointer[1], width, height);
}

// Offers one mouse call to the windows and returns whether it was taken. The world state is
// checked here for all cases, which is what lets the mouse release below dereference it.
bool ClientApplication::partyWindowInput(InputCall which, const InputArgs& args)
{
    if (!world_ || !world_->inWorld() || world_->worldState() == nullptr)
        return false;
    const WindowRouting& pointer = routing();
    const std::int32_t width = pointer.viewportWidth;
    const std::int32_t height = pointer.viewportHeight;
    switch (which)
    {
    case InputCall::OpenPlayerMenuAtCursor:
    {
        // The hit test uses facts gathered now, not those of the last frame, so a member who has
        // just left cannot be picked. Whether the press was taken is reported apart from whether
        // it picked a member.
        const PartyBarPress press = ClickPartyMiniBar(partyBar_, partyBarFacts(), args.x, args.y, args.flag);
        if (press.pick)
        {
            world_->frame().targets.select(TargetKey{kTargetPlayer, press.pick->id, 0});
            SessionLogPrintf("party: member %u (%s) chosen%s", press.pick->id,
                             platform::Utf16ToUtf8(press.pick->name).c_str(),
                             press.pick->menu ? ", player menu asked" : "");
            // The right button opens the player menu for that member at the pointer.
            if (press.pick->menu)
                openPlayerMenuForMember(press.pick->id, press.pick->name, args.x, args.y);
        }
        return press.taken;
    }
    case InputCall::dragPartyList:
        return DragPartyMiniBar(partyBar_, partyBarRows_, args.x, args.y, args.flag, width, height);
    case InputCall::endPartyListDrag:
        return EndPartyMiniBarDrag(partyBar_);
    case InputCall::dragMovableWindow:
        DragWarningWindow(warningWindow_, args.x, args.y, width, height);
        // Reported as not taken even when the warning window follows the pointer, so the drag is
        // not claimed from other windows.
        return false;
    case InputCall::centredNoticeMouseDown:
    {
        // The warning window is asked before the resurrection dialog, on press and on release
        // alike; a press it takes never reaches the dialog's buttons.
        if (PressWarningWindow(warningWindow_, warningFacts().second, args.x, args.y))
            return true;
        const WorldActors* actors = world_->actors();
        if (actors == nullptr)
            return false;
        const DeathDialog& death = actors->deathDialog();
        return PressResurrectionButton(resurrectionWindow_, death.open, death.dialog.kind, width, height, args.x,
                                       args.y);
    }
    case InputCall::centredNoticeMouseUp:
    {
        WarningWindowEffects effects;
        if (ReleaseWarningWindow(warningWindow_, args.x, args.y, effects))
        {
            applyWarningEffects(effects);
            return true;
        }
        WorldActors* actors = world_->mutableActors();
        if (actors == nullptr)
            return false;
        const DeathDialog& death = actors->deathDialog();
        bool taken = false;
        const std::int32_t button = ReleaseResurrectionButton(resurrectionWindow_, death.open, death.dialog.kind,
                                                              width, height, args.x, args.y, taken);
        // Zero means no button was chosen, yet the release may still count as taken.
        if (button != 0)
        {
            // Copied first because death refers to the actors' live dialog, which answering it may
            // change; the log line then names the kind that was answered.
            const std::uint8_t kind = death.dialog.kind;
            // Nanoseconds become milliseconds cut to 32 bits, which wrap about every 49.7 days:
            // 5,000,000,000 ms becomes 705,032,704.
            const std::uint32_t nowMs = static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000);
            actors->pressDeathDialog(*world_->worldState(), static_cast<std::uint32_t>(button), nowMs);
            SessionLogPrintf("world: death dialog kind %u button %d chosen", kind, button);
        }
        return taken;
    }
    default:
        return false;
    }
}

// Shared by drawing and by the press test, so both judge the window by the same source. It takes
// the state's mutex for the map id, so it must not be called with that lock held. Outside a world
// it returns default figures and map 0.
std::pair<WarningFigures, std::uint16_t> ClientApplication::warningFacts() const
{
    WarningFigures figures;
    std::uint16_t map = 0;
    if (!world_ || !world_->inWorld())
        return {figures, map};
    const std::array<std::uint32_t, 3>& shown = world_->guild().model.panelFigures;
    figures = WarningFigures{shown[0], shown[1], shown[2]};
    if (WorldState* state = world_->worldState())
    {
        PartyLock lock(state->mutex);
        map = state->serverMapId;
    }
    return {figures, map};
}

void ClientApplication::applyWarningEffects(const WarningWindowEffects& effects)
{
    if (effects.sound && audio_)
        audio_->playUiSound(*effects.sound, 1.0f);
    if (effects.dismissedLine && world_)
        world_->addChatLine(22, kWarningDismissedMessage);
    // A sound goes with the window opening or closing, so it also triggers the log line, even with
    // no audio present. The release has already updated the window, so its open flag is the new
    // state.
    if (effects.sound)
        SessionLogPrintf("world: warning window %s", warningWindow_.open ? "opened" : "closed");
}

void ClientApplication::savePartyBarPosition()
{
    const WindowRouting& state = routing();
    // A position that was never read is not written, which keeps the stored one from being
    // replaced by the bar's starting values. The viewport size goes along because reading the
    // position back takes one too.
    if (partyBarLoaded_ && state.viewportWidth > 0 && state.viewportHeight > 0)
        SavePartyMiniBarPosition(configPath_, state.viewportWidth, state.viewportHeight, {partyBar_.x, partyBar_.y});
}

} // namespace native
