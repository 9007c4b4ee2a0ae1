/*
 * Checks how a RunReport becomes text and how that text reaches disk. One group of tests builds
 * reports in memory, runs them through BuildDiagnosticReportJson, and compares both the raw text
 * and the parsed JSON, so key order, number format, escaping and nulls are pinned. RunFactLines is
 * then checked to carry facts that the document leaves out. The remaining tests work in temporary
 * folders and cover replacing an old report, surviving a failed write, removing a stale report,
 * and refusing a path that leads to one of the run's own inputs.
 */
#include "client/foundation/run_report.h"

#include "client/foundation/child_process_for_tests.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

// Order matters here as much as the names: the vector is compared element by element with the keys
// of a parsed document. A key added to, removed from or moved in the document needs the same edit
// here and in kPinnedDocument, or both comparisons fail.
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

// Returns the keys in the order the object stores them. That is document order only because
// OrderedJson keeps insertion order; the default nlohmann::json sorts keys by name, and the order
// checks would then say nothing about the written text. The keys of nested objects are not
// visited, so callers pass such an object separately.
std::vector<std::string> KeysOf(const OrderedJson& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
    {
        keys.push_back(item.key());
    }
    return keys;
}

// Reads in binary so that the comparison sees the exact bytes, line endings included. A file that
// cannot be opened gives an empty string instead of an error, so a check against non-empty
// expected text also proves that the file exists.
std::string RunReportReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the content is flushed and
// the file closed before the function returns. Code under test can therefore read, link or replace
// the file at once. An existing file is truncated first.
void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// An untouched report must still give a complete document: the full key list, in order, with a
// defined value for whatever the run never reached. Both the parsed form and the raw text are
// checked, because parsing hides spacing, line breaks and the way a number was written.
TEST(RunReport, DefaultDocumentParsesWithKeysInFixedOrder)
{
    const RunReport report;
    const std::string document = BuildDiagnosticReportJson(report);
    const OrderedJson json = OrderedJson::parse(document);
    EXPECT_EQ(KeysOf(json), kTopLevelKeys);
    // The two nested objects need their own key checks, since KeysOf on the whole document sees
    // just the names "resolution" and "frame_timing".
    EXPECT_EQ(KeysOf(json["resolution"]), (std::vector<std::string>{"width", "height", "meaning"}));
    EXPECT_EQ(KeysOf(json["frame_timing"]),
              (std::vector<std::string>{"kind", "excludes", "gpu_timestamp_queries", "samples", "mean_ms",
                                        "min_ms", "max_ms", "cpu_loop_samples_per_second"}));

    // Pins the two-space indent, the schema number and the first keys as literal text. A reader
    // that looks at the head of the file without parsing it depends on these bytes.
    EXPECT_TRUE(
        document.starts_with("{\n  \"schema_version\": 6,\n  \"application\": \"Korvan x64 D3D12 client "
                             "reconstruction\",\n"));
    EXPECT_NE(document.find("\n  \"status\": \"initializing\",\n  \"error\": \"\",\n"), std::string::npos);
    // The resolution object stays on a single line, unlike frame_timing, which is spread over
    // several lines with a deeper indent. A parser would accept either layout, so the text search
    // is what holds this one in place.
    EXPECT_NE(
        document.find("\n  \"resolution\": {\"width\": 1280, \"height\": 720, \"meaning\": \"last nonzero "
                      "swapchain render size; may change during resizing\"},\n"),
        std::string::npos);
    // The document ends with a newline after the closing brace, and the search below finds no
    // carriage return, so lines end in a bare line feed.
    EXPECT_TRUE(document.ends_with("\n    \"cpu_loop_samples_per_second\": 0\n  }\n}\n"));
    EXPECT_EQ(document.find('\r'), std::string::npos);

    // The only nulls are the values that were never received.
    std::vector<std::string> nulls;
    // Collects the names of null values in document order, so the comparison below fails both when
    // an expected null becomes 0 or false and when another top-level value turns null. Nulls
    // inside arrays or nested objects are not seen by this loop.
    for (const auto& item : json.items())
    {
        if (item.value().is_null())
        {
            nulls.push_back(item.key());
        }
    }
    // A null says that no answer was received, which a 0 or false could not: a server_count of 0
    // would read as an empty list that did arrive. These values have a companion "received" or
    // "known" flag in the report, as the later tests show by setting them together.
    EXPECT_EQ(nulls, (std::vector<std::string>{
                         "login_result_status", "server_count", "server_selection_status",
                         "character_service_attempted", "character_service_status", "character_slot_count",
                         "occupied_character_slots", "network_application_bytes_sent"}));
    // With no model samples recorded, the minimum still prints as 0, a plain number that readers
    // can use without a special case. The next test sets 17 and expects 17 back.
    EXPECT_EQ(json["character_model_depth_passed_samples_min"], 0);
    // Here "nothing selected" is -1 and not null, because 0 could be taken for a real choice.
    EXPECT_EQ(json["server_last_selected"], -1);
    // The interval is derived from the launch options: an untouched report gives 1, while the
    // tests that set launch.benchmark expect 0.
    EXPECT_EQ(json["present_sync_interval"], 1);
    EXPECT_EQ(json["debug_messages"], OrderedJson::array());
    // Both searches must stop at the same place, which means that the first "debug_messages" key
    // is followed directly by an empty array written as []. The closing quote in the pattern keeps
    // "debug_messages_discarded", which comes earlier, from matching.
    EXPECT_EQ(document.find("\"debug_messages\": []"), document.find("\"debug_messages\""));
    EXPECT_EQ(json["ui_snapshot_hashes"].size(), 19u);
    EXPECT_EQ(json["frame_timing"]["samples"], 0);
    // Zero samples must not lead to a division: 0 / 0 would give a NaN, and the mean would then
    // come out as null. The text check above expects a plain 0 for the rate as well.
    EXPECT_EQ(json["frame_timing"]["mean_ms"], 0);
}

