#pragma once
// Fuzz targets: each hands arbitrary bytes to one reader of outside input through the reader's
// public entry point. A target swallows the reader's own refusals (exceptions); anything else
// (a crash, a sanitizer report, a hang, an unbounded allocation) is a finding.

#include "platform/seed.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz
{

using Bytes = std::vector<std::uint8_t>;

struct FuzzTarget
{
    const char* name;
    void (*run)(std::span<const std::uint8_t> input);
};

const std::vector<FuzzTarget>& AllFuzzTargets();
const FuzzTarget* FindFuzzTarget(std::string_view name);

// Valid inputs of every format and version the target's reader accepts, written by the
// fixture writers, plus a few near-misses.
std::vector<Bytes> SeedsFor(std::string_view target);

// Magic words and keywords of the target's format, as libFuzzer dictionary text ("" if none).
std::string DictionaryFor(std::string_view target);

// A private scratch folder for readers that take a file (created on first use, removed at exit).
const std::filesystem::path& ScratchFolder();
// Writes the bytes to a file in the scratch folder and returns its path.
std::filesystem::path WriteScratchFile(std::string_view name, std::span<const std::uint8_t> bytes);

// Runs the target on the bytes, swallowing std::exception; false when the reader refused them.
bool RunGuarded(const FuzzTarget& target, std::span<const std::uint8_t> input);

// Target runners, one per reader family (defined in the fuzz_*_targets.cpp files).
void FuzzPackSet(std::span<const std::uint8_t> input);
void FuzzWaveSound(std::span<const std::uint8_t> input);
void FuzzNSoundFile(std::span<const std::uint8_t> input);
void FuzzOggPages(std::span<const std::uint8_t> input);
void FuzzOggOpus(std::span<const std::uint8_t> input);
void FuzzAdpcmBlock(std::span<const std::uint8_t> input);
void FuzzArchivePair(std::span<const std::uint8_t> input);
void FuzzAssetName(std::span<const std::uint8_t> input);
void FuzzReleaseSignature(std::span<const std::uint8_t> input);
void FuzzCookedContainer(std::span<const std::uint8_t> input);
void FuzzCookedItems(std::span<const std::uint8_t> input);
void FuzzCookedMonsters(std::span<const std::uint8_t> input);
void FuzzCookedNpcActors(std::span<const std::uint8_t> input);
void FuzzCookedNpcQuests(std::span<const std::uint8_t> input);
void FuzzCookedSkills(std::span<const std::uint8_t> input);
void FuzzCookedSmallTables(std::span<const std::uint8_t> input);
void FuzzCookedMessages(std::span<const std::uint8_t> input);
void FuzzCookedEmblemsZones(std::span<const std::uint8_t> input);
void FuzzCookedJson(std::span<const std::uint8_t> input);
void FuzzExcelSheet(std::span<const std::uint8_t> input);
void FuzzIniText(std::span<const std::uint8_t> input);
void FuzzPruData(std::span<const std::uint8_t> input);
void FuzzCharacterNameWords(std::span<const std::uint8_t> input);
void FuzzMapLayouts(std::span<const std::uint8_t> input);
void FuzzPlayerSettingsToml(std::span<const std::uint8_t> input);
// The key table and skill window lock read at world entry; the Pictures folder's user-dirs.dirs.
void FuzzInputOptions(std::span<const std::uint8_t> input);
std::vector<Bytes> InputOptionsSeeds(); // besides the player settings file
void FuzzPicturesUserDirs(std::span<const std::uint8_t> input);
void FuzzClientToml(std::span<const std::uint8_t> input);
void FuzzConfigIni(std::span<const std::uint8_t> input);
void FuzzCharacterOptions(std::span<const std::uint8_t> input);
void FuzzCommandLine(std::span<const std::uint8_t> input);
void FuzzGameIniCodePage(std::span<const std::uint8_t> input);
void FuzzGameText(std::span<const std::uint8_t> input);
void FuzzNetFrames(std::span<const std::uint8_t> input);
void FuzzLoginGreeting(std::span<const std::uint8_t> input);
void FuzzLoginReplies(std::span<const std::uint8_t> input);
void FuzzReleaseRecord(std::span<const std::uint8_t> input);
void FuzzWorldReplies(std::span<const std::uint8_t> input);
void FuzzKDataEnvelope(std::span<const std::uint8_t> input);
void FuzzKillCashZones(std::span<const std::uint8_t> input);
void FuzzSkillFile(std::span<const std::uint8_t> input);
void FuzzNpcQuestFile(std::span<const std::uint8_t> input);
void FuzzMonsterNameplates(std::span<const std::uint8_t> input);
void FuzzMonsterDefinitions(std::span<const std::uint8_t> input);
void FuzzNpcActorTables(std::span<const std::uint8_t> input);
void FuzzItemDefinitions(std::span<const std::uint8_t> input);
void FuzzItemSetsClothes(std::span<const std::uint8_t> input);
void FuzzEmblemList(std::span<const std::uint8_t> input);
void FuzzCraftTypes(std::span<const std::uint8_t> input);
void FuzzUpdaterRecords(std::span<const std::uint8_t> input);
void FuzzLauncherPage(std::span<const std::uint8_t> input);
void FuzzDeltaPatch(std::span<const std::uint8_t> input);
void FuzzSiteAnswers(std::span<const std::uint8_t> input);
void FuzzSmbiosTable(std::span<const std::uint8_t> input);
void FuzzEnginePortSettings(std::span<const std::uint8_t> input);
void FuzzLoginTexture(std::span<const std::uint8_t> input);
void FuzzInterfaceImage(std::span<const std::uint8_t> input);
void FuzzNtexTexture(std::span<const std::uint8_t> input);
void FuzzBlockLevel(std::span<const std::uint8_t> input);
void FuzzMessageTable(std::span<const std::uint8_t> input);
void FuzzServerMap(std::span<const std::uint8_t> input);
void FuzzWorldLabels(std::span<const std::uint8_t> input);
void FuzzSkyDome(std::span<const std::uint8_t> input);
void FuzzWaterFile(std::span<const std::uint8_t> input);
void FuzzEnvironmentTimeline(std::span<const std::uint8_t> input);
void FuzzVaniModel(std::span<const std::uint8_t> input);
void FuzzManiAnimation(std::span<const std::uint8_t> input);
// Seeds of the water, timeline and animated model targets.
std::vector<Bytes> WorldMotionSeeds(std::string_view target);
void FuzzWorldActorFrames(std::span<const std::uint8_t> input);
// Seeds of the world actor frame target.
std::vector<Bytes> WorldActorSeeds(std::string_view target);
void FuzzWorldEventFrames(std::span<const std::uint8_t> input);
void FuzzItemMallFrames(std::span<const std::uint8_t> input);
void FuzzWorldGuildFrames(std::span<const std::uint8_t> input);
std::vector<Bytes> WorldGuildSeeds(std::string_view target);
void FuzzWorldPartyFrames(std::span<const std::uint8_t> input);
std::vector<Bytes> WorldPartySeeds(std::string_view target);
void FuzzWorldRaidFrames(std::span<const std::uint8_t> input);
std::vector<Bytes> WorldRaidSeeds(std::string_view target);
// Seeds of the world event frame target.
std::vector<Bytes> WorldEventSeeds(std::string_view target);
std::vector<Bytes> ItemMallSeeds(std::string_view target);
void FuzzEntityEffectFrames(std::span<const std::uint8_t> input);
void FuzzMountStateFrames(std::span<const std::uint8_t> input);
// Seeds of the entity effect frame target.
std::vector<Bytes> EntityEffectSeeds(std::string_view target);
std::vector<Bytes> MountStateSeeds(std::string_view target);
void FuzzWorldCombatFrames(std::span<const std::uint8_t> input);
// Seeds of the world combat target.
std::vector<Bytes> WorldCombatSeeds(std::string_view target);
void FuzzGroundDropFrames(std::span<const std::uint8_t> input);
// Seeds of the ground drop target: the test realm's drops and answers.
std::vector<Bytes> GroundDropSeeds(std::string_view target);
void FuzzNpcReplies(std::span<const std::uint8_t> input);
void FuzzTradeExchange(std::span<const std::uint8_t> input);
void FuzzBankReplies(std::span<const std::uint8_t> input);
void FuzzGuildHouseTable(std::span<const std::uint8_t> input);
void FuzzMarketStallFrames(std::span<const std::uint8_t> input);
void FuzzAuctionReplies(std::span<const std::uint8_t> input);
void FuzzCapeReplies(std::span<const std::uint8_t> input);
std::vector<Bytes> NpcTradeSeeds(std::string_view target);
void FuzzItemUseFrames(std::span<const std::uint8_t> input);
void FuzzReservedSlots(std::span<const std::uint8_t> input);
// Seeds of the item use target: the test realm's use answers and the character-state item's.
std::vector<Bytes> ItemUseSeeds(std::string_view target);
void FuzzItemServiceFrames(std::span<const std::uint8_t> input);
void FuzzCraftLists(std::span<const std::uint8_t> input);
// Seeds of the item-service target: the test realm's link, extract and enhance answers.
std::vector<Bytes> ItemServiceSeeds(std::string_view target);
void FuzzQuestReplies(std::span<const std::uint8_t> input);
std::vector<Bytes> QuestSeeds(std::string_view target);
void FuzzWorldSkillFrames(std::span<const std::uint8_t> input);
// Seeds of the skill frame target: the test realm's skill frames.
std::vector<Bytes> WorldSkillSeeds(std::string_view target);
void FuzzSkillStateFrames(std::span<const std::uint8_t> input);
void FuzzWorldDuelFrames(std::span<const std::uint8_t> input);
void FuzzRewardFrames(std::span<const std::uint8_t> input);
void FuzzRaraVivFrames(std::span<const std::uint8_t> input);
void FuzzRotationGiveFrames(std::span<const std::uint8_t> input);
// Seeds of the reward targets: the test realm's rewards scene.
std::vector<Bytes> RewardSeeds(std::string_view target);
// Seeds of the duel target: the test realm's duel match and a request's answer.
std::vector<Bytes> WorldDuelSeeds(std::string_view target);
void FuzzStatPresets(std::span<const std::uint8_t> input);
void FuzzClaimFrames(std::span<const std::uint8_t> input);
void FuzzGamblingReplies(std::span<const std::uint8_t> input);
// Seeds of the claim and gambling targets: the test realm's gambling scene and its answers.
std::vector<Bytes> GamblingSeeds(std::string_view target);
// Seeds of the stat preset target: the demo's presets and a cooked document.
std::vector<Bytes> StatPresetSeeds();
void FuzzMessageMarkup(std::span<const std::uint8_t> input);
// Seeds of the message markup target: the demo message table's lines with markup.
std::vector<Bytes> MessageMarkupSeeds();
// Seeds of the skill state target: the test realm's skills scene and skill frames.
std::vector<Bytes> SkillStateSeeds(std::string_view target);
void FuzzNmeshFile(std::span<const std::uint8_t> input);
void FuzzCompiledTexture(std::span<const std::uint8_t> input);
void FuzzWorldObjects(std::span<const std::uint8_t> input);
void FuzzNworldFile(std::span<const std::uint8_t> input);
void FuzzNworldMeta(std::span<const std::uint8_t> input);
void FuzzNworldGsrf(std::span<const std::uint8_t> input);
void FuzzNworldLtrn(std::span<const std::uint8_t> input);
void FuzzNworldLplc(std::span<const std::uint8_t> input);
void FuzzNworldLenv(std::span<const std::uint8_t> input);
void FuzzNworldLmon(std::span<const std::uint8_t> input);
void FuzzNworldCmpt(std::span<const std::uint8_t> input);
void FuzzNworldFblk(std::span<const std::uint8_t> input);
void FuzzModernTerrain(std::span<const std::uint8_t> input);
void FuzzWorldRegistry(std::span<const std::uint8_t> input);
void FuzzChannelPointer(std::span<const std::uint8_t> input);
void FuzzPatchList(std::span<const std::uint8_t> input);
void FuzzHelperRequests(std::span<const std::uint8_t> input);
void FuzzLauncherSettings(std::span<const std::uint8_t> input);
// Seeds of the channel pointer, patch list, helper request and launcher.ini targets.
std::vector<Bytes> ReleaseChannelSeeds(std::string_view target);
void FuzzWorldRouting(std::span<const std::uint8_t> input);
void FuzzEquipmentLooks(std::span<const std::uint8_t> input);
void FuzzCharacterRecord(std::span<const std::uint8_t> input);
std::vector<Bytes> CharacterRecordSeeds();
void FuzzChatFrames(std::span<const std::uint8_t> input);
std::vector<Bytes> ChatFrameSeeds();
// A received chat text: its item links cut out, its rows split at the remembered links.
void FuzzItemLinks(std::span<const std::uint8_t> input);
std::vector<Bytes> ItemLinkSeeds();
void FuzzNoticeFrames(std::span<const std::uint8_t> input);
std::vector<Bytes> NoticeFrameSeeds();
void FuzzGmFrames(std::span<const std::uint8_t> input);
std::vector<Bytes> GmFrameSeeds();
void FuzzAniAnimation(std::span<const std::uint8_t> input);
void FuzzCharacterMesh(std::span<const std::uint8_t> input);
void FuzzItemAttachmentMesh(std::span<const std::uint8_t> input);
void FuzzActionTable(std::span<const std::uint8_t> input);
void FuzzCloakProfile(std::span<const std::uint8_t> input);
void FuzzClothMesh(std::span<const std::uint8_t> input);
void FuzzBackWeaponTable(std::span<const std::uint8_t> input);
void FuzzWingPositionSheet(std::span<const std::uint8_t> input);
void FuzzItemPartTable(std::span<const std::uint8_t> input);
void FuzzModelPartTable(std::span<const std::uint8_t> input);
void FuzzModelCatalog(std::span<const std::uint8_t> input);
// Seeds of the character file targets (fuzz_character_targets.cpp); empty for other targets.
std::vector<Bytes> CharacterFileSeeds(std::string_view target);
void FuzzEffectMesh(std::span<const std::uint8_t> input);
void FuzzEftEffect(std::span<const std::uint8_t> input);
void FuzzEffectGroups(std::span<const std::uint8_t> input);
// Seeds of the effect file targets (fuzz_effect_targets.cpp); empty for other targets.
std::vector<Bytes> EffectFileSeeds(std::string_view target);
void FuzzCompanionMessages(std::span<const std::uint8_t> input);
std::vector<Bytes> CompanionMessageSeeds();
void FuzzCompanionTemplates(std::span<const std::uint8_t> input);
std::vector<Bytes> CompanionTemplateSeeds();
// The typed readers of the player's settings file and their seeds from the settings writers.
void FuzzGameSettings(std::span<const std::uint8_t> input);
std::vector<Bytes> GameSettingsSeeds();
// The popup menu's answers: the queued travel replies, the item source and stat breakdown readers.
void FuzzTravelMessages(std::span<const std::uint8_t> input);
void FuzzItemPanelReplies(std::span<const std::uint8_t> input);
void FuzzDyeReplies(std::span<const std::uint8_t> input);
std::vector<Bytes> TravelMessageSeeds();
std::vector<Bytes> ItemPanelReplySeeds();
std::vector<Bytes> DyeReplySeeds();
// Seeds of the world routing target.
std::vector<Bytes> WorldRoutingSeeds();
std::vector<Bytes> EquipmentLooksSeeds();
// Seeds of the converted world asset targets.
std::vector<Bytes> CompiledWorldSeeds(std::string_view target);
// Seeds of the scene asset targets, written by their writers.
std::vector<Bytes> SceneAssetSeeds(std::string_view target);
void FuzzPngPicture(std::span<const std::uint8_t> input);
void FuzzGifPicture(std::span<const std::uint8_t> input);
void FuzzBitmapPicture(std::span<const std::uint8_t> input);
void FuzzTgaPicture(std::span<const std::uint8_t> input);
// Seeds of the picture reader targets (fuzz_picture_targets.cpp); empty for other targets.
std::vector<Bytes> PictureSeeds(std::string_view target);
std::vector<Bytes> SoundSeeds(std::string_view target);
const std::string& FuzzPlanReleaseId();
void FuzzOriginalWorldFile(std::span<const std::uint8_t> input);
void FuzzWorldNavigation(std::span<const std::uint8_t> input);
void FuzzDungeonGeometryFile(std::span<const std::uint8_t> input);
void FuzzQmodModelFile(std::span<const std::uint8_t> input);

// Seeds of the world file targets (fuzz_world_file_targets.cpp); empty for other targets.
std::vector<Bytes> WorldFileSeeds(std::string_view target);

// The made-up key schedule the enciphered table targets and their seeds share.
const platform::SeedKeySchedule& FuzzKDataSchedule();

// Input helpers shared by the targets.
std::u16string Utf16Units(std::span<const std::uint8_t> bytes); // little-endian pairs
std::string_view AsText(std::span<const std::uint8_t> bytes);

} // namespace fuzz
