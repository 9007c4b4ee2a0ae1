#include "client/foundation/run_report.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

const std::vector<std::string> kTopLevelKeys = {
    "schema_version",
    "application",
    "scene",
    "workload",
    "status",
    "error",
    "ui_message",
    "ui_caption",
    "network_error",
    "adapter",
    "driver_version",
    "vendor_id",
    "device_id",
    "dedicated_video_memory_bytes",
    "software_warp_explicit",
    "debug_layer_enabled",
    "debug_error_count",
    "debug_warning_count",
    "debug_messages_discarded",
    "debug_messages",
    "login_scene",
    "login_source_parts",
    "login_source_textures",
    "login_unparsed_world_bytes",
    "login_depth_verified_geometry_pixels",
    "login_greeting_received",
    "login_greeting_metadata",
    "local_login_attempted",
    "login_result_received",
    "login_result_status",
    "server_list_received",
    "server_count",
    "server_selection_attempted",
    "server_mouse_selections",
    "server_keyboard_selections",
    "server_scroll_actions",
    "server_cancel_actions",
    "server_last_selected",
    "server_first_visible",
    "server_selection_received",
    "server_selection_status",
    "character_service_attempted",
    "character_service_result_received",
    "character_service_status",
    "character_roster_received",
    "character_slot_count",
    "occupied_character_slots",
    "character_error",
    "character_background_rendered",
    "login_interface_profile",
    "character_interface_profile",
    "selected_character_slot",
    "character_double_clicks",
    "character_mouse_selections",
    "character_keyboard_selections",
    "character_back_actions",
    "character_background_error",
    "character_background_world",
    "character_background_parts",
    "character_terrain_layers",
    "character_depth_verified_geometry_pixels",
    "character_model_sampled_frames",
    "character_model_visible_frames",
    "character_model_empty_slot_frames",
    "character_model_depth_passed_samples_max",
    "character_model_depth_passed_samples_min",
    "character_model_animated_frames",
    "character_local_focus_changes",
    "character_equipped_parts_max",
    "character_equipped_sampled_frames",
    "character_equipped_visible_frames",
    "character_equipped_depth_passed_samples_max",
    "character_background_diagnostics",
    "world_entered",
    "world_connected_at_exit",
    "world_error",
    "world_map",
    "world_source",
    "world_spawn",
    "world_deferred_initial_packets",
    "world_deferred_initial_bytes",
    "world_received_packets",
    "world_movement_packets_sent",
    "world_keepalives_sent",
    "world_stop_packets_sent",
    "player_status_initialized",
    "player_vitals_known",
    "combat_attack_requests",
    "combat_attack_results",
    "combat_rejected_results",
    "combat_hits_received",
    "combat_player_deaths",
    "combat_player_dead",
    "player_status_updates",
    "player_vital_snapshots",
    "player_unsupported_vital_updates",
    "player_level",
    "player_vitals_hp_sp_mp",
    "player_maxima_hp_sp_mp",
    "player_hud_frames",
    "player_sheet_frames",
    "player_sheet_toggles",
    "player_sheet_escape_closes",
    "target_selections",
    "target_clears",
    "target_invalidations",
    "target_frames",
    "target_candidates_maximum",
    "npc_conversation_opens",
    "npc_conversation_distance_closes",
    "monster_selection_requests",
    "monster_health_snapshots",
    "monster_health_invalidations",
    "target_health_frames",
    "inventory_initialized",
    "inventory_known",
    "inventory_items",
    "inventory_equipped_items",
    "inventory_named_items",
    "inventory_unknown_items",
    "inventory_snapshots",
    "inventory_updates",
    "inventory_moves_confirmed",
    "inventory_moves_rejected",
    "equipment_refreshes",
    "inventory_matches_entry",
    "inventory_unsupported_updates",
    "inventory_frames",
    "inventory_toggles",
    "inventory_page_changes",
    "inventory_selections",
    "inventory_escape_closes",
    "nearby_entity_spawns",
    "nearby_entity_despawns",
    "nearby_entity_movement_destinations",
    "nearby_entity_ignored_late_or_duplicate_updates",
    "nearby_entity_known_at_exit",
    "nearby_entity_loaded_at_exit",
    "nearby_entity_unsupported_at_exit",
    "nearby_entity_model_free_at_exit",
    "nearby_npcs_known_at_exit",
    "nearby_monsters_known_at_exit",
    "nearby_npcs_loaded_at_exit",
    "nearby_monsters_loaded_at_exit",
    "nearby_npc_gpu_visible_frames",
    "nearby_npc_gpu_maximum_samples",
    "nearby_npc_moving_gpu_visible_frames",
    "nearby_npc_moving_gpu_maximum_samples",
    "nearby_npc_movement_steps",
    "nearby_npc_movement_distance",
    "nearby_monster_gpu_visible_frames",
    "nearby_monster_gpu_maximum_samples",
    "nearby_monster_moving_gpu_visible_frames",
    "nearby_monster_moving_gpu_maximum_samples",
    "nearby_monster_movement_steps",
    "nearby_monster_movement_distance",
    "nearby_entity_unsupported_reasons",
    "nearby_entity_asset_errors_at_exit",
    "nearby_entity_asset_error_details",
    "nearby_entity_model_uploads",
    "nearby_entity_model_removals",
    "nearby_entity_stale_model_loads",
    "nearby_entity_gpu_visible_frames",
    "nearby_entity_gpu_empty_frames",
    "nearby_entity_gpu_maximum_samples",
    "nearby_player_spawns",
    "nearby_player_despawns",
    "nearby_player_appearances",
    "nearby_player_movement_updates",
    "nearby_player_ignored_late_updates",
    "nearby_player_model_uploads",
    "nearby_player_model_removals",
    "nearby_player_stale_model_loads",
    "nearby_player_gpu_sampled_frames",
    "nearby_player_gpu_visible_frames",
    "nearby_player_gpu_empty_frames",
    "nearby_player_gpu_maximum_samples",
    "world_running_frames",
    "startup_splash_frames",
    "startup_splash_seconds",
    "startup_sequence_seconds",
    "startup_login_reveal_frames",
    "world_loading_frames",
    "world_loading_image",
    "loading_preview",
    "world_cpu_load_seconds",
    "world_gpu_load_seconds",
    "ui_hover_frames",
    "ui_pressed_frames",
    "ui_snapshot_hashes",
    "ui_snapshot_visible_pixels",
    "world_walking_frames",
    "world_collision_triangles",
    "world_blocked_steps",
    "world_camera_changes",
    "world_distance_walked",
    "world_final_position",
    "world_presented_frames",
    "world_depth_verified_geometry_pixels",
    "world_source_parts",
    "world_source_textures",
    "world_player_visible_frames",
    "world_player_depth_samples_max",
    "world_equipment_visible_frames",
    "world_diagnostics",
    "network_application_bytes_sent",
    "login_diagnostics",
    "debug_message_limit",
    "present_sync_interval",
    "tearing_enabled",
    "resolution",
    "resize_count",
    "presented_frames",
    "elapsed_seconds_including_setup",
    "auto_login",
    "auto_login_stage",
    "auto_login_detail",
    "requested_frame_limit",
    "requested_seconds_limit",
    "asset_probe_bytes",
    "authenticated_pack_entries",
    "probe_only",
    "preview_raster_verified",
    "preview_nonbackground_pixels",
    "frame_timing",
};