// Covers the written form of values where a small change of formatting would go unnoticed after
// parsing: escapes, byte arrays, float digits, list spacing, and a zero or false that was truly
// received as opposed to the null of an untouched report.
TEST(RunReport, ValuesAndTheirForms)
{
    RunReport report;
    report.run.status = "a\tb\"c\x01\\ \xc3\xa9\x7f";
    report.login.login_result_received = true;
    // A status of 0 with the received flag set must print as 0. If the writer tested the status
    // value instead of the flag, this result would turn into null.
    report.login.login_result_status = 0;
    report.login.server_list_received = true;
    report.login.server_count = 3;
    // A bool cannot tell "no" from "not known", so a second flag carries that difference. With it
    // set, false prints as false; in the untouched report the same key is null.
    report.login.character_service_attempted_known = true;
    report.login.character_service_attempted = false;
    // These values must print as numbers. 200 and 255 lie above the signed 8-bit range, so a
    // conversion through a signed char would show as -56 and -1.
    report.login.login_greeting_metadata = {1, 200, 255};
    // Floats are printed with up to twelve significant digits and no trailing zeros. The float
    // nearest 0.1 is 0.100000001490116..., which becomes 0.10000000149; -2.0 becomes -2; and
    // 1e20f, stored as 100000002004087734272, becomes 1.00000002004e+20.
    report.world.world_spawn = {0.1f, -2.0f, 1e20f};
    // The largest unsigned 16-bit value; a signed 16-bit conversion on the way to the text would
    // print -1.
    report.world.world_map = 65535;
    report.frontEnd.selected_character_slot = -1;
    report.characterScene.character_model_depth_passed_samples_min = 17;
    report.render.debug_messages = {"x", "y\n"};
    report.launch.benchmark = true;
    report.run.startup_splash_seconds = 1.0 / 3.0;
    // The four values are the sample count, total milliseconds, minimum and maximum. Mean and rate
    // are derived from the first two: 10.0 / 4 gives 2.5 ms, and 4 samples in 10 ms give 4 * 1000
    // / 10 = 400 per second.
    report.run.frame_timing = {4, 10.0, 1.5, 4.0};

    const std::string document = BuildDiagnosticReportJson(report);
    EXPECT_NE(document.find("\"status\": \"a\\tb\\\"c\\u0001\\\\ \xc3\xa9\x7f\""), std::string::npos);
    EXPECT_NE(document.find("\"login_result_status\": 0,"), std::string::npos);
    EXPECT_NE(document.find("\"character_service_attempted\": false,"), std::string::npos);
    EXPECT_NE(document.find("\"login_greeting_metadata\": [1,200,255],"), std::string::npos);
    EXPECT_NE(document.find("\"world_spawn\": [0.10000000149,-2,1.00000002004e+20],"), std::string::npos);
    EXPECT_NE(document.find("\"startup_splash_seconds\": 0.333333333333,"), std::string::npos);
    // String lists put a space after the comma, number lists such as the greeting bytes above do
    // not. Both parse alike, so the raw text has to be searched to keep the two styles apart.
    EXPECT_NE(document.find("\"debug_messages\": [\"x\", \"y\\n\"],"), std::string::npos);
    EXPECT_NE(document.find("\"present_sync_interval\": 0,"), std::string::npos);

    const OrderedJson json = OrderedJson::parse(document);
    EXPECT_EQ(json["server_count"], 3);
    EXPECT_EQ(json["world_map"], 65535);
    EXPECT_EQ(json["character_model_depth_passed_samples_min"], 17);
    EXPECT_EQ(json["frame_timing"]["mean_ms"], 2.5);
    EXPECT_EQ(json["frame_timing"]["cpu_loop_samples_per_second"], 400);
}

