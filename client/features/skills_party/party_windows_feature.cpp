// The party mini-bar, the warning window and the resurrection dialog: their facts gathered from
// the world state once a frame, their records for the interface pass and their mouse input.

#include "client/features/skills_party/party_windows_feature.h"

#include "client/audio/game_audio.h"
#include "client/data/tables/skill_tables.h"
#include "client/features/skills_party/player_card_feature.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_state.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/window_layout.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/guild_model.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"
#include "client/world/world_targets.h"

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
    // The cut is made on the bytes, before the conversion to wide text. Without a zero, find gives
    // the largest size and min turns it into 21; substr then stops at the end of a shorter name.
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

// The dialog's texts are measured in the 13-pixel actor-name font, made on first use; a machine
// without it measures an average glyph instead.
ActorNameFont* DialogFont()
{
    // Both statics last for the whole run, and callers borrow the pointer. Null tells them to fall
    // back to fixed sizes.
    static std::unique_ptr<ActorNameFont> font;
    static bool tried = false;
    if (!tried)
    {
        // Set before the attempt, so a font that fails to load is tried and logged once and not on
        // every measurement.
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

// Empty text measures 0 through the fallback line. Without the font, ten characters count as 70
// pixels.
std::int32_t DialogTextWidth(std::u16string_view text)
{
    if (ActorNameFont* font = DialogFont(); font != nullptr && !text.empty())
        return font->measureWidth(text);
    return static_cast<std::int32_t>(text.size()) * 7;
}

std::int32_t DialogTextHeight()
{
    if (ActorNameFont* font = DialogFont())
        return font->measureHeight(u"0");
    return 13;
}

} // namespace

// Copies everything the bar needs while the world state is locked, so the caller can lay out and
// hit-test the result afterwards without the lock. Without a world state the facts stay empty. The
// caller must not already hold the mutex, as a std::mutex cannot be locked twice by one thread.
PartyBarFacts PartyWindowsFeature::partyBarFacts()
{
    PartyBarFacts facts;
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return facts;
    // The skill table says which effects are known, their icons and which ones harm.
    const SkillState& ownSkills = link_.ownSkills();
    // An effect without a table or a record keeps its id and level, but known, icon and harmful
    // stay at their defaults. The lambda holds a reference to the own skills and is used within
    // this call.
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
                e.harmful = level == 100 || SkillTargetKind(*definition) == 3; // monster skills harm
            }
        return e;
    };
    facts.showIncomingHeal = link_.incomingHealShown();
    // Held until the return, because the members, the own status, the nearby characters and the
    // pending amounts all come from the world state.
    PartyLock lock(state->mutex);
    const Party& party = state->party;
    facts.inParty = party.inParty;
    facts.leaderId = party.leaderId;
    for (const PartyMember& member : party.members)
    {
        PartyMemberFacts m;
        m.id = static_cast<std::uint32_t>(member.id);
        m.own = m.id == state->ownCharacterId;
        if (m.own)
        {
            // The own row takes its level, class and gauges from the character's own status and
            // not from the party entry. The party's name serves while the own name is empty.
            const PlayerStatus& own = state->ownStatus;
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
                e.hidden = effect.frozen != 0;
                m.effects.push_back(e);
            }
        }
        else
        {
            m.name = MemberName(member.name);
            m.level = member.level;
            m.classId = member.characterClass;
            // The row holds the three current values first and then the three maxima, in the same
            // order of health, mana and stamina.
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
        // Other members show a rank when they are among the nearby characters and have a badge.
        // For the rest the field keeps its default.
        if (!m.own)
            if (const auto found = state->nearbyCharacters.characters.find(m.id);
                found != state->nearbyCharacters.characters.end() && found->second.modeBadge.present)
                m.ascensionRank = found->second.modeBadge.level;
        m.pendingHeal = state->pendingAmounts.sumFor(m.id);
        facts.members.push_back(std::move(m));
    }
    return facts;
}

bool PartyWindowsFeature::inWorld() { return context_.inWorld(); }

