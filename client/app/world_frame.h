#pragma once
// The own character's part of each world frame, on the main thread: movement from the keys,
// the movement records the receive worker sends, the camera behind the character, and the
// local actions (jump, sit and stand, clicks that select and attack monsters). The world entry
// flow owns one per world session and calls it from its frame.

#include "client/features/character/battlefield_window.h"
#include "client/features/character/stat_window.h"
#include "client/features/skills_party/basic_actions_window.h"
#include "client/features/skills_party/potion_cells.h"
#include "client/features/skills_party/skill_charge.h"
#include "client/features/skills_party/skill_state.h"
#include "client/features/skills_party/quick_slot_bars.h"
#include "client/features/skills_party/revolver_panel.h"
#include "client/features/skills_party/skill_combat_messages.h"
#include "client/features/skills_party/skill_window.h"
#include "client/features/skills_party/social_window_layout.h"
#include "client/features/skills_party/skill_use.h"
#include "client/features/skills_party/world_dodge_steps.h"
#include "client/features/skills_party/world_skill_bars.h"
#include "client/net/frames.h"
#include "client/features/skills_party/target_upkeep.h"
#include "client/render/world_picking.h"
#include "client/world/basic_attack.h"
#include "client/world/combat_events.h"
#include "client/world/fast_move.h"
#include "client/world/forced_movement.h"
#include "client/world/ground_drops.h"
#include "client/world/ladders.h"
#include "client/world/motion_cues.h"
#include "client/world/mount_rules.h"
#include "client/world/model_jobs.h"
#include "client/world/movement_steps.h"
#include "client/world/navigation.h"
#include "client/world/skill_effects.h"
#include "client/world/world_camera.h"
#include "client/world/world_targets.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace native
{

class WorldActors;

class WorldEntryFlow;
class CharacterOptionState;
enum class InputCall : std::uint16_t;
struct InputArgs;
struct RunReport;
struct SkillBarsFrame;
struct SkillResultFacts;
struct WindowRouting;
struct WorldState;

// Virtual-key codes of the keys the frame reads.
inline constexpr std::uint8_t kKeyW = 'W', kKeyS = 'S', kKeyQ = 'Q', kKeyE = 'E', kKeyA = 'A', kKeyD = 'D';
inline constexpr std::uint8_t kKeyPageUp = 0x21, kKeyPageDown = 0x22, kKeyLeft = 0x25, kKeyUp = 0x26,
                              kKeyRight = 0x27, kKeyDown = 0x28, kKeyF9 = 0x78, kKeyF10 = 0x79,
                              kKeySpace = 0x20, kKeyTab = 0x09;
// The auto-run key's state: the key bound to it (KEY8 of the key table, W by default) sets it
// beside its own movement state, so a double press of that key runs on.
inline constexpr std::uint8_t kKeyAutoRun = 0x87;
// A climbing character reports its place at most this often.
inline constexpr std::int64_t kClimbRecordIntervalNs = 500'000'000;
// Moving characters send a record at most this often, plus one on every change.
inline constexpr std::int64_t kMovementRecordIntervalNs = 250'000'000;
// A moving character's place goes to the session log at most this often.
inline constexpr std::int64_t kMovementLogIntervalNs = 1'000'000'000;
inline constexpr std::uint16_t kOpcodeBasicAttack = kOpcodeMonsterAttack;
inline constexpr std::uint16_t kOpcodeMonsterDetails = 0x0304;
inline constexpr std::uint16_t kOpcodePlayerDetails = 0x0301;
inline constexpr std::uint8_t kPoseSitting = 7;
// At most this many walk/run toggles wait for the receive worker.
inline constexpr std::uint32_t kWalkRunTogglesBound = 64;

// The camera shake after a hit: while the timer runs it goes down by the frame time and three
// draws of the seeded source (seed x 214013 + 2531011, bits 16 to 30) give the offset, each
// r / 32767 x 0.4 - 0.2; the offset is zero when the option is off or the timer is 0 (which
// draws nothing).
Vec3 UpdateCameraShake(float& timer, float seconds, bool enabled, std::uint32_t& seed);

// A target in the world: kind 0 player, 1 monster, 2 NPC; the model key tells instances apart.
struct WorldTarget
{
    std::uint32_t kind = 0;
    std::uint32_t id = 0;
    std::uint64_t modelKey = 0;
    bool operator==(const WorldTarget&) const = default;
};

inline WorldTarget WorldTargetOf(const TargetCandidate& candidate)
{
    return {static_cast<std::uint32_t>(candidate.kind), candidate.id, candidate.instanceTag};
}

// What the auto-run rule remembers from one world tick to the next.
struct AutoRunKeys
{
    bool started = false;
    std::uint32_t lastRelease = 0; // the last release of the auto-run key that was not a repeat
    bool autoRunKey = false;
    bool strafeLeft = false;
    bool strafeRight = false;
    bool movementHeld = false;
};

// One tick of auto-run, returning the new flag: releasing the auto-run key within 300 ms of
// its last release turns it on, a later release turns it off; releasing a strafe key ends it
// (unless the keys are held by a slide), and so does letting go of the other movement keys.
// `releases` counts the releases of the auto-run key the input saw since the last tick, so a
// press shorter than a frame still counts; `releaseTimes`, when given, holds when each happened
// (0: not known, `nowMs` stands in), so that two taps are measured apart by their own times and
// not by the ticks that saw them (a slow frame would part them).
bool UpdateAutoRun(AutoRunKeys& keys, bool autoRun, bool autoRunKey, bool strafeLeft, bool strafeRight,
                   bool movementHeld, bool keysHeld, std::uint32_t nowMs, unsigned releases = 0,
                   const std::uint32_t* releaseTimes = nullptr);

// The name over a monster or an NPC in view: where it stands, raised by its name height. The
// texts are the frame's own (its target list's names and the labels and titles it keeps): they
// stand until the frame next refreshes its targets or fills nameplates.
// A number no kept nameplate or target name text had before in this process, given to each
// such text as it is made: equal serials say equal texts without comparing them.
std::uint64_t NextNameplateTextSerial();

struct EntityNameplateView
{
    Vec3 position{};
    std::u16string_view name;
    std::u16string_view title; // an NPC's service title, drawn over its name
    // Name the texts (see NextNameplateTextSerial): a copy made under the same nonzero serial
    // holds the same text; 0 says nothing.
    std::uint64_t nameSerial = 0;
    std::uint64_t titleSerial = 0;
    bool monster = false;
    std::uint32_t id = 0;
    // A monster's name shows while the pointer is on it, or while it is the chosen target and
    // within the target bar's reach; an NPC's always.
    bool nameShown = true;
    bool selected = false; // the chosen target
};

class WorldFrame
{
  public:
    // Where the own character stands and faces; the world entry flow keeps both.
    WorldFrame(Vec3& ownPosition, float& ownYaw, RunReport& report);

    // World entry: the camera behind the character at once, the records' clock starts.
    void enter(std::int64_t nowNs);
    // One ordinary world frame: the combat step, the nearby models, the movement step,
    // `between` (the map's portal zones and the like, which see the new position), the
    // movement record and the camera. The combat step's chat lines, hit numbers and hit marks
    // are this frame's: the drawing side takes them after the step.
    void step(WorldState& state, const Navigation* navigation, std::int64_t nowNs, float dtc,
              const std::function<void()>& between = {});

    // Input. Space going down asks for a jump at the next step. `timeMs` is when the key moved
    // (0: not known, the tick's own time stands in).
    void setKey(std::uint8_t virtualKey, bool down, std::uint32_t timeMs = 0)
    {
        if (virtualKey == kKeySpace && down && keyStates[virtualKey] == 0)
        {
            jumpRequested = true;
        }
        if (virtualKey == kKeyTab && down && keyStates[virtualKey] == 0)
        {
            tabRequested = true;
        }
        if (virtualKey == kKeyAutoRun && !down && keyStates[virtualKey] != 0 && autoRunReleases < 8)
        {
            autoRunReleaseTimes[autoRunReleases] = timeMs;
            ++autoRunReleases;
        }
        if (!down && keyStates[virtualKey] != 0)
        {
            // Counted: a key tapped twice between two frames was let go twice.
            if (releasedSinceTick[virtualKey] < 255)
                ++releasedSinceTick[virtualKey];
        }
        keyStates[virtualKey] = down ? 1 : 0;
    }
    void resetInput();
    // The camera back behind the character (the Home key and the middle button).
    void resetCameraBehind();
    // The camera's step alone, for the frames the character waits to travel to another map.
    void followWithCamera(WorldState& state, const Navigation* navigation, float dtc)
    {
        stepCamera(state, navigation, dtc);
    }

    // Local actions; every one takes the state's mutex itself.
    // Throws "World jump animation revision overflow".
    void RequestJump(WorldState& state, std::int64_t nowNs);
    void ToggleSitStand(WorldState& state);
    void RequestStandIfSitting(WorldState& state);
    // Queues a basic attack on the target monster when it is still the same live instance;
    // otherwise the pending attack ends. True when it queued one.
    bool RequestBasicAttack(WorldState& state, const WorldTarget& target);
    void AttackCurrentTarget(WorldState& state);
    // One of the sixteen basic actions (a quick slot's action cell): 1 sit or stand, 2 walk or
    // run (at most 64 toggles wait for the receive worker), 3 auto-run, 4 pick up, 5 attack,
    // 6..15 the motions (0x0506 with action + 110), 16 the own market.
    void RunBasicAction(WorldState& state, std::uint16_t action);
    // Basic action 16: in a market town the character sits down for its own market; elsewhere
    // message 459 or 460 (by the own side) and sound 6.
    void openOwnMarket(WorldState& state);
    // Tab: the next monster (or a nearer player) beyond the current target, wrapping to the
    // nearest; the pending attack ends.
    void TabTarget(WorldState& state);
    // The attack with nothing chosen: the next target as Tab picks it, the pending action kept.
    // True when one was chosen.
    bool TargetNearestForAttack(WorldState& state);
    // The target candidates split into the monsters and the players that may be targeted.
    struct TargetCandidateLists
    {
        std::vector<TargetCandidate> monsters;
        std::vector<TargetCandidate> players;
    };
    TargetCandidateLists CollectTargetCandidates(WorldState& state);
    // The target keys (hotkey positions 30-39): 0 the next target of either list, 1 and 2 the
    // next player or monster, 3 and 4 the first player or monster of the candidates, 5 back to
    // the previous target. The others are not carried out here; false for them.
    bool runTargetAction(WorldState& state, std::uint32_t action);
    // F1-F8: party key slot k (the own character without a party). Throws "Invalid original
    // party key slot" above 7.
    void targetPartySlot(WorldState& state, std::uint32_t slot);
    // F1-F8 by index 0-7: in a union party only F1-F6, each the member at its row of the group
    // the union panel shows (group * 6 + index; an empty row chooses nothing); else the party
    // key slot.
    void targetFunctionKeyMember(WorldState& state, std::uint32_t index, std::int32_t shownGroup);
    // Chooses a player candidate by character id; false when none is in view.
    bool targetPlayerById(std::uint32_t id);
    // Escape's clear: the target and the pending action on it; true when there was one.
    bool clearTarget();
    void cancelJumpRequest() { jumpRequested = false; }
    void endPendingAction() { ClearPendingAction(attack); }
    // Walks to a drop of the table and asks for it once within reach; an unknown id changes
    // nothing. The pending attack and auto-run end.
    void approachDrop(std::uint32_t id);
    // The pick-up key: the nearest landed drop within 30 units.
    void approachNearestDrop();
    // A left click on the ground: the character walks to where the ray meets the map (within
    // 500 units), ending the walk to a drop and the pending attack; auto-run stays as it is.
    // False without a map, a ray, or ground under the pointer.
    bool moveToClickedGround(const Navigation* navigation, const std::optional<WorldRay>& ray);
    // A movement key or a forced movement takes over: the click walk, the walks to a drop,
    // a target and an NPC, and the pending attack end.
    void endWalksAndApproaches();
    // A map transfer: the drops, the pick-up history, every walk, the pending attack and
    // auto-run belong to the map that was left.
    void leaveMap();
    // The names over the monsters and NPCs in view, at their models' name heights (a figure
    // still without its model: 2 above its feet).
    // `drawnAt` gives where a figure is drawn (its walk runs ahead of the server's place).
    std::vector<EntityNameplateView>
    entityNameplates(const std::function<std::optional<Vec3>(const EntityKey&)>& drawnAt = {}) const;
    // The same into plates (emptied first), whose room the caller keeps from frame to frame.
    void entityNameplates(const std::function<std::optional<Vec3>(const EntityKey&)>& drawnAt,
                          std::vector<EntityNameplateView>& plates) const;
    // The same with each figure where `actors` draws it (at the server's place when it draws
    // none, or without actors).
    void entityNameplatesDrawnBy(const WorldActors* actors, std::vector<EntityNameplateView>& plates) const;
    // How high a monster's name stands above its feet: its model's name height by its size class,
    // or the stand-in figure's 2 while its model is not shown.
    float monsterNameHeight(std::uint32_t id) const;
    // The same from the monster's model record, when the caller has already found it (none: no
    // record).
    static float monsterNameHeight(const EntityModelRecord* record);
    // A monster's or NPC's name as the nameplates and the target bar show it: with its internal
    // numbers for a staff account (an NPC whose model is not loaded yet keeps its plain name).
    std::u16string staffName(std::int32_t targetKind, std::uint32_t id, std::u16string name) const;
    // The landed drops as the renderer and the labels take them.
    std::vector<DropDrawRecord> dropDrawList() const;
    // The current target and the monster the pending attack is on, as world targets.
    std::optional<WorldTarget> selectedTarget() const;
    // The reach of the action aimed at the current monster target: the pending skill's while one
    // walks up to it, else the basic attack's. None without a monster target still alive, or
    // while the own character is dead.
    std::optional<float> currentTargetReach(WorldState& state) const;
    // The monster under the pointer, as the cursor step last found it.
    std::optional<std::uint32_t> hoveredMonster;
    std::optional<WorldTarget> attackingTarget() const;
    // A left click in the world; `pick` is what the renderer picked under the pointer, the
    // candidates are the targets a click may choose.
    void HandleWorldClick(WorldState& state, const std::optional<WorldTarget>& pick);
    // Asks the server for the details (0x0304) of monsters and the state (0x0301, ahead of every
    // other queued request) of players that came within 60 units, one of each kind at most
    // every 0.05 s.
    void RequestNearbyDetails(WorldState& state, float seconds);

    // The map's ladders (world entry and every map transfer): the climb ends with them.
    void loadLadders(const std::vector<WorldObjectRecord>& objects);
    // Snaps the character onto a ladder whose end it stands at; once per frame after the camera.
    void tryEnterLadder(WorldState& state, bool allowed, std::int64_t nowNs);
    // Instead of the movement step while a climb is active.
    void stepLadderClimb(WorldState& state, const Navigation* navigation, float dtc, std::int64_t nowNs);
    void EndLadderClimb();
    // A movement record of the climb (flags 131) or its stop (flags 132).
    void QueueClimbMovement(WorldState& state, bool stop);

    std::array<std::uint8_t, 256> keyStates{};
    // The own skills and quick slots; world entry fills them, every step applies the skill
    // frames and learn replies and carries out the quick-slot keys pressed since.
    SkillState ownSkills;
    QuickSlotTable quickSlots;
    // The own mount's body reach while riding one whose model is loaded.
    std::optional<float> ownMountReach;
    // What the own character rides: its steps go at the mount's speed.
    MountState ownMount;
    bool mountedSpeedNoted = false;
    // The server's fast-movement grant for the own character, copied each frame.
    FastMoveSpeed ownFastMove;
    bool mountLimited = false;
    bool heldBySkill = false;
    // Follow, fear or push while a control effect has the character.
    ForcedMovement forcedMovement;
    // The duels: the frame steps the two records and posts their lines.
    void stepDuels(WorldState& state, float seconds);
    // What the duels ask the player to see and hear this frame, taken by the application after
    // the tick: the contest marker ("Duel.EFT" or "Guild.EFT" at a point of the ground plane)
    // placed or cleared, the duel music bgm_vs.wav started or faded, interface sounds.
    struct PvpPresentation
    {
        std::optional<std::array<float, 2>> marker; // x, z
        bool guildMarker = false;
        bool clearMarker = false;
        bool playMusic = false;
        bool fadeMusic = false;
        std::vector<std::int32_t> uiSounds;
    };
    PvpPresentation pvp;
    // A kill ended the own character's or a duel's fight: the effects that do not outlast a
    // fight are dropped.
    bool fightEnded = false;
    // An agreed duel ended this frame: the effects bound to it are dropped.
    bool duelEffectsEnded = false;
    // How the server reports the next kill of a duel (0x2405): 0 not at all, 1 the own loss, 2
    // the opponent's, 3 a draw. The kill report reads it and sets it back to 0.
    std::uint8_t duelKillReport = 0;
    std::vector<std::uint8_t> quickSlotPresses;
    // The third bar's page is kept per character beside the layout: read once after each world
    // entry, written when the character leaves.
    bool barTwoPageRead = false;
    std::function<void(std::uint32_t character, std::uint8_t page)> saveBarTwoPage;
    // Quick slots holding a bag item (group in the low byte, slot in the high byte): the world
    // entry flow hands them to the item use after the step.
    std::vector<std::uint16_t> quickSlotItemUses;
    // Uses a cell of a page (the first bar's shown page for the keys): a ready skill's request
    // goes out through the send gate, a basic action runs, a bag item is handed on.
    void useQuickSlot(WorldState& state, std::size_t page, std::size_t cell, std::uint32_t nowMs);
    // The potion panel: the pause between key and right-click uses and the potion last drunk,
    // which an emptied cell looks for in the bags.
    PotionKeyGuard potionKeyGuard;
    WantedPotion wantedPotion;
    std::uint64_t potionInventoryRevision = ~std::uint64_t{0};
    // Each frame the bar cells let go of skills no longer learned and of bag cells that
    // emptied, the revolver's shown cells of skills no longer learned.
    void clearQuickSlotsGone(WorldState& state);
    std::uint64_t quickSlotInventoryRevision = ~std::uint64_t{0};
    // Drinks the potion of cell 0 or 1 through the item use; false when the cell is empty or a
    // control effect holds the character (message 487).
    bool usePotionCell(WorldState& state, std::size_t cell);
    // Z, X and right clicks: at most one use every 300 ms.
    bool usePotionKey(WorldState& state, std::size_t cell, std::uint32_t nowMs);
    // Potion cells follow their stacks when the bags change or a potion was drunk.
    void refreshPotionCells(WorldState& state);
    // A learned skill used at once (a click on its icon in the skill window).
    void useSkill(WorldState& state, std::uint16_t skillId, std::uint32_t nowMs);
    // A learned skill from the window (source 0) or a quick slot or the revolver (source 1):
    // the skill-use decision, carried out (a message, a request through the send gate, a walk
    // into reach first, the dismount request, or a ground skill armed).
    void useLearnedSkill(WorldState& state, std::uint16_t skillId, std::uint8_t source,
                         const char* sourceName, std::uint32_t nowMs);
    // Appends a skill request when the send gate lets it pass (then closes it); false when held.
    bool sendThrottledSkillRequest(WorldState& state, const WorldPacket& request, std::uint32_t nowMs);
    // A request the gate held back: the first frame after which the gate lets the next one pass
    // tells so in the session log, and this clears.
    bool skillRequestHeldBack = false;
    // The selected monster becomes the pending action's skill target: the tick walks into the
    // reach, then the skill goes out (0x0517).
    bool approachMonsterForSkill(WorldState& state, std::uint8_t slot, float reach);
    // A ground-placed skill waiting for the player to click its point on the ground.
    struct
    {
        bool armed = false;
        std::uint8_t slot = 0;
    } groundSkill;
    // The bag cell (group in the low byte, slot in the high byte) whose item started the item
    // skill; it goes with that skill's ground request.
    std::optional<std::uint16_t> pendingItemSkillAddress;
    std::uint8_t lastSkillRange = 0;
    std::uint64_t groundSkillsConfirmed = 0;
    // A click on the ground while a ground skill is armed: the skill goes to that point (0x0517,
    // or 0x0559 for the item skill) and the character turns to it. False when none is armed.
    bool confirmGroundSkill(WorldState& state, const Navigation* navigation, const Vec3& point,
                            std::uint32_t nowMs);
    // The pending target: a character the player attacks or aims a skill at, walked up to
    // until it is within reach. The zones of the maps forbid most skills and attacks inside.
    PendingTarget pendingTarget;
    std::vector<TacticsZone> skillZones;
    std::uint16_t mapId = 0;
    std::uint8_t ownFaction = 0;
    std::uint8_t weaponItemType = 0; // the main-hand item's type, 0 for none
    std::uint8_t weaponItemIndex = 0;
    std::uint8_t ownRace = 0; // the character kind byte of the own character
    bool skillMove = false;          // a same-side character is walked up to before a skill
    bool ignoreAllies = false;       // a click in the world passes over players of the own side
    bool mountBody = true;           // a mount's body is kept out of walls, not only its rider
    // The Character Options, once read: they keep the camera choice F9 and F10 make (none: the
    // camera keeps it itself).
    std::function<CharacterOptionState*()> characterOptions;
    // The selected character (not the own one) becomes the pending target of a basic attack.
    void promotePendingTarget();
    // The blows of these shooters land now (their missiles arrived, or none could fly).
    void landMissileShots(WorldState& state, const Navigation* navigation, const std::vector<std::uint32_t>& shooters);
    // The skills' range bonus while a ranged weapon is held, else 0.
    std::uint16_t attackRangeBonus() const;
    // One frame of the pending target: a move towards it, or the attack or skill request.
    std::optional<Vec3> stepPendingTarget(WorldState& state, const Navigation* navigation, float speed,
                                          float dtc, std::uint32_t nowMs);
    // A skill on a same-side character beyond the skill's range: walks there first (true).
    bool approachForSkill(WorldState& state, const WorldTarget& target, std::uint16_t skillId,
                          std::uint8_t slot);
    std::uint64_t pendingAttacksSent = 0, pendingSkillsSent = 0;
    // Dodge steps: the double-tap detector and the dodge motion that plays.
    WorldDodgeSteps dodges;
    // The skill window, the basic actions window, the quick-slot bars, the revolver and the
    // potion cells, with where they stand and the pointer on each.
    WorldSkillBars skillBars;
    // The frame's parts the skill and quick-slot windows reach, and the uses they start.
    SkillBarsFrame skillBarsFrame();
    // Fires the revolver's current cell: a ready skill goes out like a quick slot's and waits
    // for its answer to turn the revolver; a cooling skill or a basic action turns it at once.
    // Nothing fires while the player's actions are locked, and a skill waits for the
    // character to stand idle.
    void useRevolverSkill(WorldState& state, std::uint32_t nowMs);
    // Whether the character-state item's cast runs (the item use answers); with the own skill
    // cast it locks the player's actions.
    std::function<bool()> itemCastRunning;
    std::function<void()> cancelItemCast;
    // The running item cast's length and time left, for the cast bar; none while none runs.
    std::function<std::optional<ItemCastTimes>()> itemCastTimes;
    bool playerActionLocked() const { return IsPlayerActionLocked(ownSkills, itemCastRunning && itemCastRunning()); }
    // The right click on an own effect: asks the server to end it (0x0511 {255, key}) through
    // the same gate.
    // The stat window (its presets read at world entry) and the battlefield entry window.
    StatWindowState statWindow;
    BattlefieldWindowState battlefieldWindow;
    // The community window: its page, selection, scroll and typing between frames.
    SocialWindowState socialWindow;
    bool cancelOwnEffect(WorldState& state, std::uint32_t key, std::uint32_t nowMs);
    void stepSkills(WorldState& state, std::int64_t nowNs);
    // How this frame's skill results look: the casters' motions, the charge of an own charge
    // skill (with its effect), and the hit effects and numbers on the own character and the
    // party.
    void presentSkillResults(WorldState& state);
    // A monster's skill frames: the chat lines for the own character and the party, and the
    // numbers over the target.
    void presentMonsterSkillLines(WorldState& state);
    // The rest of a monster's skill: the target's flinch and lost values, the monster's clip,
    // its kept hit and a push on the own character.
    void applyMonsterSkillOutcome(WorldState& state, WorldView& numbersView,
                                  const SkillEffects::MonsterSkillShown& used, bool monsterTarget);
    // A skill's values on a character (0x0513): the lines that tell them, when the character is
    // the own one or a party member, and their numbers at it.
    void applySkillResultText(WorldState& state, const WorldPacket& packet, bool wide);
    // A skill values frame whose skill flies a missile hands it to the frame's effect cues.
    void launchSkillResultMissile(const WorldPacket& packet, bool wide);
    // The combat lines of a result on a character (0x0511) or a monster (0x0517) whose caster
    // is the own character or one in view: the use, whether it took, and its values. The
    // caller holds the state's mutex.
    // The value lines of a 0x0513 or 0x0519 result, one per changed value.
    void postSkillValueLines(const SkillLevel& skill, std::uint16_t skillId, const SkillValueResult& values,
                             const std::string& casterName, const std::string& affectedName);
    // An own or known caster's 0x0511 on the own character changes its gauges by the skill's
    // hit class (taken, or added by a healing one); an unknown caster's values are taken.
    // A blow that knocks (hit class 2) stops the affected one's action; the numbers of hit
    // classes 2 and 3 show at the affected one unless its hit numbers already did.
    void applySkillResultToOwnGauges(WorldState& state, const SkillResult& result, const SkillLevel* skill,
                                     const SkillResultFacts& facts, bool hitNumbersShown);
    // 0x0519: a skill's values on a monster in view: its hit points, lines and numbers.
    void applyMonsterSkillValues(WorldState& state, const WorldPacket& packet, bool wide);
    // A helping skill's first value on a monster in view (0x0519, and a non-attack 0x0517 aimed
    // at characters): its hit points, lines and numbers; false when the result tells none.
    bool giveMonsterSkillValues(WorldState& state, const SkillResult& result, const SkillLevel& skill,
                                bool addOnly);
    // 0x0517 after its lines: the numbers at the monster, a weapon skill's blow handed to the
    // caster's motion, else the first value taken from (or a helping skill's given to) the
    // monster.
    void applyMonsterSkillResult(WorldState& state, const SkillResult& result, const SkillLevel* skill,
                                 const SkillResultFacts& facts);
    // A knocking blow on the affected character (0x0511, hit class 2): a character in view stops
    // its action; the own character loses its cast and the item's cast.
    void knockSkillTarget(WorldState& state, std::uint32_t affected);
    // 0x0607: a lasting skill's tick on a monster in view: its hit points and numbers.
    void applyMonsterSkillTick(WorldState& state, const WorldPacket& packet, bool wide);
    // A lasting skill's periodic tick on a character (0x050F): its values show at the
    // character, and on the own character they change the gauges.
    void applyCharacterSkillTick(WorldState& state, const WorldPacket& packet, bool wide);
    std::uint64_t characterTicksApplied = 0;
    void postSkillResultLines(WorldState& state, std::uint16_t opcode, const SkillResult& result,
                              const SkillLevel& skill, bool hasKindOneEffect);
    // A character's name for the lines: the own name or a character in view's. The caller
    // holds the state's mutex.
    std::string characterName(const WorldState& state, std::uint32_t id) const;
    // The weapon kind (0-15) a character shows: the own main-hand item, or the one another
    // player in view shows. The caller holds the state's mutex.
    std::uint8_t weaponKindOf(const WorldState& state, std::uint32_t id) const;
    // Where a character stands: the own position or a character in view's. The caller holds the
    // state's mutex.
    std::optional<Vec3> characterPlace(const WorldState& state, std::uint32_t id) const;
    // A caster's skill motion: the own action or a character in view's recorded action.
    void playCasterMotion(WorldState& state, std::uint32_t caster, std::uint32_t motion, std::uint16_t skillId);
    void startSkillEffect(std::uint16_t opcode, std::int32_t effectId, std::uint32_t owner, std::uint32_t caster,
                          std::uint16_t skillId);
    // The non-zero values as floating numbers at a place, in slots from `firstSlot` on.
    void placeSkillNumbers(WorldState& state, const Vec3& at, std::uint32_t id,
                           const std::array<std::uint32_t, 3>& values, std::uint8_t kind, std::uint8_t firstSlot);
    // One frame of the own charge: its move, none while it waits or after it ended.
    std::optional<Vec3> stepCharge(WorldState& state, float seconds);
    ChargeMove ownCharge;
    std::uint32_t skillMotionSeed = 1;
    std::uint64_t skillMotionsPlayed = 0, skillNumbersShown = 0, chargesStarted = 0;
    WorldCamera camera;
    bool jumping = false;
    bool jumpRequested = false;
    std::uint64_t jumpRevision = 0;
    // Ends a jump (asked, rising or falling): true when there was one. The jump keeps no busy
    // state that could hold it.
    bool clearJump()
    {
        const bool was = jumping || jumpRequested || physics.rising != 0;
        jumping = jumpRequested = false;
        physics.rising = 0;
        physics.fallSpeed = kRestingFallSpeed;
        return was;
    }
    bool slopeSliding = false;
    // The own character's fall, jump, slide and support from frame to frame.
    CharacterPhysicsState physics;
    std::vector<Ladder> ladders;
    std::size_t ladderIndex = 0;
    bool climbActive = false;
    bool climbMoved = false;
    std::int32_t climbDirection = 0;
    std::int64_t lastClimbReportNs = 0;
    bool autoRun = false;
    bool lastMoving = false;
    bool lastWalking = false;
    // Walking rather than running: the server's answer to the walk/run toggle (0x0210), read
    // from the own status each frame; the character runs until the server says otherwise.
    bool walkMode = false;
    // The airborne bit of the movement frames: set while the character rises or falls.
    std::uint8_t airborneBits() const { return airborne_ || physics.rising != 0 ? 0x40 : 0; }
    std::uint8_t lastMoveFlag = 0;
    std::int64_t lastMovementQueuedAt = 0;
    bool tabRequested = false;
    // The targets in view, sorted by distance, and the current one; refreshed every frame.
    WorldTargetState targets;
    // Set while the game window is not in front: the targeted monster is not handed over to the
    // server meanwhile.
    bool selectionHandOverHeld = false;
    // Counts the times the current target was dropped (by the refresh or as stale); the own
    // character's action that aims at the old target ends on a change.
    std::uint64_t targetChanges = 0;
    std::vector<WorldTarget> clickCandidates;
    // The pending basic attack and its reach.
    BasicAttack attack;
    // Ground drops: the table, the loot aids and AUTO_LOOT (player settings), what the item
    // definitions tell of a drop, this frame's pick-up and gain lines, and the walk to a drop.
    GroundDropTable drops;
    DropLootAids lootAids;
    std::uint8_t autoLootMode = 0;
    AutoLootState autoLoot;
    DropItemLookup dropItems;
    // The item keys the active quests ask for (the quest log against the quest data).
    std::function<std::vector<std::uint16_t>()> questWantedItems;
    // True while a prompt waits for an answer or an NPC's or a stall's windows are open: no
    // automatic pick-up meanwhile.
    std::function<bool()> pickupBusy;
    std::vector<LootChatLine> lootChatLines;
    std::uint32_t pickupTarget = 0;
    bool approachingDrop = false;
    // Click-to-move: the ground point the character walks to.
    bool clickMoving = false;
    Vec3 moveTarget{};
    // Shows the move marker where a ground click sends the character; none without effects.
    std::function<void(const Vec3&)> showMoveMarker;
    AutoRunKeys autoRunKeys;
    unsigned autoRunReleases = 0; // since the last tick
    std::array<std::uint32_t, 8> autoRunReleaseTimes{}; // when each of them happened (0: not known)
    // The keys let go since the last tick: a press shorter than a frame still ends auto-run.
    std::array<std::uint8_t, 256> releasedSinceTick{};
    // The keys (scan code, plus 0x80 for an extended key) of auto-run (KEY8) and of the
    // pick-up key, as the player settings bind them.
    std::uint8_t autoRunKeyCode = 0x11;
    std::uint8_t pickupKeyCode = 0x2C;
    std::uint8_t warningKeyCode = 0x15; // the warning window's key
    float attackReach = 0;
    // The walk up to a chosen NPC, which the NPC dealings keep: a chosen NPC begins it, a
    // movement key ends it, and while it runs it gives the automatic movement's step and
    // heading (none once it has arrived or ended).
    std::function<void(const WorldTarget&)> beginNpcApproach;
    std::function<void()> endNpcApproach;
    // The basic action "market", once allowed here: the own stall starts (it is set up once the
    // character sits).
    std::function<bool()> startOwnStall;
    std::function<std::optional<std::pair<Vec3, float>>(const std::optional<WorldTarget>&, float speed, float dtc)>
        npcApproachStep;
    // Where a monster stands; without one, where the entity table puts it.
    std::function<std::optional<Vec3>(std::uint32_t)> monsterPosition;
    std::uint64_t targetSelections = 0;
    float monsterDetailsTimer = 0;
    float playerDetailsTimer = 0;

    // Combat: attacks, hits, deaths, equipment wear, voices and hit sounds.
    WorldCombat combat;
    // The skill frames' cues: the skill queue is taken every frame after the combat step.
    SkillEffects skillEffects;
    std::shared_ptr<const SkillTables> skillTables;
    // Dust and splashes of the moving characters; what they raised this frame goes to the effects.
    MotionCues motionCues;
    std::vector<RaisedMotionCue> raisedMotionCues;
    std::vector<MotionCueRecord> motionCueRecords_; // the frame's records, reused
    // The room the frame takes the state's queues into, kept from frame to frame.
    struct TakenQueueRoom
    {
        std::deque<WorldPacket> dropsAppeared;
        std::deque<std::uint32_t> dropsRemoved;
        std::deque<WorldPacket> pickupReplies;
        std::deque<WorldPacket> dropGains;
        std::deque<WorldPacket> learnReplies;
        std::deque<WorldPacket> duelFrames;
    };
    TakenQueueRoom takenQueues_;
    // The nearby monsters' and NPCs' models; without a loader every entity keeps its stand-in.
    EntityModelJobs models{nullptr};
    // The drawing side's models and the sink that takes new ones; none until they exist.
    const DrawnModels* drawn = nullptr;
    // What the combat knows of the drawn monsters and NPCs when nothing else answers for the
    // drawing side: their motion ends land their blows, their poses place the hits.
    std::shared_ptr<const DrawnModels> combatDrawn;
    EntityModelSink* modelSink = nullptr;
    // The monster definitions (an entity's type is the index), the name of an unknown one,
    // and the voice of a character, as the game data gives them.
    std::shared_ptr<const std::vector<MonsterRecord>> monsters;
    std::string unknownMonsterName;
    std::function<std::optional<VoiceIdentity>(std::uint32_t)> voiceIdentity;
    // An NPC's service title by its table and ordinal (empty for none).
    std::function<std::u16string(std::uint8_t table, std::uint16_t ordinal)> npcTitle;
    // An NPC's name in the NPC table (UTF-8), for the combat lines of its blows.
    std::function<std::string(std::uint8_t type, std::uint16_t number)> npcName;
    // A staff account's names carry their internal numbers: a monster's its id, an NPC's its
    // type and type id.
    bool staffLabels = false;
    // The options' screen shake, and the seed of the shake's random source.
    bool screenShake = true;
    std::uint32_t shakeSeed = 1;

  private:
    template <typename DrawnAt>
    void fillNameplates(const DrawnAt& drawnAt, std::vector<EntityNameplateView>& plates) const;
    // Tab's pick over both candidate lists, ending the pending action first when asked.
    bool pickNextTarget(WorldState& state, bool endPendingAction);
    WorldView view(WorldState& state, const Navigation* navigation);
    std::optional<Vec3> monsterAt(WorldState& state, std::uint32_t id);
    MovementKeys sampleKeys() const;
    bool dead(WorldState& state);
    std::uint8_t ownPose(WorldState& state);
    std::optional<Vec3> attackApproachStep(WorldState& state, float speed, float dtc, bool& reached);
    // The pending attack's share of a tick: the approach step, or the strike when in reach.
    std::optional<Vec3> stepPendingAttack(WorldState& state, const Navigation* navigation, float speed,
                                          float dtc, std::int64_t nowNs);
    void refreshTargets(WorldState& state);
    // A target's name as last converted, kept so that a steady frame converts nothing: the
    // name it came from and the wide text. A long text is lent to the candidate list between
    // refreshes (`lent` tells its storage again); a short one is copied without allocating.
    struct TargetNameCache
    {
        std::string utf8;
        bool fromUtf8 = false;
        std::u16string wide;
        bool held = false;
        const char16_t* lent = nullptr;
        std::uint64_t seen = 0;
        std::uint64_t serial = 0; // the text's, renewed whenever it is made again
    };
    std::unordered_map<std::uint64_t, TargetNameCache> targetNames_;
    std::uint64_t targetNameRound_ = 0;
    // A nameplate's texts as last made for its entity, so that a steady frame makes neither
    // again: the staff-labelled name with the name and label it came from, and the NPC's
    // service title with the NPC and map it was asked for.
    struct NameplateTexts
    {
        std::u16string source;
        std::uint64_t sourceSerial = 0; // the source name's, 0 when it had none
        std::int32_t labelTable = -1;   // the NPC's table and ordinal in its label, -1 for none
        std::int32_t labelOrdinal = -1;
        std::u16string labelled;
        std::uint64_t labelledSerial = 0;
        bool labelKept = false;
        std::u16string title;
        std::uint64_t titleSerial = 0;
        bool titleKept = false;
        std::uint8_t titleTable = 0;
        std::uint16_t titleOrdinal = 0;
        std::uint16_t titleMap = 0;
        // The motion facts an NPC's own name was last taken from, and the serial it goes by:
        // facts do not change, so the same facts hold the same name.
        std::shared_ptr<const EntityMotionFacts> npcNameFacts;
        std::uint64_t npcNameSerial = 0;
        std::uint64_t seen = 0;
        // Where the entity's model record and drawn actor stood in their tables when last found.
        std::size_t recordAt = ~std::size_t(0);
        std::size_t actorAt = ~std::size_t(0);
        // An NPC's shown facts (held, so that no later facts take their place in memory) and what
        // its nameplate reads of them: whether they name an actor, its table, ordinal and name
        // (a view of the held facts) and its name height, unless that is out of range.
        std::shared_ptr<const EntityMotionFacts> npcFacts;
        bool npcActor = false;
        bool npcHeightKnown = false;
        std::uint8_t npcTable = 0;
        std::uint16_t npcOrdinal = 0;
        float npcHeight = 0.0f;
        std::u16string_view npcName;
    };
    mutable std::unordered_map<std::uint64_t, NameplateTexts> nameplateTexts_;
    mutable std::uint64_t nameplateRound_ = 0;
    // The target kept fresh after the refresh: a far monster dropped, a kept one handed over again.
    void upkeepTarget(WorldState& state, std::int64_t nowNs);
    MonsterHandOver monsterHandOver_;
    void updateDrops(WorldState& state, const Navigation* navigation, float dt, std::uint64_t nowMs);
    std::optional<Vec3> stepDropApproach(WorldState& state, float speed, float dtc);
    std::optional<Vec3> stepClickMove(float speed, float dtc);
    // The automatic movements in their order: a drop, the pending attack, the clicked ground.
    std::optional<Vec3> autoMoveStep(WorldState& state, const Navigation* navigation, float speed, float dtc,
                                     std::int64_t nowNs);
    void autoPickup(WorldState& state, std::uint64_t nowMs);
    void updateMotionCues(WorldState& state, const Navigation* navigation, std::int64_t nowNs);
    void noteContact(const Vec3& intended, const Vec3& from, bool contact);
    void stepCamera(WorldState& state, const Navigation* navigation, float dtc);
    void queueMovement(WorldState& state, bool changed, bool moving, bool walking, std::uint8_t moveFlag,
                       std::int64_t nowNs);

    bool lastAnyKey_ = false;
    bool againstWall_ = false;
    bool cameraWasObstructed_ = false;
    // Whether the held tilt key's last step left the camera where it was (logged once a hold).
    bool cameraTiltAtLimit_ = false;
    // Whether the last step left the drawn camera where it was (the rest is logged once).
    bool cameraAtRest_ = false;
    bool airborne_ = false;
    std::int64_t lastMovementLoggedAt_ = 0;
    Vec3& ownPosition_;
    float& ownYaw_;
    RunReport& report_;
};

class WorldActors;
// The ray through the pixel (x, y) of a width x height window for the world's camera at
// `eye` looking at `focus`; none for an empty window.
std::optional<WorldRay> PointerRay(const Vec3& eye, const Vec3& focus, int x, int y, int width, int height);
// The id a ground-placed skill's request names a point of the ground by: its whole x in the low
// sixteen bits, its whole z in the high ones.
std::uint32_t GroundPickId(const Vec3& point);
// The nearest drawn monster or NPC the ray passes through (a standing figure's body); with
// `choosable`, only among those targets.
std::optional<WorldTarget> PickWorldActor(const WorldActors& actors, const WorldRay& ray,
                                          const std::vector<WorldTarget>* choosable = nullptr);

// The window procedure's world input: movement keys, clicks into the world (picked in a
// window of width x height), input resets. False outside the world.
// With the renderer's last camera the click is picked against the drawn figures' strips;
// without one, against the frame's own camera.
bool WorldFrameInput(WorldEntryFlow& world, InputCall which, const InputArgs& args, int width, int height,
                     const PickCamera* camera = nullptr);
// The pointer's cursor over the world, picked like a click: 176 over a drawn ground drop, else
// 175 over a monster strip, else 179 over an NPC, else 174 (also outside the world, without the
// renderer's camera or with the pointer off the client area). A monster under the pointer is
// kept in `hoveredMonster` even while a drop in front of it gives the drop's cursor.
inline constexpr std::uint16_t kWorldCursorDefault = 174;
inline constexpr std::uint16_t kWorldCursorMonster = 175;
inline constexpr std::uint16_t kWorldCursorDrop = 176;
inline constexpr std::uint16_t kWorldCursorNpc = 179;
std::uint16_t WorldCursorAt(WorldEntryFlow& world, int x, int y, int width, int height, const PickCamera* camera,
                            std::optional<std::uint32_t>& hoveredMonster);
// Once per frame before the world's update: the mouse look, the pointer movement and the
// wheel the window gathered since the last frame go to the camera.
void TakeWorldCameraInput(WorldEntryFlow& world, WindowRouting& routing);
void TakeWorldCameraInput(WorldFrame& frame, WindowRouting& routing);

} // namespace native