const char* const kPinnedDocument = R"json({
  "schema_version": 6,
  "application": "Korvan x64 D3D12 client reconstruction",
  "scene": "Original login/faction assets and live-roster character rendering; visual parity incomplete",
  "workload": "D3D12 only; live login/roster, authoritative world entry and ground movement; gameplay incomplete",
  "status": "status\t\"1\"\u0001 é",
  "error": "error-2",
  "ui_message": "ui_message-3",
  "ui_caption": "ui_caption-4",
  "network_error": "network_error-5",
  "adapter": "adapter-6",
  "driver_version": "driver_version-7",
  "vendor_id": 803,
  "device_id": 903,
  "dedicated_video_memory_bytes": 10007,
  "software_warp_explicit": true,
  "debug_layer_enabled": true,
  "debug_error_count": 13007,
  "debug_warning_count": 14007,
  "debug_messages_discarded": 15007,
  "debug_messages": ["debug_messages", "second 16"],
  "login_scene": false,
  "login_source_parts": 18007,
  "login_source_textures": 19007,
  "login_unparsed_world_bytes": 20007,
  "login_depth_verified_geometry_pixels": 21007,
  "login_greeting_received": true,
  "login_greeting_metadata": [23,123,255],
  "local_login_attempted": true,
  "login_result_received": true,
  "login_result_status": 226,
  "server_list_received": true,
  "server_count": 28007,
  "server_selection_attempted": false,
  "server_mouse_selections": 30007,
  "server_keyboard_selections": 31007,
  "server_scroll_actions": 32007,
  "server_cancel_actions": 33007,
  "server_last_selected": 34,
  "server_first_visible": 35007,
  "server_selection_received": false,
  "server_selection_status": null,
  "character_service_attempted": false,
  "character_service_result_received": false,
  "character_service_status": null,
  "character_roster_received": true,
  "character_slot_count": 43007,
  "occupied_character_slots": 44007,
  "character_error": "character_error-45",
  "character_background_rendered": true,
  "login_interface_profile": "login_interface_profile-47",
  "character_interface_profile": "character_interface_profile-48",
  "selected_character_slot": 49,
  "character_double_clicks": 50007,
  "character_mouse_selections": 51007,
  "character_keyboard_selections": 52007,
  "character_back_actions": 53007,
  "character_background_error": "character_background_error-54",
  "character_background_world": "character_background_world-55",
  "character_background_parts": 56007,
  "character_terrain_layers": 57007,
  "character_depth_verified_geometry_pixels": 58007,
  "character_model_sampled_frames": 59007,
  "character_model_visible_frames": 60007,
  "character_model_empty_slot_frames": 61007,
  "character_model_depth_passed_samples_max": 62007,
  "character_model_depth_passed_samples_min": 63007,
  "character_model_animated_frames": 64007,
  "character_local_focus_changes": 65007,
  "character_equipped_parts_max": 66007,
  "character_equipped_sampled_frames": 67007,
  "character_equipped_visible_frames": 68007,
  "character_equipped_depth_passed_samples_max": 69007,
  "character_background_diagnostics": ["character_background_diagnostics", "second 70"],
  "world_entered": true,
  "world_connected_at_exit": false,
  "world_error": "world_error-73",
  "world_map": 7403,
  "world_source": "world_source-75",
  "world_spawn": [76.25,-76.5,0.10000000149],
  "world_deferred_initial_packets": 7703,
  "world_deferred_initial_bytes": 7803,
  "world_received_packets": 79007,
  "world_movement_packets_sent": 80007,
  "world_keepalives_sent": 81007,
  "world_stop_packets_sent": 82007,
  "player_status_initialized": true,
  "player_vitals_known": true,
  "combat_attack_requests": 85007,
  "combat_attack_results": 86007,
  "combat_rejected_results": 87007,
  "combat_hits_received": 88007,
  "combat_player_deaths": 89007,
  "combat_player_dead": false,
  "player_status_updates": 91007,
  "player_vital_snapshots": 92007,
  "player_unsupported_vital_updates": 93007,
  "player_level": 9403,
  "player_vitals_hp_sp_mp": [951,952,4000000000],
  "player_maxima_hp_sp_mp": [961,962,4000000000],
  "player_hud_frames": 97007,
  "player_sheet_frames": 98007,
  "player_sheet_toggles": 99007,
  "player_sheet_escape_closes": 100007,
  "target_selections": 101007,
  "target_clears": 102007,
  "target_invalidations": 103007,
  "target_frames": 104007,
  "target_candidates_maximum": 105007,
  "npc_conversation_opens": 106007,
  "npc_conversation_distance_closes": 107007,
  "monster_selection_requests": 108007,
  "monster_health_snapshots": 109007,
  "monster_health_invalidations": 110007,
  "target_health_frames": 111007,
  "inventory_initialized": true,
  "inventory_known": true,
  "inventory_items": 3,
  "inventory_equipped_items": 1,
  "inventory_named_items": 114007,
  "inventory_unknown_items": 115007,
  "inventory_snapshots": 116007,
  "inventory_updates": 117007,
  "inventory_moves_confirmed": 118007,
  "inventory_moves_rejected": 119007,
  "equipment_refreshes": 120007,
  "inventory_matches_entry": false,
  "inventory_unsupported_updates": 122007,
  "inventory_frames": 123007,
  "inventory_toggles": 124007,
  "inventory_page_changes": 125007,
  "inventory_selections": 126007,
  "inventory_escape_closes": 127007,
  "nearby_entity_spawns": 128007,
  "nearby_entity_despawns": 129007,
  "nearby_entity_movement_destinations": 130007,
  "nearby_entity_ignored_late_or_duplicate_updates": 131007,
  "nearby_entity_known_at_exit": 132007,
  "nearby_entity_loaded_at_exit": 133007,
  "nearby_entity_unsupported_at_exit": 134007,
  "nearby_entity_model_free_at_exit": 135007,
  "nearby_npcs_known_at_exit": 136007,
  "nearby_monsters_known_at_exit": 137007,
  "nearby_npcs_loaded_at_exit": 138007,
  "nearby_monsters_loaded_at_exit": 139007,
  "nearby_npc_gpu_visible_frames": 140007,
  "nearby_npc_gpu_maximum_samples": 141007,
  "nearby_npc_moving_gpu_visible_frames": 142007,
  "nearby_npc_moving_gpu_maximum_samples": 143007,
  "nearby_npc_movement_steps": 144007,
  "nearby_npc_movement_distance": 145.125,
  "nearby_monster_gpu_visible_frames": 146007,
  "nearby_monster_gpu_maximum_samples": 147007,
  "nearby_monster_moving_gpu_visible_frames": 148007,
  "nearby_monster_moving_gpu_maximum_samples": 149007,
  "nearby_monster_movement_steps": 150007,
  "nearby_monster_movement_distance": 151.125,
  "nearby_entity_unsupported_reasons": "nearby_entity_unsupported_reasons-152",
  "nearby_entity_asset_errors_at_exit": 153007,
  "nearby_entity_asset_error_details": "nearby_entity_asset_error_details-154",
  "nearby_entity_model_uploads": 155007,
  "nearby_entity_model_removals": 156007,
  "nearby_entity_stale_model_loads": 157007,
  "nearby_entity_gpu_visible_frames": 158007,
  "nearby_entity_gpu_empty_frames": 159007,
  "nearby_entity_gpu_maximum_samples": 160007,
  "nearby_player_spawns": 161007,
  "nearby_player_despawns": 162007,
  "nearby_player_appearances": 163007,
  "nearby_player_movement_updates": 164007,
  "nearby_player_ignored_late_updates": 165007,
  "nearby_player_model_uploads": 166007,
  "nearby_player_model_removals": 167007,
  "nearby_player_stale_model_loads": 168007,
  "nearby_player_gpu_sampled_frames": 169007,
  "nearby_player_gpu_visible_frames": 170007,
  "nearby_player_gpu_empty_frames": 171007,
  "nearby_player_gpu_maximum_samples": 172007,
  "world_running_frames": 173007,
  "startup_splash_frames": 174007,
  "startup_splash_seconds": 175.125,
  "startup_sequence_seconds": 176.125,
  "startup_login_reveal_frames": 177007,
  "world_loading_frames": 178007,
  "world_loading_image": "world_loading_image-179",
  "loading_preview": true,
  "world_cpu_load_seconds": 181.125,
  "world_gpu_load_seconds": 182.125,
  "ui_hover_frames": 183007,
  "ui_pressed_frames": 184007,
  "ui_snapshot_hashes": [18500,18501,18502,18503,18504,18505,18506,18507,18508,18509,18510,18511,18512,18513,18514,18515,18516,18517,18518],
  "ui_snapshot_visible_pixels": [18600,18601,18602,18603,18604,18605,18606,18607,18608,18609,18610,18611,18612,18613,18614,18615,18616,18617,18618],
  "world_walking_frames": 187007,
  "world_collision_triangles": 188007,
  "world_blocked_steps": 189007,
  "world_camera_changes": 190007,
  "world_distance_walked": 191.75,
  "world_final_position": [192.25,-192.5,0.10000000149],
  "world_presented_frames": 193007,
  "world_depth_verified_geometry_pixels": 194007,
  "world_source_parts": 195007,
  "world_source_textures": 196007,
  "world_player_visible_frames": 197007,
  "world_player_depth_samples_max": 198007,
  "world_equipment_visible_frames": 199007,
  "world_diagnostics": ["world_diagnostics", "second 200"],
  "network_application_bytes_sent": 201007,
  "login_diagnostics": ["login_diagnostics", "second 203"],
  "debug_message_limit": 32,
  "present_sync_interval": 0,
  "tearing_enabled": false,
  "resolution": {"width": 21603, "height": 21703, "meaning": "last nonzero swapchain render size; may change during resizing"},
  "resize_count": 20403,
  "presented_frames": 205007,
  "elapsed_seconds_including_setup": 206.125,
  "auto_login": true,
  "auto_login_stage": "auto_login_stage-208",
  "auto_login_detail": "auto_login_detail-209",
  "requested_frame_limit": 210007,
  "requested_seconds_limit": 211.125,
  "asset_probe_bytes": 0,
  "authenticated_pack_entries": 212007,
  "probe_only": false,
  "preview_raster_verified": true,
  "preview_nonbackground_pixels": 215007,
  "frame_timing": {
    "kind": "CPU wall-clock render-loop duration, includes fence wait, command recording, Present call and occlusion backoff; NOT GPU duration",
    "excludes": "message pump outside fence waits, resize, initialization, minimized idle, final GPU drain",
    "gpu_timestamp_queries": false,
    "samples": 4,
    "mean_ms": 2.5,
    "min_ms": 1.5,
    "max_ms": 4,
    "cpu_loop_samples_per_second": 400
  }
}
)json";

