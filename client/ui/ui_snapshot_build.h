#pragma once
// Fills the frame's interface snapshot from what the application holds: the display settings,
// the splash, the loading screen with its rotating notice and captions, the modal dialog, the
// login fields, the target with its texts and effect icons, the clock and the world overlays'
// rows. The application gathers its state into UiSnapshotSources; the build reads it and
// changes nothing but the loading notice's rotation and the tip choice.

#include "client/settings/d3d12_settings.h"
#include "client/ui/frame_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

struct UiTargetSource
{
    std::uint32_t kind = 0; // 1: hit points, range and effects are shown; 2: no effects
    std::uint32_t id = 0;
    UiVector3 position{};
    std::u16string name;
    std::optional<std::uint32_t> maxHp;
    std::optional<std::uint32_t> hp;
    std::optional<std::uint16_t> level; // a monster's, from its definition
    std::optional<float> range; // the current skill's range to the target, when it has one
};

struct UiSnapshotSources
{
    RendererSettings displaySettings;
    float interfaceScale = 1.0f;

    // Splash: running, its seconds and the artwork profile.
    bool splashRunning = false;
    double splashSeconds = 0.0;
    bool ostrelArtwork = false;

    // Time: the system tick (ms), the skill clock (ms), a random number for this frame and the
    // server clock's offset from this machine's, in seconds (none when unknown); the clock
    // shows the local time moved by it.
    std::uint64_t tick = 0;
    std::uint32_t skillClockMs = 0;
    std::uint32_t random = 0;
    std::optional<std::int64_t> serverTimeOffset;
    bool foreground = true;

    // Loading.
    bool loadingActive = false;
    std::int32_t loadingStage = 0;
    std::int32_t loadingStagePercent = 0;
    std::uint32_t loadingPercent = 0;
    double loadingSeconds = 0.0;
    bool loadingPreview = false;
    LoadingNotice* notice = nullptr;          // advanced while loading
    LoadingTextState* loadingTexts = nullptr; // tip choice advanced while loading
    double frontEndSeconds = 0.0;             // seconds of the front end (its dim)

    // Modal dialog: kind, message and typed text (kind 20: at most 20 characters shown).
    std::int32_t dialogKind = 0;
    std::u16string dialogMessage;
    std::u16string dialogInput;

    // Login screen.
    bool serverListShown = false;
    bool characterScreenShown = false;
    std::int32_t selectedSlot = -1;
    std::u16string loginId;
    std::u16string password;
    bool showPasswordTicked = false;
    std::int32_t focusedLoginField = -1;
    std::int32_t selectionStart = 0, selectionEnd = 0;
    std::uint32_t clientWidth = 0, clientHeight = 0;
    bool frontEndBusy = false;
    bool taskPending = false;

    // World.
    bool inWorld = false;
    bool worldPresent = false;
    std::uint16_t mapId = 0;
    std::u16string mapName;
    std::uint8_t countryCode = 0;
    bool privilegedAccount = false;
    std::int32_t ownEntityId = 0;
    UiVector3 playerPosition{};
    std::array<std::int32_t, 2> mousePosition{-1, -1};
    std::array<std::int32_t, 2> targetBarPosition{256, 0};
    std::optional<UiTargetSource> target;
    std::uint8_t smartHudLevel = 1; // SMART_HUD_LEVEL, 0..2
    std::uint32_t refusalCode = 0;
    std::optional<std::uint32_t> refusalTime; // skill clock of the last refusal
    std::span<const SourceEffectEntry> effects;
    // The tooltip of an effect on the target, placed near the pointer.
    std::function<FramedPieceList(std::uint16_t skillId, std::uint8_t level)> skillTooltip;
    std::int32_t partyMarkerSetting = 0;
    std::vector<PartyMarker> partyMarkers;
    std::vector<UiEntityTextRow> socialInvitePrompts, entityTextRowsA, claimNotices, entityTextRowsB;
    std::vector<UiEntityNameRow> entityNameRows;
    std::vector<UiGroundDropRow> groundDropRows;
    std::vector<UiFloatingTextRow> floatingTexts;
    std::vector<UiDamageNumberRow> damageNumbers;
    std::uint8_t overheadHpBars = 0;
    std::uint8_t crowdHide = 0;
};

// Resets the snapshot to its defaults; its texts and lists are emptied but keep their room, so
// that a snapshot kept from frame to frame fills them again without allocating them anew. The
// nearby players are the exception: they keep their ids, each at its defaults, and whoever fills
// them removes the ones that are gone.
void ResetUiFrameSnapshot(UiFrameSnapshot& snapshot);

// Resets the snapshot (as above) and fills it. Window rows are moved out of the sources.
// The errors of the splash fade and the level colour pass through; the snapshot is then reset.
void BuildUiFrameSnapshot(UiSnapshotSources& sources, UiFrameSnapshot& snapshot);

// The Character Options' switches of the over-head texts: the own nameplate, the other players'
// nameplates and the monster names; hidden damage numbers empty the frame's hit numbers and
// combat texts.
struct NameplateSwitches
{
    bool ownName = true;
    bool playerNames = true;
    bool monsterNames = true;
    bool hideDamage = false;
};
void ApplyNameplateSwitches(const NameplateSwitches& switches, UiFrameSnapshot& snapshot);

} // namespace native