// Clearing partyBarShown_ makes the bar count as newly opened after the next world entry, so its
// log line is written again.
void PartyWindowsFeature::fillOffWorld()
{
    partyBarShown_ = false;
    UpdateWarningWindow(warningWindow_, false, 0, {});
}

// Runs once a frame and fills three parts of the snapshot in turn: the party bar, the warning
// window and the resurrection dialog. It also keeps the shown flags and the row count that the
// next frame and the mouse methods read. The early return for a closed death dialog must stay
// after the other two parts.
void PartyWindowsFeature::fill(UiFrameSnapshot& snapshot)
{
    if (!inWorld())
    {
        fillOffWorld();
        return;
    }
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    const auto [width, height] = context_.viewport();
    // The saved position is read once, and not before the viewport has a size, since the reading
    // depends on width and height.
    if (!partyBarLoaded_ && width > 0 && height > 0)
    {
        std::tie(partyBar_.x, partyBar_.y) = ReadPartyMiniBarPosition(context_.configPath(), width, height);
        partyBarLoaded_ = true;
    }
    const PartyBarFacts facts = partyBarFacts();
    NotePartyMemberCount(partyBar_, facts.members.size());
    // Harmful effects pulse once a second.
    const double seconds = static_cast<double>(context_.nowNanoseconds()) / 1e9;
    // The factor 6.2832 is about two pi, which makes one full wave a second. The alpha moves
    // between 96 and 192, so it fits the top byte it is shifted into, above a white colour.
    const std::uint32_t alpha = static_cast<std::uint32_t>(96 + 96 * (0.5 + 0.5 * std::sin(seconds * 6.2832)));
    std::optional<PartyBarHover> hovered;
    snapshot.partyWindow = BuildPartyWindowView(partyBar_, facts, pointer[0], pointer[1],
                                                (alpha << 24) | 0xFFFFFFu, &hovered);
    // The tooltip needs a hovered effect and loaded tables. The hover is reported by the view
    // built just above, so this step has to follow it.
    if (hovered)
        if (const SkillTables* tables = link_.ownSkills().tables)
        {
            const MessageSource messages = [this](std::uint32_t id)
            { return WideToGameText(context_.message(id)); };
            snapshot.partyWindow.tooltip = SkillTooltipPieces(
                SkillTooltipLines(FindSkillDefinition(*tables, hovered->skillId, hovered->level), 5, 0,
                                  pointer[0], pointer[1], width, height, messages));
        }
    // Logs when the bar opens or its member count changes, not on each frame. The comparison uses
    // last frame's values, so the two assignments after this block must not move above it.
    if (snapshot.partyWindow.open && (!partyBarShown_ || facts.members.size() != partyBarRows_))
    {
        std::string names;
        for (const PartyRowView& row : snapshot.partyWindow.rows)
        {
            names += ' ';
            names += platform::Utf16ToUtf8(row.name);
        }
        SessionLogPrintf("party: bar shows %zu members at %d,%d:%s", snapshot.partyWindow.rows.size(), partyBar_.x,
                         partyBar_.y, names.c_str());
    }
    partyBarShown_ = snapshot.partyWindow.open;
    // This count is also what barDrag uses between frames.
    partyBarRows_ = facts.members.size();

    const auto [figures, map] = warningFacts();
    // The window's state is updated before the texts are gathered, because the name is looked up
    // just for an open window and the view is built from the same state.
    UpdateWarningWindow(warningWindow_, true, map, figures);
    WarningWindowTexts warningTexts;
    {
        const MessageTable* messages = context_.frontEnd().messages();
        warningTexts.counterLabel = MessageMapText(messages, 8036);
        warningTexts.nameLabel = MessageMapText(messages, 8056);
        warningTexts.secondLabel = MessageMapText(messages, 8055);
        if (WorldState* state = context_.worldState(); state != nullptr && warningWindow_.open)
        {
            // The lock covers the name lookup and ends with the block, before the view is built.
            // The own name comes first, then a nearby character; if neither has one, the name
            // stays empty.
            PartyLock lock(state->mutex);
            if (figures.nameId == state->ownCharacterId && !state->ownName.empty())
                warningTexts.name = MemberName(state->ownName);
            else if (const auto found = state->nearbyCharacters.characters.find(figures.nameId);
                     found != state->nearbyCharacters.characters.end() && !found->second.name.empty())
                warningTexts.name = MemberName(found->second.name);
        }
    }
    snapshot.warningWindow = BuildWarningWindowView(warningWindow_, map, figures, warningTexts);

    const WorldActors* actors = link_.actors();
    const DeathDialog* death = actors ? &actors->deathDialog() : nullptr;
    const bool open = death != nullptr && death->open;
    // Compares with last frame's flag, so each opening is logged once.
    if (open && !deathDialogShown_)
        SessionLogPrintf("world: death dialog opened (kind %u, message %u)", death->dialog.kind, death->dialog.message);
    deathDialogShown_ = open;
    if (!open)
    {
        // Forgets a held button when the dialog closes, so that a press begun on one dialog cannot
        // be finished on the next.
        resurrectionWindow_.pressedButton = 0;
        return;
    }
    ResurrectionDialogTexts texts;
    const MessageTable* messages = context_.frontEnd().messages();
    texts.message = MessageMapText(messages, death->dialog.message);
    texts.countdownWord = MessageMapText(messages, 10003);
    texts.label = [messages](std::uint32_t id) { return MessageMapText(messages, id); };
    // The pointer and the viewport size go in with the window state. The press and release methods
    // pass the same viewport, which they need to find the buttons where they are drawn.
    snapshot.resurrectionDialog = BuildResurrectionDialogView(
        true, death->dialog.kind, death->remainingSeconds(), resurrectionWindow_, texts, DialogTextWidth,
        DialogTextHeight(), pointer[0], pointer[1], width, height);
}