// Every field set to a value of its own: the whole document, byte for byte. Any change of a
// key, its place, its value's source or its form shows here.
RunReport EveryFieldSet()
{
    // A new field in the document needs a line here and one in kPinnedDocument. Without a value of
    // its own it would print its default, and a writer that reads the wrong field could still
    // match.
    RunReport report;
    report.run.status = "status\t\"1\"\x01 \xc3\xa9";
    report.run.error = "error-2";
    report.run.ui_message = "ui_message-3";
    report.run.ui_caption = "ui_caption-4";
    report.login.network_error = "network_error-5";
    report.render.adapter = "adapter-6";
    report.render.driver_version = "driver_version-7";
    report.render.vendor_id = 803;
    report.render.device_id = 903;
    report.render.dedicated_video_memory_bytes = 10007;
    report.launch.software_warp_explicit = true;
    report.render.debug_layer_enabled = true;
    report.render.debug_error_count = 13007;
    report.render.debug_warning_count = 14007;
    report.render.debug_messages_discarded = 15007;
    report.render.debug_messages = {"debug_messages", "second 16"};
    report.data.login_scene = false;
    report.data.login_source_parts = 18007;
    report.data.login_source_textures = 19007;
    report.data.login_unparsed_world_bytes = 20007;
    // Key prefixes do not tell which part of the report holds a value: this login_ counter lives
    // in render, the login_source_ counts live in data, and the greeting lives in login.
    // Neighbouring keys in the document are therefore often filled from different parts.
    report.render.login_depth_verified_geometry_pixels = 21007;
    report.login.login_greeting_received = true;
    report.login.login_greeting_metadata = {23, 123, 255};
    report.login.local_login_attempted = true;
    report.login.login_result_received = true;
    report.login.login_result_status = 226;
    report.login.server_list_received = true;
    report.login.server_count = 28007;
    report.login.server_selection_attempted = false;
    report.frontEnd.server_mouse_selections = 30007;
    report.frontEnd.server_keyboard_selections = 31007;
    report.frontEnd.server_scroll_actions = 32007;
    report.frontEnd.server_cancel_actions = 33007;
    report.frontEnd.server_last_selected = 34;
    report.frontEnd.server_first_visible = 35007;
    report.login.server_selection_received = false;
    // Set although the received flag above is false, to show that the flag decides: the pinned
    // document has null for server_selection_status and 237 appears nowhere in it. The same is
    // done with character_service_status and its 241.
    report.login.server_selection_status = 237;
    report.login.character_service_attempted = false;
    // Needed for the expected false; left unset, the document would carry null for
    // character_service_attempted whatever the value beside it.
    report.login.character_service_attempted_known = true;
    report.login.character_service_result_received = false;
    report.login.character_service_status = 241;
    report.login.character_roster_received = true;
    report.login.character_slot_count = 43007;
    report.login.occupied_character_slots = 44007;
    report.frontEnd.character_error = "character_error-45";
    report.characterScene.character_background_rendered = true;
    report.frontEnd.login_interface_profile = "login_interface_profile-47";
    report.frontEnd.character_interface_profile = "character_interface_profile-48";
    report.frontEnd.selected_character_slot = 49;
    report.frontEnd.character_double_clicks = 50007;
    report.frontEnd.character_mouse_selections = 51007;
    report.frontEnd.character_keyboard_selections = 52007;
    report.frontEnd.character_back_actions = 53007;
    report.characterScene.character_background_error = "character_background_error-54";
    report.characterScene.character_background_world = "character_background_world-55";
    report.characterScene.character_background_parts = 56007;
    report.characterScene.character_terrain_layers = 57007;
    report.render.character_depth_verified_geometry_pixels = 58007;
    report.characterScene.character_model_sampled_frames = 59007;
    report.characterScene.character_model_visible_frames = 60007;
    report.characterScene.character_model_empty_slot_frames = 61007;
    report.characterScene.character_model_depth_passed_samples_max = 62007;
    report.characterScene.character_model_depth_passed_samples_min = 63007;
    report.characterScene.character_model_animated_frames = 64007;
    report.characterScene.character_local_focus_changes = 65007;
    report.characterScene.character_equipped_parts_max = 66007;
    report.characterScene.character_equipped_sampled_frames = 67007;
    report.characterScene.character_equipped_visible_frames = 68007;
    report.characterScene.character_equipped_depth_passed_samples_max = 69007;
    report.characterScene.character_background_diagnostics = {"character_background_diagnostics",
                                                              "second 70"};
    report.world.world_entered = true;
    report.world.world_connected_at_exit = false;
    report.world.world_error = "world_error-73";
    report.world.world_map = 7403;
    report.world.world_source = "world_source-75";
    // 76.25 and -76.5 have exact binary forms and print unchanged. 0.1f does not, and its expected
    // text 0.10000000149 shows that the float is printed with its rounding and not shortened back
    // to 0.1.
    report.world.world_spawn = {76.25f, -76.5f, 0.1f};
    report.world.world_deferred_initial_packets = 7703;
    report.world.world_deferred_initial_bytes = 7803;
    report.world.world_received_packets = 79007;
    report.world.world_movement_packets_sent = 80007;
    report.world.world_keepalives_sent = 81007;
    report.world.world_stop_packets_sent = 82007;
    report.player.player_status_initialized = true;
    report.player.player_vitals_known = true;
    report.player.combat_attack_requests = 85007;
    report.player.combat_attack_results = 86007;
    report.player.combat_rejected_results = 87007;
    report.player.combat_hits_received = 88007;
    report.player.combat_player_deaths = 89007;
    report.player.combat_player_dead = false;
    report.player.player_status_updates = 91007;
    report.player.player_vital_snapshots = 92007;
    report.player.player_unsupported_vital_updates = 93007;
    report.player.player_level = 9403;
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a signed conversion
    // anywhere on the way would show up as a negative number. It fits in an unsigned 32-bit
    // integer, whose limit is 4294967295.
    report.player.player_vitals_hp_sp_mp = {951, 952, 4000000000};
    report.player.player_maxima_hp_sp_mp = {961, 962, 4000000000};
    report.player.player_hud_frames = 97007;
    report.player.player_sheet_frames = 98007;
    report.player.player_sheet_toggles = 99007;
    report.player.player_sheet_escape_closes = 100007;
    report.player.target_selections = 101007;
    report.player.target_clears = 102007;
    report.player.target_invalidations = 103007;
    report.player.target_frames = 104007;
    report.player.target_candidates_maximum = 105007;
    report.player.npc_conversation_opens = 106007;
    report.player.npc_conversation_distance_closes = 107007;
    report.player.monster_selection_requests = 108007;
    report.player.monster_health_snapshots = 109007;
    report.player.monster_health_invalidations = 110007;
    report.player.target_health_frames = 111007;
    report.inventory.inventory_initialized = true;
    report.inventory.inventory_known = true;
    report.inventory.inventory_named_items = 114007;
    report.inventory.inventory_unknown_items = 115007;
    report.inventory.inventory_snapshots = 116007;
    report.inventory.inventory_updates = 117007;
    report.inventory.inventory_moves_confirmed = 118007;
    report.inventory.inventory_moves_rejected = 119007;
    report.inventory.equipment_refreshes = 120007;
    report.inventory.inventory_matches_entry = false;
    report.inventory.inventory_unsupported_updates = 122007;
    report.inventory.inventory_frames = 123007;
    report.inventory.inventory_toggles = 124007;
    report.inventory.inventory_page_changes = 125007;
    report.inventory.inventory_selections = 126007;
    report.inventory.inventory_escape_closes = 127007;
    report.nearby.nearby_entity_spawns = 128007;
    report.nearby.nearby_entity_despawns = 129007;
    report.nearby.nearby_entity_movement_destinations = 130007;
    report.nearby.nearby_entity_ignored_late_or_duplicate_updates = 131007;
    report.nearby.nearby_entity_known_at_exit = 132007;
    report.nearby.nearby_entity_loaded_at_exit = 133007;
    report.nearby.nearby_entity_unsupported_at_exit = 134007;
    report.nearby.nearby_entity_model_free_at_exit = 135007;
    report.nearby.nearby_npcs_known_at_exit = 136007;
    report.nearby.nearby_monsters_known_at_exit = 137007;
    report.nearby.nearby_npcs_loaded_at_exit = 138007;
    report.nearby.nearby_monsters_loaded_at_exit = 139007;
    report.nearby.nearby_npc_gpu_visible_frames = 140007;
    report.nearby.nearby_npc_gpu_maximum_samples = 141007;
    report.nearby.nearby_npc_moving_gpu_visible_frames = 142007;
    report.nearby.nearby_npc_moving_gpu_maximum_samples = 143007;
    report.nearby.nearby_npc_movement_steps = 144007;
    report.nearby.nearby_npc_movement_distance = 145.125;
    report.nearby.nearby_monster_gpu_visible_frames = 146007;
    report.nearby.nearby_monster_gpu_maximum_samples = 147007;
    report.nearby.nearby_monster_moving_gpu_visible_frames = 148007;
    report.nearby.nearby_monster_moving_gpu_maximum_samples = 149007;
    report.nearby.nearby_monster_movement_steps = 150007;
    report.nearby.nearby_monster_movement_distance = 151.125;
    report.nearby.nearby_entity_unsupported_reasons = "nearby_entity_unsupported_reasons-152";
    report.nearby.nearby_entity_asset_errors_at_exit = 153007;
    report.nearby.nearby_entity_asset_error_details = "nearby_entity_asset_error_details-154";
    report.nearby.nearby_entity_model_uploads = 155007;
    report.nearby.nearby_entity_model_removals = 156007;
    report.nearby.nearby_entity_stale_model_loads = 157007;
    report.nearby.nearby_entity_gpu_visible_frames = 158007;
    report.nearby.nearby_entity_gpu_empty_frames = 159007;
    report.nearby.nearby_entity_gpu_maximum_samples = 160007;
    report.nearby.nearby_player_spawns = 161007;
    report.nearby.nearby_player_despawns = 162007;
    report.nearby.nearby_player_appearances = 163007;
    report.nearby.nearby_player_movement_updates = 164007;
    report.nearby.nearby_player_ignored_late_updates = 165007;
    report.nearby.nearby_player_model_uploads = 166007;
    report.nearby.nearby_player_model_removals = 167007;
    report.nearby.nearby_player_stale_model_loads = 168007;
    report.nearby.nearby_player_gpu_sampled_frames = 169007;
    report.nearby.nearby_player_gpu_visible_frames = 170007;
    report.nearby.nearby_player_gpu_empty_frames = 171007;
    report.nearby.nearby_player_gpu_maximum_samples = 172007;
    // Neither of the two resident byte counts has a key in the pinned document. Setting them here
    // makes the whole-document comparison fail if such a key were added to it.
    report.nearby.nearby_entity_resident_bytes = 172107;
    report.nearby.nearby_player_resident_bytes = 172207;
    report.world.world_running_frames = 173007;
    report.run.startup_splash_frames = 174007;
    report.run.startup_splash_seconds = 175.125;
    report.run.startup_sequence_seconds = 176.125;
    report.run.startup_login_reveal_frames = 177007;
    report.world.world_loading_frames = 178007;
    report.world.world_loading_image = "world_loading_image-179";
    report.world.loading_preview = true;
    report.world.world_cpu_load_seconds = 181.125;
    report.world.world_gpu_load_seconds = 182.125;
    report.frontEnd.ui_hover_frames = 183007;
    report.frontEnd.ui_pressed_frames = 184007;
    // Consecutive numbers make a dropped, repeated or swapped element visible in the printed list.
    // There are nineteen in each of the two lists, the same length that the default document is
    // checked for.
    report.render.ui_snapshot_hashes = {18500, 18501, 18502, 18503, 18504, 18505, 18506, 18507, 18508, 18509,
                                        18510, 18511, 18512, 18513, 18514, 18515, 18516, 18517, 18518};
    report.render.ui_snapshot_visible_pixels = {18600, 18601, 18602, 18603, 18604, 18605, 18606,
                                                18607, 18608, 18609, 18610, 18611, 18612, 18613,
                                                18614, 18615, 18616, 18617, 18618};
    report.world.world_walking_frames = 187007;
    report.world.world_collision_triangles = 188007;
    report.world.world_blocked_steps = 189007;
    report.world.world_camera_changes = 190007;
    // This counter and the one below have no key in the document. The log-line test looks up
    // screenshots_saved in the "world" group and expects the 190207 given here.
    report.world.escape_cleared_targets = 190107;
    report.world.screenshots_saved = 190207;
    report.world.world_distance_walked = 191.75f;
    report.world.world_final_position = {192.25f, -192.5f, 0.1f};
    // The next four values are also left out of the document. The guild name and the game clock
    // are looked up later in the "world" log line, which is why they need values that cannot be
    // mistaken for defaults.
    report.world.world_guild_name = "world_guild_name-192";
    report.world.world_friends = 192207;
    report.world.world_game_clock_seconds = 192307;
    report.world.world_warehouse_items = 192407;
    report.render.world_presented_frames = 193007;
    // From here to world_floor_other_cpu_ms the values describe drawing work and have no key in
    // the document. Fractions such as 205.9375 are exact in binary and short in decimal, so they
    // survive being printed and parsed again and can be compared for equality.
    report.render.draw_calls = 205107;
    report.render.pipeline_changes = 205207;
    report.render.world_measured_frames = 205307;
    report.render.world_measured_ms = 205.25;
    report.render.world_measured_draw_calls = 205407;
    report.render.world_measured_pipeline_changes = 205507;
    report.render.world_own_cpu_ms = 205.5;
    report.render.world_other_cpu_ms = 205.75;
    report.render.world_measured_resident_start_bytes = 205807;
    report.render.world_measured_resident_end_bytes = 205907;
    report.render.world_floor_frames = 205917;
    report.render.world_floor_ms = 205.875;
    report.render.world_floor_draw_calls = 205927;
    report.render.world_floor_other_cpu_ms = 205.9375;
    report.render.world_depth_verified_geometry_pixels = 194007;
    report.world.world_source_parts = 195007;
    report.world.world_source_textures = 196007;
    report.world.world_player_visible_frames = 197007;
    report.world.world_player_depth_samples_max = 198007;
    report.world.world_equipment_visible_frames = 199007;
    report.world.world_diagnostics = {"world_diagnostics", "second 200"};
    report.audio.audio_device = "audio_device-200a";
    report.audio.audio_voices_started = 2001;
    report.audio.audio_start_attempts = 2002;
    report.audio.audio_selection_music = "BGM_select01.wav";
    report.audio.audio_ambient = "amb_revav.wav";
    // The position decides the name under which a number is logged. The last of the fifteen
    // entries, 15, is expected under "server_features", so inserting or reordering entries without
    // their names would put numbers under the wrong queue.
    report.world.world_unread_queue_entries = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    report.login.network_application_bytes_sent = 201007;
    // The byte count has its own "known" flag; without it the key is null, as in the untouched
    // report, since 0 would claim that nothing was sent.
    report.login.network_application_bytes_sent_known = true;
    report.data.login_diagnostics = {"login_diagnostics", "second 203"};
    report.render.resize_count = 20403;
    report.render.presented_frames = 205007;
    report.run.elapsed_seconds_including_setup = 206.125;
    report.frontEnd.auto_login = true;
    report.frontEnd.auto_login_stage = "auto_login_stage-208";
    report.frontEnd.auto_login_detail = "auto_login_detail-209";
    report.launch.requested_frame_limit = 210007;
    report.launch.requested_seconds_limit = 211.125;
    report.data.authenticated_pack_entries = 212007;
    report.launch.probe_only = false;
    report.render.preview_raster_verified = true;
    report.render.preview_nonbackground_pixels = 215007;
    // Width and height do not become top-level keys; they are printed inside the nested
    // "resolution" object.
    report.render.width = 21603;
    report.render.height = 21703;
    // Has no key of its own but is visible through present_sync_interval, which is 0 in the pinned
    // document instead of the default 1.
    report.launch.benchmark = true;
    report.inventory.inventory_items = 3;
    report.inventory.inventory_equipped_items = 1;
    report.run.frame_timing = {4, 10.0, 1.5, 4.0};
    return report;
}