std::vector<std::string> KeysOf(const OrderedJson& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
    {
        keys.push_back(item.key());
    }
    return keys;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

TEST(RunReport, DefaultDocumentParsesWithKeysInFixedOrder)
{
    const RunReport report;
    const std::string document = BuildDiagnosticReportJson(report);
    const OrderedJson json = OrderedJson::parse(document);
    EXPECT_EQ(KeysOf(json), kTopLevelKeys);
    EXPECT_EQ(KeysOf(json["resolution"]), (std::vector<std::string>{"width", "height", "meaning"}));
    EXPECT_EQ(KeysOf(json["frame_timing"]),
              (std::vector<std::string>{"kind", "excludes", "gpu_timestamp_queries", "samples", "mean_ms",
                                        "min_ms", "max_ms", "cpu_loop_samples_per_second"}));

    EXPECT_TRUE(
        document.starts_with("{\n  \"schema_version\": 6,\n  \"application\": \"Korvan x64 D3D12 client "
                             "reconstruction\",\n"));
    EXPECT_NE(document.find("\n  \"status\": \"initializing\",\n  \"error\": \"\",\n"), std::string::npos);
    EXPECT_NE(
        document.find("\n  \"resolution\": {\"width\": 1280, \"height\": 720, \"meaning\": \"last nonzero "
                      "swapchain render size; may change during resizing\"},\n"),
        std::string::npos);
    EXPECT_TRUE(document.ends_with("\n    \"cpu_loop_samples_per_second\": 0\n  }\n}\n"));
    EXPECT_EQ(document.find('\r'), std::string::npos);

    // The only nulls are the values that were never received.
    std::vector<std::string> nulls;
    for (const auto& item : json.items())
    {
        if (item.value().is_null())
        {
            nulls.push_back(item.key());
        }
    }
    EXPECT_EQ(nulls, (std::vector<std::string>{
                         "login_result_status", "server_count", "server_selection_status",
                         "character_service_attempted", "character_service_status", "character_slot_count",
                         "occupied_character_slots", "network_application_bytes_sent"}));
    EXPECT_EQ(json["character_model_depth_passed_samples_min"], 0);
    EXPECT_EQ(json["server_last_selected"], -1);
    EXPECT_EQ(json["present_sync_interval"], 1);
    EXPECT_EQ(json["debug_messages"], OrderedJson::array());
    EXPECT_EQ(document.find("\"debug_messages\": []"), document.find("\"debug_messages\""));
    EXPECT_EQ(json["ui_snapshot_hashes"].size(), 19u);
    EXPECT_EQ(json["frame_timing"]["samples"], 0);
    EXPECT_EQ(json["frame_timing"]["mean_ms"], 0);
}

TEST(RunReport, ValuesAndTheirForms)
{
    RunReport report;
    report.status = "a\tb\"c\x01\\ \xc3\xa9\x7f";
    report.login_result_received = true;
    report.login_result_status = 0;
    report.server_list_received = true;
    report.server_count = 3;
    report.character_service_attempted_known = true;
    report.character_service_attempted = false;
    report.login_greeting_metadata = {1, 200, 255};
    report.world_spawn = {0.1f, -2.0f, 1e20f};
    report.world_map = 65535;
    report.selected_character_slot = -1;
    report.character_model_depth_passed_samples_min = 17;
    report.debug_messages = {"x", "y\n"};
    report.benchmark = true;
    report.startup_splash_seconds = 1.0 / 3.0;
    report.inventory.groups[0][3].bytes[InventoryItem::kOccupiedFlagOffset] = 1;
    report.inventory.groups[5][23].bytes[InventoryItem::kOccupiedFlagOffset] = 1;
    report.frame_timing = {4, 10.0, 1.5, 4.0};

    const std::string document = BuildDiagnosticReportJson(report);
    EXPECT_NE(document.find("\"status\": \"a\\tb\\\"c\\u0001\\\\ \xc3\xa9\x7f\""), std::string::npos);
    EXPECT_NE(document.find("\"login_result_status\": 0,"), std::string::npos);
    EXPECT_NE(document.find("\"character_service_attempted\": false,"), std::string::npos);
    EXPECT_NE(document.find("\"login_greeting_metadata\": [1,200,255],"), std::string::npos);
    EXPECT_NE(document.find("\"world_spawn\": [0.10000000149,-2,1.00000002004e+20],"), std::string::npos);
    EXPECT_NE(document.find("\"startup_splash_seconds\": 0.333333333333,"), std::string::npos);
    EXPECT_NE(document.find("\"debug_messages\": [\"x\", \"y\\n\"],"), std::string::npos);
    EXPECT_NE(document.find("\"present_sync_interval\": 0,"), std::string::npos);

    const OrderedJson json = OrderedJson::parse(document);
    EXPECT_EQ(json["server_count"], 3);
    EXPECT_EQ(json["world_map"], 65535);
    EXPECT_EQ(json["character_model_depth_passed_samples_min"], 17);
    EXPECT_EQ(json["inventory_items"], 2);
    EXPECT_EQ(json["inventory_equipped_items"], 1);
    EXPECT_EQ(json["frame_timing"]["mean_ms"], 2.5);
    EXPECT_EQ(json["frame_timing"]["cpu_loop_samples_per_second"], 400);
}

TEST(RunReport, NonFiniteNumbersStayValidJson)
{
    RunReport report;
    report.world_cpu_load_seconds = std::numeric_limits<double>::quiet_NaN();
    report.nearby_npc_movement_distance = std::numeric_limits<double>::infinity();
    report.world_final_position = {-std::numeric_limits<float>::infinity(), 0.0f, 1.0f};
    report.frame_timing = {1, 5.0, 5.0, std::numeric_limits<double>::infinity()};
    const OrderedJson json = OrderedJson::parse(BuildDiagnosticReportJson(report));
    EXPECT_TRUE(json["world_cpu_load_seconds"].is_null());
    EXPECT_TRUE(json["nearby_npc_movement_distance"].is_null());
    EXPECT_TRUE(json["world_final_position"][0].is_null());
    EXPECT_TRUE(json["frame_timing"]["max_ms"].is_null());
}

TEST(RunReport, InventoryGroupOutOfRange)
{
    const AuthoritativeInventory inventory;
    EXPECT_EQ(inventory.occupiedSlotCount(5), 0u);
    try
    {
        inventory.occupiedSlotCount(6);
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid inventory group");
    }
}

TEST(RunReportFile, WritesWholeDocumentAndReplacesAnExistingReportInPlace)
{
    platform::TestTempFolder folder;
    const fs::path target = folder.path() / "r.json";
    WriteFile(target, std::string(100000, 'x'));
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);

    RunReport report;
    report.status = "help";
    WriteDiagnosticReport(target.u16string(), {u"", (folder.path() / "missing.kvpak").u16string()}, report);
    EXPECT_EQ(ReadFile(target), BuildDiagnosticReportJson(report));
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // No report path: nothing is created.
    WriteDiagnosticReport(u"", {}, report);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(RunReportFile, RefusesToOverwriteAProtectedInputUnderAnySpelling)
{
    platform::TestTempFolder folder;
    const fs::path pack = folder.path() / "main.kvpak";
    WriteFile(pack, "PACK");
    fs::create_directory(folder.path() / "sub");
    fs::create_symlink(pack, folder.path() / "link.json");
    fs::create_hard_link(pack, folder.path() / "hard.json");
    const std::vector<fs::path> aliases = {pack, folder.path() / "sub" / ".." / "main.kvpak",
                                           folder.path() / "link.json", folder.path() / "hard.json"};
    for (const fs::path& alias : aliases)
    {
        try
        {
            WriteDiagnosticReport(alias.u16string(), {u"", pack.u16string()}, RunReport{});
            ADD_FAILURE() << alias;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(),
                         "Diagnostic report path names an input of this run; refusing to overwrite it");
        }
        EXPECT_EQ(ReadFile(pack), "PACK");
    }
}

TEST(RunReportFile, ReportThatCannotBeOpened)
{
    platform::TestTempFolder folder;
    try
    {
        WriteDiagnosticReport((folder.path() / "no" / "r.json").u16string(), {}, RunReport{});
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot open explicitly requested diagnostic report");
    }
}

} // namespace
} // namespace native