// Gathers the facts anew, so the click is tested against the members of this moment and not those
// of the last frame. The return value says whether the bar took the click, which is separate from
// whether a member was picked.
bool PartyWindowsFeature::barPress(std::int32_t x, std::int32_t y, bool right)
{
    if (!inWorld() || context_.worldState() == nullptr)
        return false;
    const PartyBarPress press = ClickPartyMiniBar(partyBar_, partyBarFacts(), x, y, right);
    if (press.pick)
    {
        // The target is selected for either button; the player menu is an addition for a pick that
        // asks for it.
        link_.selectTarget(TargetKey{kTargetPlayer, press.pick->id, 0});
        SessionLogPrintf("party: member %u (%s) chosen%s", press.pick->id,
                         platform::Utf16ToUtf8(press.pick->name).c_str(),
                         press.pick->menu ? ", player menu asked" : "");
        // The right button opens the player menu for that member at the pointer.
        if (press.pick->menu)
            playerCard_.openMenuForMember(press.pick->id, press.pick->name, x, y);
    }
    return press.taken;
}

// Takes the row count from the last fill instead of gathering the facts again, so dragging needs
// no lock on the world state.
bool PartyWindowsFeature::barDrag(std::int32_t x, std::int32_t y, bool held)
{
    if (!inWorld() || context_.worldState() == nullptr)
        return false;
    const auto [width, height] = context_.viewport();
    return DragPartyMiniBar(partyBar_, partyBarRows_, x, y, held, width, height);
}

// The conditions are tested in order, so the bar's drag state is not touched outside the world.
bool PartyWindowsFeature::endBarDrag()
{
    return inWorld() && context_.worldState() != nullptr && EndPartyMiniBarDrag(partyBar_);
}

void PartyWindowsFeature::dragWarningWindow(std::int32_t x, std::int32_t y)
{
    if (!inWorld() || context_.worldState() == nullptr)
        return;
    const auto [width, height] = context_.viewport();
    DragWarningWindow(warningWindow_, x, y, width, height);
}

// Offers the press to the warning window first. The resurrection dialog gets it if that window
// does not take it, and the release below follows the same order.
bool PartyWindowsFeature::centredNoticeDown(std::int32_t x, std::int32_t y)
{
    if (!inWorld() || context_.worldState() == nullptr)
        return false;
    if (PressWarningWindow(warningWindow_, warningFacts().second, x, y))
        return true;
    const WorldActors* actors = link_.actors();
    if (actors == nullptr)
        return false;
    const auto [width, height] = context_.viewport();
    const DeathDialog& death = actors->deathDialog();
    // The open flag and the kind are passed along, so the dialog's own rules decide whether there
    // is a button under the pointer.
    return PressResurrectionButton(resurrectionWindow_, death.open, death.dialog.kind, width, height, x, y);
}