// Compares whole strings, so spacing, order and number format count as well as the values. An
// intended change of the document means updating the pinned text together with the code that
// writes it.
TEST(RunReport, WholeDocumentWithEveryFieldSet)
{
    EXPECT_EQ(BuildDiagnosticReportJson(EveryFieldSet()), kPinnedDocument);
}

// What the document does not carry leaves the run as session-log lines whose objects parse,
// with the values of their fields.
TEST(RunReport, FactsOutsideTheDocumentGoToLogLines)
{
    const std::vector<std::string> lines = RunFactLines(EveryFieldSet());
    std::map<std::string, OrderedJson> groups;
    for (const std::string& line : lines)
    {
        // ASSERT ends the test at the first malformed line, because the position arithmetic below
        // relies on this prefix and on the colon being found.
        ASSERT_TRUE(line.starts_with("run facts ")) << line;
        const std::size_t colon = line.find(": {");
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The prefix "run facts " is 10 characters long, so the group name runs from index 10 up
        // to the colon. In "run facts audio: {" the colon is at 15: substr(10, 5) gives "audio",
        // and the object starts two further on, at 17. Searching for ": {" rather than a lone
        // colon makes sure that an object follows. Text that is not valid JSON makes parse throw,
        // which fails the test.
        groups[line.substr(10, colon - 10)] = OrderedJson::parse(line.substr(colon + 2));
    }
    // Lines that share a group name would collapse into one map entry, so this counts distinct
    // groups. It has to pass before the lookups below, since operator[] on the map would quietly
    // add an empty entry for a missing group.
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups["world"]["world_guild_name"], "world_guild_name-192");
    EXPECT_EQ(groups["world"]["world_game_clock_seconds"], 192307);
    EXPECT_EQ(groups["world"]["screenshots_saved"], 190207);
    EXPECT_EQ(groups["audio"]["audio_ambient"], "amb_revav.wav");
    EXPECT_EQ(groups["scripted sign-in"]["auto_login_settled"], false);
    // The queue counts are a nested object inside their group, keyed by name. 15 is the last value
    // of the array set in EveryFieldSet.
    EXPECT_EQ(groups["unread queues"]["world_unread_queue_entries"]["server_features"], 15);
    EXPECT_EQ(groups["frame work"]["world_floor_other_cpu_ms"], 205.9375);
    EXPECT_EQ(groups["frame work"]["world_measured_resident_end_bytes"], 205907);

    // None of them is a key of the document.
    const OrderedJson document = OrderedJson::parse(BuildDiagnosticReportJson(EveryFieldSet()));
    // Compares the top-level names of each group's object with the document's keys. A fact that is
    // later promoted into the document has to be taken out of its log line, or this check reports
    // the duplicate by name.
    for (const auto& [group, facts] : groups)
    {
        for (const auto& item : facts.items())
        {
            EXPECT_FALSE(document.contains(item.key())) << item.key();
        }
    }
}

