#include "tools/fuzz/fuzz_targets.h"

#include "platform/fs.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace fuzz
{

const std::vector<FuzzTarget>& AllFuzzTargets()
{
    static const std::vector<FuzzTarget> targets = {
        {"pack_set", FuzzPackSet},
        {"archive_pair", FuzzArchivePair},
        {"asset_name", FuzzAssetName},
        {"release_signature", FuzzReleaseSignature},
        {"cooked_container", FuzzCookedContainer},
        {"cooked_items", FuzzCookedItems},
        {"cooked_monsters", FuzzCookedMonsters},
        {"cooked_npc_actors", FuzzCookedNpcActors},
        {"cooked_npc_quests", FuzzCookedNpcQuests},
        {"cooked_skills", FuzzCookedSkills},
        {"cooked_small_tables", FuzzCookedSmallTables},
        {"cooked_messages", FuzzCookedMessages},
        {"cooked_emblems_zones", FuzzCookedEmblemsZones},
        {"cooked_json", FuzzCookedJson},
        {"excel_sheet", FuzzExcelSheet},
        {"ini_text", FuzzIniText},
        {"pru_data", FuzzPruData},
        {"character_name_words", FuzzCharacterNameWords},
        {"map_layouts", FuzzMapLayouts},
        {"player_settings_toml", FuzzPlayerSettingsToml},
        {"input_options", FuzzInputOptions},
        {"pictures_user_dirs", FuzzPicturesUserDirs},
        {"client_toml", FuzzClientToml},
        {"config_ini", FuzzConfigIni},
        {"game_settings", FuzzGameSettings},
        {"character_options", FuzzCharacterOptions},
        {"command_line", FuzzCommandLine},
        {"game_ini_code_page", FuzzGameIniCodePage},
        {"game_text", FuzzGameText},
        {"net_frames", FuzzNetFrames},
        {"login_greeting", FuzzLoginGreeting},
        {"login_replies", FuzzLoginReplies},
        {"release_record", FuzzReleaseRecord},
        {"world_replies", FuzzWorldReplies},
        {"kdata_envelope", FuzzKDataEnvelope},
        {"kill_cash_zones", FuzzKillCashZones},
        {"skill_file", FuzzSkillFile},
        {"npc_quest_file", FuzzNpcQuestFile},
        {"monster_nameplates", FuzzMonsterNameplates},
        {"monster_definitions", FuzzMonsterDefinitions},
        {"npc_actor_tables", FuzzNpcActorTables},
        {"item_definitions", FuzzItemDefinitions},
        {"item_sets_clothes", FuzzItemSetsClothes},
        {"emblem_list", FuzzEmblemList},
        {"craft_types", FuzzCraftTypes},
        {"updater_records", FuzzUpdaterRecords},
        {"launcher_page", FuzzLauncherPage},
        {"delta_patch", FuzzDeltaPatch},
        {"site_answers", FuzzSiteAnswers},
        {"smbios_table", FuzzSmbiosTable},
        {"engine_port_settings", FuzzEnginePortSettings},
        {"original_world_file", FuzzOriginalWorldFile},
        {"dungeon_geometry_file", FuzzDungeonGeometryFile},
        {"qmod_model_file", FuzzQmodModelFile},
        {"world_navigation", FuzzWorldNavigation},
        {"login_texture", FuzzLoginTexture},
        {"interface_image", FuzzInterfaceImage},
        {"png_picture", FuzzPngPicture},
        {"gif_picture", FuzzGifPicture},
        {"bitmap_picture", FuzzBitmapPicture},
        {"tga_picture", FuzzTgaPicture},
        {"wave_sound", FuzzWaveSound},
        {"nsound_file", FuzzNSoundFile},
        {"ogg_pages", FuzzOggPages},
        {"ogg_opus", FuzzOggOpus},
        {"adpcm_block", FuzzAdpcmBlock},
        {"ntex_texture", FuzzNtexTexture},
        {"block_level", FuzzBlockLevel},
        {"message_table", FuzzMessageTable},
        {"server_map", FuzzServerMap},
        {"world_labels", FuzzWorldLabels},
        {"sky_dome", FuzzSkyDome},
        {"water_file", FuzzWaterFile},
        {"environment_timeline", FuzzEnvironmentTimeline},
        {"vani_model", FuzzVaniModel},
        {"mani_animation", FuzzManiAnimation},
        {"world_actor_frames", FuzzWorldActorFrames},
        {"world_event_frames", FuzzWorldEventFrames},
        {"item_mall_frames", FuzzItemMallFrames},
        {"world_guild_frames", FuzzWorldGuildFrames},
        {"world_party_frames", FuzzWorldPartyFrames},
        {"world_raid_frames", FuzzWorldRaidFrames},
        {"entity_effect_frames", FuzzEntityEffectFrames},
        {"mount_state_frames", FuzzMountStateFrames},
        {"world_combat_frames", FuzzWorldCombatFrames},
        {"ground_drop_frames", FuzzGroundDropFrames},
        {"npc_replies", FuzzNpcReplies},
        {"trade_exchange", FuzzTradeExchange},
        {"bank_replies", FuzzBankReplies},
        {"guild_house_table", FuzzGuildHouseTable},
        {"market_stall_frames", FuzzMarketStallFrames},
        {"auction_replies", FuzzAuctionReplies},
        {"cape_replies", FuzzCapeReplies},
        {"item_use_frames", FuzzItemUseFrames},
        {"reserved_slots", FuzzReservedSlots},
        {"item_service_frames", FuzzItemServiceFrames},
        {"craft_lists", FuzzCraftLists},
        {"quest_replies", FuzzQuestReplies},
        {"world_skill_frames", FuzzWorldSkillFrames},
        {"skill_state_frames", FuzzSkillStateFrames},
        {"world_duel_frames", FuzzWorldDuelFrames},
        {"reward_frames", FuzzRewardFrames},
        {"raraviv_frames", FuzzRaraVivFrames},
        {"rotation_give_frames", FuzzRotationGiveFrames},
        {"stat_presets", FuzzStatPresets},
        {"message_markup", FuzzMessageMarkup},
        {"claim_frames", FuzzClaimFrames},
        {"gambling_replies", FuzzGamblingReplies},
        {"nmesh_file", FuzzNmeshFile},
        {"compiled_texture", FuzzCompiledTexture},
        {"world_objects", FuzzWorldObjects},
        {"nworld_file", FuzzNworldFile},
        {"nworld_meta", FuzzNworldMeta},
        {"nworld_gsrf", FuzzNworldGsrf},
        {"nworld_ltrn", FuzzNworldLtrn},
        {"nworld_lplc", FuzzNworldLplc},
        {"nworld_lenv", FuzzNworldLenv},
        {"nworld_lmon", FuzzNworldLmon},
        {"nworld_cmpt", FuzzNworldCmpt},
        {"nworld_fblk", FuzzNworldFblk},
        {"modern_terrain", FuzzModernTerrain},
        {"world_registry", FuzzWorldRegistry},
        {"channel_pointer", FuzzChannelPointer},
        {"patch_list", FuzzPatchList},
        {"helper_requests", FuzzHelperRequests},
        {"launcher_settings", FuzzLauncherSettings},
        {"world_routing", FuzzWorldRouting},
        {"equipment_looks", FuzzEquipmentLooks},
        {"character_record", FuzzCharacterRecord},
        {"chat_frames", FuzzChatFrames},
        {"item_links", FuzzItemLinks},
        {"notice_frames", FuzzNoticeFrames},
        {"gm_frames", FuzzGmFrames},
        {"ani_animation", FuzzAniAnimation},
        {"character_mesh", FuzzCharacterMesh},
        {"item_attachment_mesh", FuzzItemAttachmentMesh},
        {"action_table", FuzzActionTable},
        {"cloak_profile", FuzzCloakProfile},
        {"cloth_mesh", FuzzClothMesh},
        {"back_weapon_table", FuzzBackWeaponTable},
        {"wing_position_sheet", FuzzWingPositionSheet},
        {"item_part_table", FuzzItemPartTable},
        {"model_part_table", FuzzModelPartTable},
        {"model_catalog", FuzzModelCatalog},
        {"effect_mesh", FuzzEffectMesh},
        {"eft_effect", FuzzEftEffect},
        {"effect_groups", FuzzEffectGroups},
        {"companion_messages", FuzzCompanionMessages},
        {"companion_templates", FuzzCompanionTemplates},
        {"travel_messages", FuzzTravelMessages},
        {"item_panel_replies", FuzzItemPanelReplies},
        {"dye_replies", FuzzDyeReplies},
    };
    return targets;
}

const FuzzTarget* FindFuzzTarget(std::string_view name)
{
    for (const FuzzTarget& target : AllFuzzTargets())
    {
        if (name == target.name)
        {
            return &target;
        }
    }
    return nullptr;
}

namespace
{

struct Scratch
{
    std::filesystem::path path;
    Scratch()
    {
        // Memory-backed when the system has it: some targets write a file per input.
        std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::optional<std::filesystem::path> made = platform::CreateUniqueFolder(base, "korvan-fuzz-");
        if (!made)
        {
            throw std::runtime_error("cannot create the fuzz scratch folder");
        }
        path = std::move(*made);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::filesystem::path& ScratchFolder()
{
    static Scratch scratch;
    return scratch.path;
}

std::filesystem::path WriteScratchFile(std::string_view name, std::span<const std::uint8_t> bytes)
{
    std::filesystem::path path = ScratchFolder() / std::string(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::abort(); // the harness itself is broken, not the reader
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::abort();
    }
    std::fclose(file);
    return path;
}

bool RunGuarded(const FuzzTarget& target, std::span<const std::uint8_t> input)
{
    try
    {
        target.run(input);
        return true;
    }
    catch (const std::exception&)
    {
        // A refusal with its text is the expected outcome for bad input.
        return false;
    }
}

std::u16string Utf16Units(std::span<const std::uint8_t> bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return text;
}

std::string_view AsText(std::span<const std::uint8_t> bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace fuzz
