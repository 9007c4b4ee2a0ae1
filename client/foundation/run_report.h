#pragma once
// What one run of the game did, and the --report JSON written from it at the run's end.
// Each subsystem fills its own section; field names are the keys of the JSON document. The
// writer walks one table of the document's keys, so key order, spacing and number forms
// stay fixed and reports compare with plain text tools.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <vector>

namespace native
{

// CPU frame timing of the render loop, in milliseconds.
struct FrameTimingStats
{
    std::uint64_t count = 0;
    double total = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

// The run as a whole: its outcome, the start-up sequence and the frame loop's timing.
// RunClient and the application object fill it.
struct RunSection
{
    std::string status = "initializing";
    std::string error{};
    std::string ui_message{};
    std::string ui_caption{};
    double elapsed_seconds_including_setup{};
    std::uint64_t startup_splash_frames{};
    double startup_splash_seconds{};
    double startup_sequence_seconds{};
    std::uint64_t startup_login_reveal_frames{};
    FrameTimingStats frame_timing{};
};

// What the command line asked of the run (the launch options), copied at start-up.
struct LaunchSection
{
    bool software_warp_explicit{};
    bool benchmark = false; // --benchmark: present_sync_interval 0
    std::uint64_t requested_frame_limit{};
    double requested_seconds_limit{};
    bool probe_only{};
};

// The game data and the login scene read from it.
struct DataSection
{
    std::uint64_t authenticated_pack_entries{};
    bool login_scene{};
    std::uint64_t login_source_parts{};
    std::uint64_t login_source_textures{};
    std::uint64_t login_unparsed_world_bytes{};
    std::vector<std::string> login_diagnostics{};
};

// The renderer: adapter, debug layer, swap chain and the readback checks of what it drew.
struct RenderSection
{
    std::string adapter{};
    std::string driver_version{};
    std::uint32_t vendor_id{};
    std::uint32_t device_id{};
    std::uint64_t dedicated_video_memory_bytes{};
    bool debug_layer_enabled{};
    std::uint64_t debug_error_count{};
    std::uint64_t debug_warning_count{};
    std::uint64_t debug_messages_discarded{};
    std::vector<std::string> debug_messages{};
    std::uint32_t width = 1280; // last nonzero swap chain size
    std::uint32_t height = 720;
    std::uint32_t resize_count{};
    std::uint64_t presented_frames{};
    std::uint64_t world_presented_frames{};
    // What the executed command lists drew over the whole run.
    std::uint64_t draw_calls{};
    std::uint64_t pipeline_changes{};
    // The measured world frames (from the world's 60th running frame to the last): their count,
    // wall time, draws and pipeline changes, and the CPU time of the game's own threads (the
    // main thread and the workers that keep its name) and of all others (the rasteriser's).
    std::uint64_t world_measured_frames{};
    double world_measured_ms{};
    std::uint64_t world_measured_draw_calls{};
    std::uint64_t world_measured_pipeline_changes{};
    double world_own_cpu_ms{};
    double world_other_cpu_ms{};
    // The process's resident bytes when the measure started and when it ended (every thread's,
    // the drivers' included), so that growth in the world shows per second.
    std::uint64_t world_measured_resident_start_bytes{};
    std::uint64_t world_measured_resident_end_bytes{};
    // The floor of the measured world frames (--floor-frames): the last one's GPU work replayed
    // as recorded, with no work of the game's: how often, the wall time of all of them, and
    // that frame's draw calls (to hold against the measured frames' average), and the CPU time
    // of the threads not the game's own meanwhile (the rasteriser's, as world_other_cpu_ms).
    std::uint64_t world_floor_frames{};
    double world_floor_ms{};
    std::uint64_t world_floor_draw_calls{};
    double world_floor_other_cpu_ms{};
    std::uint64_t login_depth_verified_geometry_pixels{};
    std::uint64_t character_depth_verified_geometry_pixels{};
    std::uint64_t world_depth_verified_geometry_pixels{};
    bool preview_raster_verified{};
    std::uint64_t preview_nonbackground_pixels{};
    std::array<std::uint64_t, 19> ui_snapshot_hashes{};
    std::array<std::uint64_t, 19> ui_snapshot_visible_pixels{};
};

// The login connection: greeting, login result, server list and selection, the character
// service and the traffic sent. Values the server may never send have presence flags.
struct LoginSection
{
    std::string network_error{};
    bool login_greeting_received{};
    std::array<std::uint8_t, 3> login_greeting_metadata{};
    bool local_login_attempted{};
    bool login_result_received{};
    std::uint8_t login_result_status{};
    bool server_list_received{};
    std::uint64_t server_count{};
    bool server_selection_attempted{};
    bool server_selection_received{};
    std::uint8_t server_selection_status{};
    bool character_service_attempted{};
    bool character_service_attempted_known = false;
    bool character_service_result_received{};
    std::uint8_t character_service_status{};
    bool character_roster_received{};
    std::uint64_t character_slot_count{};
    std::uint64_t occupied_character_slots{};
    std::uint64_t network_application_bytes_sent{};
    bool network_application_bytes_sent_known = false;
};

// The front-end screens: what the player (or the sign-in driver) did on the server list and
// the character screen, and the interface's pointer states.
struct FrontEndSection
{
    std::uint64_t server_mouse_selections{};
    std::uint64_t server_keyboard_selections{};
    std::uint64_t server_scroll_actions{};
    std::uint64_t server_cancel_actions{};
    std::int32_t server_last_selected = -1;
    std::uint64_t server_first_visible{};
    std::string character_error{};
    std::string login_interface_profile{};
    std::string character_interface_profile{};
    std::int32_t selected_character_slot = -1;
    std::uint64_t character_double_clicks{};
    std::uint64_t character_mouse_selections{};
    std::uint64_t character_keyboard_selections{};
    std::uint64_t character_back_actions{};
    std::uint64_t ui_hover_frames{};
    std::uint64_t ui_pressed_frames{};
    bool auto_login{};
    std::string auto_login_stage{};
    std::string auto_login_detail{};
    bool auto_login_settled{}; // the run ended at the end of its settle time, not by its time limit
};

// The character screen's background world and its character models.
struct CharacterSceneSection
{
    bool character_background_rendered{};
    std::string character_background_error{};
    std::string character_background_world{};
    std::uint64_t character_background_parts{};
    std::uint64_t character_terrain_layers{};
    std::uint64_t character_model_sampled_frames{};
    std::uint64_t character_model_visible_frames{};
    std::uint64_t character_model_empty_slot_frames{};
    std::uint64_t character_model_depth_passed_samples_max{};
    std::uint64_t character_model_depth_passed_samples_min = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t character_model_animated_frames{};
    std::uint64_t character_local_focus_changes{};
    std::uint64_t character_equipped_parts_max{};
    std::uint64_t character_equipped_sampled_frames{};
    std::uint64_t character_equipped_visible_frames{};
    std::uint64_t character_equipped_depth_passed_samples_max{};
    std::vector<std::string> character_background_diagnostics{};
};

// Entries of the queues the world's peer feeds whose readers are not built yet: the running
// game empties them unread every frame, so that a long stay never fills one, and counts here
// what each family let go. A family's reader, once built, takes its queues out of the count.
struct UnreadWorldQueues
{
    std::uint64_t chat{};            // chat lines
    std::uint64_t party{};           // party, union party and raid frames, party loot notices
    std::uint64_t market{};          // player market and own shop frames, price history
    std::uint64_t auction{};         // auction house frames
    std::uint64_t skills{};          // skill results and effects
    std::uint64_t npc_services{};    // none since the NPC replies are read (kept for the report's form)
    std::uint64_t notices{};         // HUD notices, notice prompts, drop and item-lock notices
    std::uint64_t hud_hub{};         // the game hub's frames
    std::uint64_t gm{};              // GM results, queries, messages and authority changes
    std::uint64_t world_events{};    // invasion and relic events
    std::uint64_t ground_drops{};    // drops added, removed and picked up
    std::uint64_t social{};          // social requests and duel frames
    std::uint64_t character{};       // character state and value frames, blessings, damage transfers
    std::uint64_t shop{};            // item mall, RaraViv, rotation gifts, claims
    std::uint64_t server_features{}; // battlefield, speed mode, travel, dye and feature replies
};

// The world session: entry, packets, loading, walking and the world scene.
struct WorldSection
{
    bool world_entered{};
    bool world_connected_at_exit{};
    std::string world_error{};
    std::uint16_t world_map{};
    std::string world_source{};
    std::array<float, 3> world_spawn{};
    std::uint32_t world_deferred_initial_packets{};
    std::uint32_t world_deferred_initial_bytes{};
    std::uint64_t world_received_packets{};
    std::uint64_t world_movement_packets_sent{};
    std::uint64_t world_keepalives_sent{};
    std::uint64_t world_stop_packets_sent{};
    std::uint64_t world_running_frames{};
    std::uint64_t world_loading_frames{};
    std::string world_loading_image{};
    bool loading_preview{};
    double world_cpu_load_seconds{};
    double world_gpu_load_seconds{};
    std::uint64_t world_walking_frames{};
    std::uint64_t world_collision_triangles{};
    std::uint64_t world_blocked_steps{};
    std::uint64_t world_camera_changes{};
    // Targets Escape cleared, and the screenshots written.
    std::uint64_t escape_cleared_targets{};
    std::uint64_t screenshots_saved{};
    float world_distance_walked{};
    std::array<float, 3> world_final_position{};
    // The packet-driven world state at the end of the stay: the own guild's name (empty
    // without one), the friends listed, the game clock's seconds and the warehouse's items.
    std::string world_guild_name{};
    std::uint64_t world_friends{};
    std::uint32_t world_game_clock_seconds{};
    std::uint64_t world_warehouse_items{};
    std::uint64_t world_source_parts{};
    std::uint64_t world_source_textures{};
    std::uint64_t world_player_visible_frames{};
    std::uint64_t world_player_depth_samples_max{};
    std::uint64_t world_equipment_visible_frames{};
    std::vector<std::string> world_diagnostics{};
    UnreadWorldQueues world_unread_queue_entries{};
};

// The player's status and vitals, combat, targets and the HUD windows that show them.
struct PlayerSection
{
    bool player_status_initialized{};
    bool player_vitals_known{};
    std::uint64_t combat_attack_requests{};
    std::uint64_t combat_attack_results{};
    std::uint64_t combat_rejected_results{};
    std::uint64_t combat_hits_received{};
    std::uint64_t combat_player_deaths{};
    bool combat_player_dead{};
    std::uint64_t player_status_updates{};
    std::uint64_t player_vital_snapshots{};
    std::uint64_t player_unsupported_vital_updates{};
    std::uint16_t player_level{};
    std::array<std::uint32_t, 3> player_vitals_hp_sp_mp{};
    std::array<std::uint32_t, 3> player_maxima_hp_sp_mp{};
    std::uint64_t player_hud_frames{};
    std::uint64_t player_sheet_frames{};
    std::uint64_t player_sheet_toggles{};
    std::uint64_t player_sheet_escape_closes{};
    std::uint64_t target_selections{};
    std::uint64_t target_clears{};
    std::uint64_t target_invalidations{};
    std::uint64_t target_frames{};
    std::uint64_t target_candidates_maximum{};
    std::uint64_t npc_conversation_opens{};
    std::uint64_t npc_conversation_distance_closes{};
    std::uint64_t monster_selection_requests{};
    std::uint64_t monster_health_snapshots{};
    std::uint64_t monster_health_invalidations{};
    std::uint64_t target_health_frames{};
};

// The world's inventory and its window. The two item counts are taken from the world's
// inventory at exit (occupied slots of all groups, and of group 0, the equipment).
struct InventorySection
{
    bool inventory_initialized{};
    bool inventory_known{};
    std::uint64_t inventory_items{};
    std::uint64_t inventory_equipped_items{};
    std::uint64_t inventory_named_items{};
    std::uint64_t inventory_unknown_items{};
    std::uint64_t inventory_snapshots{};
    std::uint64_t inventory_updates{};
    std::uint64_t inventory_moves_confirmed{};
    std::uint64_t inventory_moves_rejected{};
    std::uint64_t equipment_refreshes{};
    bool inventory_matches_entry{};
    std::uint64_t inventory_unsupported_updates{};
    std::uint64_t inventory_frames{};
    std::uint64_t inventory_toggles{};
    std::uint64_t inventory_page_changes{};
    std::uint64_t inventory_selections{};
    std::uint64_t inventory_escape_closes{};
};

// The entities and other players around the player, their models and what the GPU drew of them.
struct NearbySection
{
    std::uint64_t nearby_entity_spawns{};
    std::uint64_t nearby_entity_despawns{};
    std::uint64_t nearby_entity_movement_destinations{};
    std::uint64_t nearby_entity_ignored_late_or_duplicate_updates{};
    std::uint64_t nearby_entity_known_at_exit{};
    std::uint64_t nearby_entity_loaded_at_exit{};
    std::uint64_t nearby_entity_unsupported_at_exit{};
    std::uint64_t nearby_entity_model_free_at_exit{};
    std::uint64_t nearby_npcs_known_at_exit{};
    std::uint64_t nearby_monsters_known_at_exit{};
    std::uint64_t nearby_npcs_loaded_at_exit{};
    std::uint64_t nearby_monsters_loaded_at_exit{};
    std::uint64_t nearby_npc_gpu_visible_frames{};
    std::uint64_t nearby_npc_gpu_maximum_samples{};
    std::uint64_t nearby_npc_moving_gpu_visible_frames{};
    std::uint64_t nearby_npc_moving_gpu_maximum_samples{};
    std::uint64_t nearby_npc_movement_steps{};
    double nearby_npc_movement_distance{};
    std::uint64_t nearby_monster_gpu_visible_frames{};
    std::uint64_t nearby_monster_gpu_maximum_samples{};
    std::uint64_t nearby_monster_moving_gpu_visible_frames{};
    std::uint64_t nearby_monster_moving_gpu_maximum_samples{};
    std::uint64_t nearby_monster_movement_steps{};
    double nearby_monster_movement_distance{};
    std::string nearby_entity_unsupported_reasons{};
    std::uint64_t nearby_entity_asset_errors_at_exit{};
    std::string nearby_entity_asset_error_details{};
    std::uint64_t nearby_entity_model_uploads{};
    std::uint64_t nearby_entity_model_removals{};
    std::uint64_t nearby_entity_stale_model_loads{};
    std::uint64_t nearby_entity_gpu_visible_frames{};
    std::uint64_t nearby_entity_gpu_empty_frames{};
    std::uint64_t nearby_entity_gpu_maximum_samples{};
    std::uint64_t nearby_player_spawns{};
    std::uint64_t nearby_player_despawns{};
    std::uint64_t nearby_player_appearances{};
    std::uint64_t nearby_player_movement_updates{};
    std::uint64_t nearby_player_ignored_late_updates{};
    std::uint64_t nearby_player_model_uploads{};
    std::uint64_t nearby_player_model_removals{};
    std::uint64_t nearby_player_stale_model_loads{};
    std::uint64_t nearby_player_gpu_sampled_frames{};
    std::uint64_t nearby_player_gpu_visible_frames{};
    std::uint64_t nearby_player_gpu_empty_frames{};
    std::uint64_t nearby_player_gpu_maximum_samples{};
    // The world renderer's resident bytes of dynamic models in its last world frame: the
    // monsters and NPCs (world total) and the other players (character total).
    std::uint64_t nearby_entity_resident_bytes{};
    std::uint64_t nearby_player_resident_bytes{};
};

// The whole record, one section per subsystem. Fields are named like their keys.
// The sound: the output the engine opened, the voices it started, and what the selection
// screens and the map started.
struct AudioSection
{
    std::string audio_device{};
    std::uint64_t audio_voices_started{};
    std::uint64_t audio_start_attempts{};
    std::string audio_selection_music{};
    std::string audio_ambient{};
};

struct RunReport
{
    RunSection run;
    LaunchSection launch;
    DataSection data;
    RenderSection render;
    LoginSection login;
    FrontEndSection frontEnd;
    CharacterSceneSection characterScene;
    WorldSection world;
    PlayerSection player;
    InventorySection inventory;
    NearbySection nearby;
    AudioSection audio;
};

// The whole document.
std::string BuildDiagnosticReportJson(const RunReport& report);

// The facts the document does not carry, as session-log lines: the prefix, a group's name, ": "
// and a one-line JSON object whose keys are named like the fields ("run facts world: {...}").
inline constexpr const char* kRunFactsPrefix = "run facts ";
std::vector<std::string> RunFactLines(const RunReport& report);

// Builds the document and, when reportPath is not empty, writes it to a new file beside the
// report and renames that over it, so a failed write leaves the earlier report whole.
// Refuses (before writing anything) when the report file is one of the protected inputs;
// empty input paths are skipped. Throws std::runtime_error on failure.
void WriteDiagnosticReport(const std::u16string& reportPath,
                           const std::vector<std::u16string>& protectedInputs, const RunReport& report);

// Removes a report an earlier run left at the path, so that a run ending without its own
// report (killed) leaves none to be taken for its result. Only a regular file that begins as
// every report does is removed, and never one of the protected inputs.
void RemoveStaleDiagnosticReport(const std::u16string& reportPath,
                                 const std::vector<std::u16string>& protectedInputs);

// The bytes as a JSON string with its quotes; bytes from 0x7F up pass unchanged.
std::string JsonQuotedString(const std::string& value);
// The quoted items separated by ", ", without brackets.
void WriteJsonStringList(std::ostream& out, const std::vector<std::string>& items);
// Decimal text of the value, or "null" when it is not present.
std::string JsonOptionalByte(bool present, std::uint8_t value);
std::string JsonOptionalNumber(bool present, std::uint64_t value);

} // namespace native