// JSON has no notation for NaN or infinity, so a number printed as "nan" or "inf" would make the
// entire document unreadable. Such values become null, tried here on plain doubles, on a float
// inside an array and on a member of the nested timing object.
TEST(RunReport, NonFiniteNumbersStayValidJson)
{
    RunReport report;
    report.world.world_cpu_load_seconds = std::numeric_limits<double>::quiet_NaN();
    report.nearby.nearby_npc_movement_distance = std::numeric_limits<double>::infinity();
    // Just the first element is infinite. It has to become null in its own place, so that the
    // other coordinates keep their positions in the array.
    report.world.world_final_position = {-std::numeric_limits<float>::infinity(), 0.0f, 1.0f};
    report.run.frame_timing = {1, 5.0, 5.0, std::numeric_limits<double>::infinity()};
    const OrderedJson json = OrderedJson::parse(BuildDiagnosticReportJson(report));
    EXPECT_TRUE(json["world_cpu_load_seconds"].is_null());
    EXPECT_TRUE(json["nearby_npc_movement_distance"].is_null());
    EXPECT_TRUE(json["world_final_position"][0].is_null());
    EXPECT_TRUE(json["frame_timing"]["max_ms"].is_null());
}

// Replacing by rename means that a reader opening the path sees either the old report or the new
// one in full, not a half-written mix. The test proves it from outside, through the inode number
// and the number of files left behind.
TEST(RunReportFile, WritesWholeDocumentAndReplacesAnExistingReportByRename)
{
    platform::TestTempFolder folder;
    const fs::path target = folder.path() / "r.json";
    // Far longer than the report, so old bytes would remain after the new text if the file were
    // written over without being cut to length.
    WriteFile(target, std::string(100000, 'x'));
    // The word struct is required: the function stat has the same name and hides the type.
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);

    RunReport report;
    report.run.status = "help";
    // An empty input path and one that names no existing file must not stop the report from being
    // written. Both can stand in the list of protected inputs without matching the target.
    WriteDiagnosticReport(target.u16string(), {u"", (folder.path() / "missing.kvpak").u16string()}, report);
    EXPECT_EQ(RunReportReadFile(target), BuildDiagnosticReportJson(report));
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    // Two files that exist side by side in one file system cannot share an inode number, so a new
    // file written next to the old one and then renamed must differ here. Writing in place would
    // keep the number.
    EXPECT_NE(before.st_ino, after.st_ino); // a new file, renamed over the old one
    // One directory entry means that the temporary file is gone once the report is in place.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

    // No report path: nothing is created.
    WriteDiagnosticReport(u"", {}, report);
    // The count is still one, so an empty path neither creates a file nor throws.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A disk that fills while the report is written (a file size limit here) leaves the earlier