bool PartyWindowsFeature::centredNoticeUp(std::int32_t x, std::int32_t y)
{
    WorldState* state = context_.worldState();
    if (!inWorld() || state == nullptr)
        return false;
    WarningWindowEffects effects;
    // A release taken by the warning window ends here and does not reach the death dialog. Its
    // effects are carried out first.
    if (ReleaseWarningWindow(warningWindow_, x, y, effects))
    {
        applyWarningEffects(effects);
        return true;
    }
    WorldActors* actors = link_.actors();
    if (actors == nullptr)
        return false;
    const auto [width, height] = context_.viewport();
    const DeathDialog& death = actors->deathDialog();
    bool taken = false;
    // The button number and taken are separate answers: 0 means no button was chosen, while taken
    // tells the caller whether the release was used up.
    const std::int32_t button =
        ReleaseResurrectionButton(resurrectionWindow_, death.open, death.dialog.kind, width, height, x, y, taken);
    if (button != 0)
    {
        // Copied before the press, because death refers to the actors' own dialog, which the call
        // below is free to change. The log line then names the kind that was answered.
        const std::uint8_t kind = death.dialog.kind;
        // Nanoseconds are divided down to whole milliseconds, so 2500000 gives 2. The cast keeps
        // the low 32 bits, which start again from 0 after about 49.7 days.
        const std::uint32_t nowMs = static_cast<std::uint32_t>(context_.nowNanoseconds() / 1'000'000);
        actors->pressDeathDialog(*state, static_cast<std::uint32_t>(button), nowMs);
        SessionLogPrintf("world: death dialog kind %u button %d chosen", kind, button);
    }
    return taken;
}

// Passes the effects of the toggle to the same method that serves a mouse release, so both ways
// give the same sound, chat line and log entry.
void PartyWindowsFeature::toggleWarningWindow()
{
    applyWarningEffects(ToggleWarningWindow(warningWindow_, warningFacts().second));
}

// Returns the three panel figures and the server's map id. Outside the world all of them are zero
// or default, and without a world state the map stays 0. It takes the world state's mutex, so it
// must not be called with that lock held.
std::pair<WarningFigures, std::uint16_t> PartyWindowsFeature::warningFacts()
{
    WarningFigures figures;
    std::uint16_t map = 0;
    if (!inWorld())
        return {figures, map};
    const std::array<std::uint32_t, 3>& shown = link_.guild().panelFigures;
    figures = WarningFigures{shown[0], shown[1], shown[2]};
    if (WorldState* state = context_.worldState())
    {
        PartyLock lock(state->mutex);
        map = state->serverMapId;
    }
    return {figures, map};
}

// Must run after the window has changed, because the log line reads its new open state. A sound
// marks that change, so the line is written even when there is no audio to play it. The chat line
// for a dismissal depends on its own flag.
void PartyWindowsFeature::applyWarningEffects(const WarningWindowEffects& effects)
{
    if (effects.sound)
        if (GameAudio* audio = context_.audio())
            audio->playUiSound(*effects.sound, 1.0f);
    if (effects.dismissedLine)
        link_.addChatLine(22, kWarningDismissedMessage);
    if (effects.sound)
        SessionLogPrintf("world: warning window %s", warningWindow_.open ? "opened" : "closed");
}

void PartyWindowsFeature::savePartyBarPosition()
{
    const auto [width, height] = context_.viewport();
    // Without a loaded position the bar still has its starting coordinates, and saving those would
    // overwrite the stored ones. A viewport without a size is refused, as it is when the position
    // is read.
    if (partyBarLoaded_ && width > 0 && height > 0)
        SavePartyMiniBarPosition(context_.configPath(), width, height, {partyBar_.x, partyBar_.y});
}

} // namespace native