// report whole and no partial file.
TEST(RunReportFile, AFailedWriteKeepsTheEarlierReport)
{
    platform::TestTempFolder folder;
    const fs::path target = folder.path() / "r.json";
    WriteFile(target, "{\"earlier\": true}\n");
    // Runs in a child because the signal setting and the size limit apply to the whole process,
    // and an unprivileged process cannot raise a hard limit again once it is lowered. The string
    // returned by the lambda comes back as child.output.
    const ChildResult child = RunInChild(
        [&]
        {
            // By default SIGXFSZ kills the process that writes past its size limit. Ignored, it
            // lets the write fail with an error instead, which is how a full disk would appear to
            // the code under test.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both 256 bytes. The earlier report is 18 bytes long, and
            // even the first few lines of a new one exceed the limit, so the write is sure to fail
            // part way.
            const rlimit limit{256, 256};
            setrlimit(RLIMIT_FSIZE, &limit);
            try
            {
                WriteDiagnosticReport(target.u16string(), {}, RunReport{});
            }
            catch (const std::runtime_error& error)
            {
                return std::string(error.what());
            }
            // Reached when nothing was thrown; the text then differs from the expected message,
            // and the failure shows that the write went through.
            return std::string("written");
        });
    EXPECT_EQ(child.output, "Writing diagnostic report failed");
    // The old content can survive because the new text goes to a separate file that takes over the
    // name after it is complete. The entry count below shows that this separate file is removed
    // again on failure.
    EXPECT_EQ(RunReportReadFile(target), "{\"earlier\": true}\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A report left by an earlier run could be mistaken for the result of this one, so it is deleted
// up front. Deleting by path is risky when the path was mistyped, hence the cases: links, an
// input, a directory, a foreign JSON file, a missing file and an empty path must all be left as
// they are without an exception.
TEST(RunReportFile, AStaleReportIsRemovedButNothingElse)
{
    platform::TestTempFolder folder;
    const std::string earlier = BuildDiagnosticReportJson(RunReport{});
    const fs::path pack = folder.path() / "main.kvpak";
    WriteFile(pack, earlier); // even an input that looks like a report
    WriteFile(folder.path() / "r.json", earlier);
    WriteFile(folder.path() / "notes.json", "{\"mine\": true}");
    fs::create_symlink(folder.path() / "r.json", folder.path() / "link.json");
    // A second name for the pack, whose content passes for a report. Neither its path nor its
    // content gives it away; it has to be recognised as the same file as the input.
    fs::create_hard_link(pack, folder.path() / "hard.json");
    fs::create_directory(folder.path() / "dir.json");
    const std::vector<std::u16string> inputs{u"", pack.u16string()};
    // r.json comes last on purpose. link.json points to it, so the link has to be tried while its
    // target is still a real report; with the order reversed it would be a dangling link and the
    // case would prove little.
    for (const char* name : {"link.json", "hard.json", "dir.json", "notes.json", "missing.json", "r.json"})
    {
        RemoveStaleDiagnosticReport((folder.path() / name).u16string(), inputs);
    }
    RemoveStaleDiagnosticReport(u"", inputs);
    EXPECT_FALSE(fs::exists(folder.path() / "r.json"));
    // symlink_status looks at the link itself. By now its target has been deleted, so fs::exists,
    // which follows links, would answer false although the link is still there.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.path() / "link.json")));
    EXPECT_EQ(RunReportReadFile(folder.path() / "hard.json"), earlier);
    // Valid JSON under a .json name is not enough to be deleted; the content must be that of a
    // diagnostic report.
    EXPECT_EQ(RunReportReadFile(folder.path() / "notes.json"), "{\"mine\": true}");
    EXPECT_TRUE(fs::is_directory(folder.path() / "dir.json"));
    EXPECT_EQ(RunReportReadFile(pack), earlier);
}

// Comparing path strings would not protect an input, because one file can be reached under many
// names. Each alias here is a different way to reach the pack, and writing to it has to be refused
// with an exception before a byte of the pack changes.
TEST(RunReportFile, RefusesToOverwriteAProtectedInputUnderAnySpelling)
{
    platform::TestTempFolder folder;
    const fs::path pack = folder.path() / "main.kvpak";
    WriteFile(pack, "PACK");
    // The folder has to exist for "sub/../main.kvpak" to resolve, since the system looks up each
    // part of the path in turn.
    fs::create_directory(folder.path() / "sub");
    fs::create_symlink(pack, folder.path() / "link.json");
    // A hard link has no target to follow and stays a distinct path after normalising, so this
    // alias can be recognised only by comparing the identity of the files.
    fs::create_hard_link(pack, folder.path() / "hard.json");
    const std::vector<fs::path> aliases = {pack, folder.path() / "sub" / ".." / "main.kvpak",
                                           folder.path() / "link.json", folder.path() / "hard.json"};
    for (const fs::path& alias : aliases)
    {
        try
        {
            WriteDiagnosticReport(alias.u16string(), {u"", pack.u16string()}, RunReport{});
            // Records the failure and goes on, so the remaining aliases are still tried and the
            // content check below still runs for this one. The alias is printed to tell which
            // spelling got through.
            ADD_FAILURE() << alias;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(),
                         "Diagnostic report path names an input of this run; refusing to overwrite it");
        }
        // Placed after the catch so that it runs whether or not an exception came. The right
        // message alone would not show that the pack was left untouched before the refusal.
        EXPECT_EQ(RunReportReadFile(pack), "PACK");
    }
}

// The parent folder "no" does not exist, and the writer is expected to report that instead of
// creating it. The message differs from the one for a write that fails half way, so the two causes
// can be told apart.
TEST(RunReportFile, ReportThatCannotBeOpened)
{
    platform::TestTempFolder folder;
    try
    {
        WriteDiagnosticReport((folder.path() / "no" / "r.json").u16string(), {}, RunReport{});
        // Reached when no exception came; FAIL ends the test there, so a silent return cannot pass
        // for success.
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot open explicitly requested diagnostic report");
    }
}

} // namespace
} // namespace native
