#include "client/foundation/run_report.h"

#include "platform/file_identity.h"
#include "platform/fs.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace native
{
namespace
{

// Introduces every top-level key after the first.
std::ostream& Key(std::ostream& out, const char* name)
{
    return out << ",\n  \"" << name << "\": ";
}

void WriteString(std::ostream& out, const std::string& value)
{
    out << JsonQuotedString(value);
}

void WriteBool(std::ostream& out, bool value)
{
    out << (value ? "true" : "false");
}

void WriteUnsigned(std::ostream& out, std::uint64_t value)
{
    out << value;
}

void WriteSigned(std::ostream& out, std::int32_t value)
{
    out << value;
}

// The stream's precision of 12 gives the printf %.12g form. JSON has no form for infinity
// or NaN, so such a value is written as null rather than making the document unreadable.
void WriteNumber(std::ostream& out, double value)
{
    if (!std::isfinite(value))
    {
        out << "null";
        return;
    }
    out << value;
}

void WriteNumber(std::ostream& out, float value)
{
    WriteNumber(out, static_cast<double>(value));
}

void WriteElement(std::ostream& out, std::uint8_t value)
{
    out << static_cast<unsigned>(value);
}

void WriteElement(std::ostream& out, std::uint32_t value)
{
    out << value;
}

void WriteElement(std::ostream& out, std::uint64_t value)
{
    out << value;
}

void WriteElement(std::ostream& out, float value)
{
    WriteNumber(out, value);
}

template <typename T, std::size_t N> void WriteNumberArray(std::ostream& out, const std::array<T, N>& values)
{
    out << '[';
    for (std::size_t i = 0; i < N; ++i)
    {
        if (i != 0)
        {
            out << ',';
        }
        WriteElement(out, values[i]);
    }
    out << ']';
}

void WriteStringArray(std::ostream& out, const std::vector<std::string>& values)
{
    out << '[';
    WriteJsonStringList(out, values);
    out << ']';
}

void WriteFrameTiming(std::ostream& out, const FrameTimingStats& timing)
{
    const double mean = timing.count == 0 ? 0.0 : timing.total / static_cast<double>(timing.count);
    const double rate = timing.total > 0.0 ? static_cast<double>(timing.count) * 1000.0 / timing.total : 0.0;
    out << "{\n    \"kind\": \"CPU wall-clock render-loop duration, includes fence wait, command recording, "
           "Present call and occlusion backoff; NOT GPU duration\",\n"
           "    \"excludes\": \"message pump outside fence waits, resize, initialization, minimized idle, "
           "final "
           "GPU drain\",\n"
           "    \"gpu_timestamp_queries\": false,\n"
           "    \"samples\": "
        << timing.count << ",\n    \"mean_ms\": ";
    WriteNumber(out, mean);
    out << ",\n    \"min_ms\": ";
    WriteNumber(out, timing.minimum);
    out << ",\n    \"max_ms\": ";
    WriteNumber(out, timing.maximum);
    out << ",\n    \"cpu_loop_samples_per_second\": ";
    WriteNumber(out, rate);
    out << "\n  }";
}

} // namespace

std::string JsonQuotedString(const std::string& value)
{
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.push_back('"');
    for (char c : value)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte)
        {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            if (byte < 0x20)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
                quoted += escape;
            }
            else
            {
                quoted.push_back(c);
            }
        }
    }
    quoted.push_back('"');
    return quoted;
}

void WriteJsonStringList(std::ostream& out, const std::vector<std::string>& items)
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i != 0)
        {
            out << ", ";
        }
        out << JsonQuotedString(items[i]);
    }
}

std::string JsonOptionalByte(bool present, std::uint8_t value)
{
    return present ? std::to_string(static_cast<unsigned>(value)) : "null";
}

std::string JsonOptionalNumber(bool present, std::uint64_t value)
{
    return present ? std::to_string(value) : "null";
}

std::string BuildDiagnosticReportJson(const RunReport& report)
{
    std::ostringstream out;
    out.precision(12);
    out << "{\n  \"schema_version\": 6,\n"
           "  \"application\": \"Korvan x64 D3D12 client reconstruction\",\n"
           "  \"scene\": \"Original login/faction assets and live-roster character rendering; visual parity "
           "incomplete\",\n"
           "  \"workload\": \"D3D12 only; live login/roster, authoritative world entry and ground movement; "
           "gameplay incomplete\",\n"
           "  \"status\": ";
    WriteString(out, report.status);
    WriteString(Key(out, "error"), report.error);
    WriteString(Key(out, "ui_message"), report.ui_message);
    WriteString(Key(out, "ui_caption"), report.ui_caption);
    WriteString(Key(out, "network_error"), report.network_error);
    WriteString(Key(out, "adapter"), report.adapter);
    WriteString(Key(out, "driver_version"), report.driver_version);
    WriteUnsigned(Key(out, "vendor_id"), report.vendor_id);
    WriteUnsigned(Key(out, "device_id"), report.device_id);
    WriteUnsigned(Key(out, "dedicated_video_memory_bytes"), report.dedicated_video_memory_bytes);
    WriteBool(Key(out, "software_warp_explicit"), report.software_warp_explicit);
    WriteBool(Key(out, "debug_layer_enabled"), report.debug_layer_enabled);
    WriteUnsigned(Key(out, "debug_error_count"), report.debug_error_count);
    WriteUnsigned(Key(out, "debug_warning_count"), report.debug_warning_count);
    WriteUnsigned(Key(out, "debug_messages_discarded"), report.debug_messages_discarded);
    WriteStringArray(Key(out, "debug_messages"), report.debug_messages);
    WriteBool(Key(out, "login_scene"), report.login_scene);
    WriteUnsigned(Key(out, "login_source_parts"), report.login_source_parts);
    WriteUnsigned(Key(out, "login_source_textures"), report.login_source_textures);
    WriteUnsigned(Key(out, "login_unparsed_world_bytes"), report.login_unparsed_world_bytes);
    WriteUnsigned(Key(out, "login_depth_verified_geometry_pixels"),
                  report.login_depth_verified_geometry_pixels);
    WriteBool(Key(out, "login_greeting_received"), report.login_greeting_received);
    WriteNumberArray(Key(out, "login_greeting_metadata"), report.login_greeting_metadata);
    WriteBool(Key(out, "local_login_attempted"), report.local_login_attempted);
    WriteBool(Key(out, "login_result_received"), report.login_result_received);
    Key(out, "login_result_status") << JsonOptionalByte(report.login_result_received,
                                                        report.login_result_status);
    WriteBool(Key(out, "server_list_received"), report.server_list_received);
    Key(out, "server_count") << JsonOptionalNumber(report.server_list_received, report.server_count);
    WriteBool(Key(out, "server_selection_attempted"), report.server_selection_attempted);
    WriteUnsigned(Key(out, "server_mouse_selections"), report.server_mouse_selections);
    WriteUnsigned(Key(out, "server_keyboard_selections"), report.server_keyboard_selections);
    WriteUnsigned(Key(out, "server_scroll_actions"), report.server_scroll_actions);
    WriteUnsigned(Key(out, "server_cancel_actions"), report.server_cancel_actions);
    WriteSigned(Key(out, "server_last_selected"), report.server_last_selected);
    WriteUnsigned(Key(out, "server_first_visible"), report.server_first_visible);
    WriteBool(Key(out, "server_selection_received"), report.server_selection_received);
    Key(out, "server_selection_status")
        << JsonOptionalByte(report.server_selection_received, report.server_selection_status);
    Key(out, "character_service_attempted")
        << (report.character_service_attempted_known ? (report.character_service_attempted ? "true" : "false")
                                                     : "null");
    WriteBool(Key(out, "character_service_result_received"), report.character_service_result_received);
    Key(out, "character_service_status")
        << JsonOptionalByte(report.character_service_result_received, report.character_service_status);
    WriteBool(Key(out, "character_roster_received"), report.character_roster_received);
    Key(out, "character_slot_count") << JsonOptionalNumber(report.character_roster_received,
                                                           report.character_slot_count);
    Key(out, "occupied_character_slots")
        << JsonOptionalNumber(report.character_roster_received, report.occupied_character_slots);
    WriteString(Key(out, "character_error"), report.character_error);
    WriteBool(Key(out, "character_background_rendered"), report.character_background_rendered);
    WriteString(Key(out, "login_interface_profile"), report.login_interface_profile);
    WriteString(Key(out, "character_interface_profile"), report.character_interface_profile);
    WriteSigned(Key(out, "selected_character_slot"), report.selected_character_slot);
    WriteUnsigned(Key(out, "character_double_clicks"), report.character_double_clicks);
    WriteUnsigned(Key(out, "character_mouse_selections"), report.character_mouse_selections);
    WriteUnsigned(Key(out, "character_keyboard_selections"), report.character_keyboard_selections);
    WriteUnsigned(Key(out, "character_back_actions"), report.character_back_actions);
    WriteString(Key(out, "character_background_error"), report.character_background_error);
    WriteString(Key(out, "character_background_world"), report.character_background_world);
    WriteUnsigned(Key(out, "character_background_parts"), report.character_background_parts);
    WriteUnsigned(Key(out, "character_terrain_layers"), report.character_terrain_layers);
    WriteUnsigned(Key(out, "character_depth_verified_geometry_pixels"),
                  report.character_depth_verified_geometry_pixels);
    WriteUnsigned(Key(out, "character_model_sampled_frames"), report.character_model_sampled_frames);
    WriteUnsigned(Key(out, "character_model_visible_frames"), report.character_model_visible_frames);
    WriteUnsigned(Key(out, "character_model_empty_slot_frames"), report.character_model_empty_slot_frames);
    WriteUnsigned(Key(out, "character_model_depth_passed_samples_max"),
                  report.character_model_depth_passed_samples_max);
    WriteUnsigned(Key(out, "character_model_depth_passed_samples_min"),
                  report.character_model_depth_passed_samples_min == std::numeric_limits<std::uint64_t>::max()
                      ? 0
                      : report.character_model_depth_passed_samples_min);
    WriteUnsigned(Key(out, "character_model_animated_frames"), report.character_model_animated_frames);
    WriteUnsigned(Key(out, "character_local_focus_changes"), report.character_local_focus_changes);
    WriteUnsigned(Key(out, "character_equipped_parts_max"), report.character_equipped_parts_max);
    WriteUnsigned(Key(out, "character_equipped_sampled_frames"), report.character_equipped_sampled_frames);
    WriteUnsigned(Key(out, "character_equipped_visible_frames"), report.character_equipped_visible_frames);
    WriteUnsigned(Key(out, "character_equipped_depth_passed_samples_max"),
                  report.character_equipped_depth_passed_samples_max);
    WriteStringArray(Key(out, "character_background_diagnostics"), report.character_background_diagnostics);
    WriteBool(Key(out, "world_entered"), report.world_entered);
    WriteBool(Key(out, "world_connected_at_exit"), report.world_connected_at_exit);
    WriteString(Key(out, "world_error"), report.world_error);
    WriteUnsigned(Key(out, "world_map"), report.world_map);
    WriteString(Key(out, "world_source"), report.world_source);
    WriteNumberArray(Key(out, "world_spawn"), report.world_spawn);
    WriteUnsigned(Key(out, "world_deferred_initial_packets"), report.world_deferred_initial_packets);
    WriteUnsigned(Key(out, "world_deferred_initial_bytes"), report.world_deferred_initial_bytes);
    WriteUnsigned(Key(out, "world_received_packets"), report.world_received_packets);
    WriteUnsigned(Key(out, "world_movement_packets_sent"), report.world_movement_packets_sent);
    WriteUnsigned(Key(out, "world_keepalives_sent"), report.world_keepalives_sent);
    WriteUnsigned(Key(out, "world_stop_packets_sent"), report.world_stop_packets_sent);
    WriteBool(Key(out, "player_status_initialized"), report.player_status_initialized);
    WriteBool(Key(out, "player_vitals_known"), report.player_vitals_known);
    WriteUnsigned(Key(out, "combat_attack_requests"), report.combat_attack_requests);
    WriteUnsigned(Key(out, "combat_attack_results"), report.combat_attack_results);
    WriteUnsigned(Key(out, "combat_rejected_results"), report.combat_rejected_results);
    WriteUnsigned(Key(out, "combat_hits_received"), report.combat_hits_received);
    WriteUnsigned(Key(out, "combat_player_deaths"), report.combat_player_deaths);
    WriteBool(Key(out, "combat_player_dead"), report.combat_player_dead);
    WriteUnsigned(Key(out, "player_status_updates"), report.player_status_updates);
    WriteUnsigned(Key(out, "player_vital_snapshots"), report.player_vital_snapshots);
    WriteUnsigned(Key(out, "player_unsupported_vital_updates"), report.player_unsupported_vital_updates);
    WriteUnsigned(Key(out, "player_level"), report.player_level);
    WriteNumberArray(Key(out, "player_vitals_hp_sp_mp"), report.player_vitals_hp_sp_mp);
    WriteNumberArray(Key(out, "player_maxima_hp_sp_mp"), report.player_maxima_hp_sp_mp);
    WriteUnsigned(Key(out, "player_hud_frames"), report.player_hud_frames);
    WriteUnsigned(Key(out, "player_sheet_frames"), report.player_sheet_frames);
    WriteUnsigned(Key(out, "player_sheet_toggles"), report.player_sheet_toggles);
    WriteUnsigned(Key(out, "player_sheet_escape_closes"), report.player_sheet_escape_closes);
    WriteUnsigned(Key(out, "target_selections"), report.target_selections);
    WriteUnsigned(Key(out, "target_clears"), report.target_clears);
    WriteUnsigned(Key(out, "target_invalidations"), report.target_invalidations);
    WriteUnsigned(Key(out, "target_frames"), report.target_frames);
    WriteUnsigned(Key(out, "target_candidates_maximum"), report.target_candidates_maximum);
    WriteUnsigned(Key(out, "npc_conversation_opens"), report.npc_conversation_opens);
    WriteUnsigned(Key(out, "npc_conversation_distance_closes"), report.npc_conversation_distance_closes);
    WriteUnsigned(Key(out, "monster_selection_requests"), report.monster_selection_requests);
    WriteUnsigned(Key(out, "monster_health_snapshots"), report.monster_health_snapshots);
    WriteUnsigned(Key(out, "monster_health_invalidations"), report.monster_health_invalidations);
    WriteUnsigned(Key(out, "target_health_frames"), report.target_health_frames);
    WriteBool(Key(out, "inventory_initialized"), report.inventory_initialized);
    WriteBool(Key(out, "inventory_known"), report.inventory_known);
    WriteUnsigned(Key(out, "inventory_items"), report.inventory.occupiedSlotCount());
    WriteUnsigned(Key(out, "inventory_equipped_items"), report.inventory.occupiedSlotCount(0));
    WriteUnsigned(Key(out, "inventory_named_items"), report.inventory_named_items);
    WriteUnsigned(Key(out, "inventory_unknown_items"), report.inventory_unknown_items);
    WriteUnsigned(Key(out, "inventory_snapshots"), report.inventory_snapshots);
    WriteUnsigned(Key(out, "inventory_updates"), report.inventory_updates);
    WriteUnsigned(Key(out, "inventory_moves_confirmed"), report.inventory_moves_confirmed);
    WriteUnsigned(Key(out, "inventory_moves_rejected"), report.inventory_moves_rejected);
    WriteUnsigned(Key(out, "equipment_refreshes"), report.equipment_refreshes);
    WriteBool(Key(out, "inventory_matches_entry"), report.inventory_matches_entry);
    WriteUnsigned(Key(out, "inventory_unsupported_updates"), report.inventory_unsupported_updates);
    WriteUnsigned(Key(out, "inventory_frames"), report.inventory_frames);
    WriteUnsigned(Key(out, "inventory_toggles"), report.inventory_toggles);
    WriteUnsigned(Key(out, "inventory_page_changes"), report.inventory_page_changes);
    WriteUnsigned(Key(out, "inventory_selections"), report.inventory_selections);
    WriteUnsigned(Key(out, "inventory_escape_closes"), report.inventory_escape_closes);
    WriteUnsigned(Key(out, "nearby_entity_spawns"), report.nearby_entity_spawns);
    WriteUnsigned(Key(out, "nearby_entity_despawns"), report.nearby_entity_despawns);
    WriteUnsigned(Key(out, "nearby_entity_movement_destinations"),
                  report.nearby_entity_movement_destinations);
    WriteUnsigned(Key(out, "nearby_entity_ignored_late_or_duplicate_updates"),
                  report.nearby_entity_ignored_late_or_duplicate_updates);
    WriteUnsigned(Key(out, "nearby_entity_known_at_exit"), report.nearby_entity_known_at_exit);
    WriteUnsigned(Key(out, "nearby_entity_loaded_at_exit"), report.nearby_entity_loaded_at_exit);
    WriteUnsigned(Key(out, "nearby_entity_unsupported_at_exit"), report.nearby_entity_unsupported_at_exit);
    WriteUnsigned(Key(out, "nearby_entity_model_free_at_exit"), report.nearby_entity_model_free_at_exit);
    WriteUnsigned(Key(out, "nearby_npcs_known_at_exit"), report.nearby_npcs_known_at_exit);
    WriteUnsigned(Key(out, "nearby_monsters_known_at_exit"), report.nearby_monsters_known_at_exit);
    WriteUnsigned(Key(out, "nearby_npcs_loaded_at_exit"), report.nearby_npcs_loaded_at_exit);
    WriteUnsigned(Key(out, "nearby_monsters_loaded_at_exit"), report.nearby_monsters_loaded_at_exit);
    WriteUnsigned(Key(out, "nearby_npc_gpu_visible_frames"), report.nearby_npc_gpu_visible_frames);
    WriteUnsigned(Key(out, "nearby_npc_gpu_maximum_samples"), report.nearby_npc_gpu_maximum_samples);
    WriteUnsigned(Key(out, "nearby_npc_moving_gpu_visible_frames"),
                  report.nearby_npc_moving_gpu_visible_frames);
    WriteUnsigned(Key(out, "nearby_npc_moving_gpu_maximum_samples"),
                  report.nearby_npc_moving_gpu_maximum_samples);
    WriteUnsigned(Key(out, "nearby_npc_movement_steps"), report.nearby_npc_movement_steps);
    WriteNumber(Key(out, "nearby_npc_movement_distance"), report.nearby_npc_movement_distance);
    WriteUnsigned(Key(out, "nearby_monster_gpu_visible_frames"), report.nearby_monster_gpu_visible_frames);
    WriteUnsigned(Key(out, "nearby_monster_gpu_maximum_samples"), report.nearby_monster_gpu_maximum_samples);
    WriteUnsigned(Key(out, "nearby_monster_moving_gpu_visible_frames"),
                  report.nearby_monster_moving_gpu_visible_frames);
    WriteUnsigned(Key(out, "nearby_monster_moving_gpu_maximum_samples"),
                  report.nearby_monster_moving_gpu_maximum_samples);
    WriteUnsigned(Key(out, "nearby_monster_movement_steps"), report.nearby_monster_movement_steps);
    WriteNumber(Key(out, "nearby_monster_movement_distance"), report.nearby_monster_movement_distance);
    WriteString(Key(out, "nearby_entity_unsupported_reasons"), report.nearby_entity_unsupported_reasons);
    WriteUnsigned(Key(out, "nearby_entity_asset_errors_at_exit"), report.nearby_entity_asset_errors_at_exit);
    WriteString(Key(out, "nearby_entity_asset_error_details"), report.nearby_entity_asset_error_details);
    WriteUnsigned(Key(out, "nearby_entity_model_uploads"), report.nearby_entity_model_uploads);
    WriteUnsigned(Key(out, "nearby_entity_model_removals"), report.nearby_entity_model_removals);
    WriteUnsigned(Key(out, "nearby_entity_stale_model_loads"), report.nearby_entity_stale_model_loads);
    WriteUnsigned(Key(out, "nearby_entity_gpu_visible_frames"), report.nearby_entity_gpu_visible_frames);
    WriteUnsigned(Key(out, "nearby_entity_gpu_empty_frames"), report.nearby_entity_gpu_empty_frames);
    WriteUnsigned(Key(out, "nearby_entity_gpu_maximum_samples"), report.nearby_entity_gpu_maximum_samples);
    WriteUnsigned(Key(out, "nearby_player_spawns"), report.nearby_player_spawns);
    WriteUnsigned(Key(out, "nearby_player_despawns"), report.nearby_player_despawns);
    WriteUnsigned(Key(out, "nearby_player_appearances"), report.nearby_player_appearances);
    WriteUnsigned(Key(out, "nearby_player_movement_updates"), report.nearby_player_movement_updates);
    WriteUnsigned(Key(out, "nearby_player_ignored_late_updates"), report.nearby_player_ignored_late_updates);
    WriteUnsigned(Key(out, "nearby_player_model_uploads"), report.nearby_player_model_uploads);
    WriteUnsigned(Key(out, "nearby_player_model_removals"), report.nearby_player_model_removals);
    WriteUnsigned(Key(out, "nearby_player_stale_model_loads"), report.nearby_player_stale_model_loads);
    WriteUnsigned(Key(out, "nearby_player_gpu_sampled_frames"), report.nearby_player_gpu_sampled_frames);
    WriteUnsigned(Key(out, "nearby_player_gpu_visible_frames"), report.nearby_player_gpu_visible_frames);
    WriteUnsigned(Key(out, "nearby_player_gpu_empty_frames"), report.nearby_player_gpu_empty_frames);
    WriteUnsigned(Key(out, "nearby_player_gpu_maximum_samples"), report.nearby_player_gpu_maximum_samples);
    WriteUnsigned(Key(out, "world_running_frames"), report.world_running_frames);
    WriteUnsigned(Key(out, "startup_splash_frames"), report.startup_splash_frames);
    WriteNumber(Key(out, "startup_splash_seconds"), report.startup_splash_seconds);
    WriteNumber(Key(out, "startup_sequence_seconds"), report.startup_sequence_seconds);
    WriteUnsigned(Key(out, "startup_login_reveal_frames"), report.startup_login_reveal_frames);
    WriteUnsigned(Key(out, "world_loading_frames"), report.world_loading_frames);
    WriteString(Key(out, "world_loading_image"), report.world_loading_image);
    WriteBool(Key(out, "loading_preview"), report.loading_preview);
    WriteNumber(Key(out, "world_cpu_load_seconds"), report.world_cpu_load_seconds);
    WriteNumber(Key(out, "world_gpu_load_seconds"), report.world_gpu_load_seconds);
    WriteUnsigned(Key(out, "ui_hover_frames"), report.ui_hover_frames);
    WriteUnsigned(Key(out, "ui_pressed_frames"), report.ui_pressed_frames);
    WriteNumberArray(Key(out, "ui_snapshot_hashes"), report.ui_snapshot_hashes);
    WriteNumberArray(Key(out, "ui_snapshot_visible_pixels"), report.ui_snapshot_visible_pixels);
    WriteUnsigned(Key(out, "world_walking_frames"), report.world_walking_frames);
    WriteUnsigned(Key(out, "world_collision_triangles"), report.world_collision_triangles);
    WriteUnsigned(Key(out, "world_blocked_steps"), report.world_blocked_steps);
    WriteUnsigned(Key(out, "world_camera_changes"), report.world_camera_changes);
    WriteNumber(Key(out, "world_distance_walked"), report.world_distance_walked);
    WriteNumberArray(Key(out, "world_final_position"), report.world_final_position);
    WriteUnsigned(Key(out, "world_presented_frames"), report.world_presented_frames);
    WriteUnsigned(Key(out, "world_depth_verified_geometry_pixels"),
                  report.world_depth_verified_geometry_pixels);
    WriteUnsigned(Key(out, "world_source_parts"), report.world_source_parts);
    WriteUnsigned(Key(out, "world_source_textures"), report.world_source_textures);
    WriteUnsigned(Key(out, "world_player_visible_frames"), report.world_player_visible_frames);
    WriteUnsigned(Key(out, "world_player_depth_samples_max"), report.world_player_depth_samples_max);
    WriteUnsigned(Key(out, "world_equipment_visible_frames"), report.world_equipment_visible_frames);
    WriteStringArray(Key(out, "world_diagnostics"), report.world_diagnostics);
    Key(out, "network_application_bytes_sent") << JsonOptionalNumber(
        report.network_application_bytes_sent_known, report.network_application_bytes_sent);
    WriteStringArray(Key(out, "login_diagnostics"), report.login_diagnostics);
    Key(out, "debug_message_limit") << 32;
    Key(out, "present_sync_interval") << (report.benchmark ? 0 : 1);
    Key(out, "tearing_enabled") << "false";
    WriteUnsigned(Key(out, "resolution") << "{\"width\": ", report.width);
    WriteUnsigned(out << ", \"height\": ", report.height);
    out << ", \"meaning\": \"last nonzero swapchain render size; may change during resizing\"}";
    WriteUnsigned(Key(out, "resize_count"), report.resize_count);
    WriteUnsigned(Key(out, "presented_frames"), report.presented_frames);
    WriteNumber(Key(out, "elapsed_seconds_including_setup"), report.elapsed_seconds_including_setup);
    WriteBool(Key(out, "auto_login"), report.auto_login);
    WriteString(Key(out, "auto_login_stage"), report.auto_login_stage);
    WriteString(Key(out, "auto_login_detail"), report.auto_login_detail);
    WriteUnsigned(Key(out, "requested_frame_limit"), report.requested_frame_limit);
    WriteNumber(Key(out, "requested_seconds_limit"), report.requested_seconds_limit);
    Key(out, "asset_probe_bytes") << 0;
    WriteUnsigned(Key(out, "authenticated_pack_entries"), report.authenticated_pack_entries);
    WriteBool(Key(out, "probe_only"), report.probe_only);
    WriteBool(Key(out, "preview_raster_verified"), report.preview_raster_verified);
    WriteUnsigned(Key(out, "preview_nonbackground_pixels"), report.preview_nonbackground_pixels);
    WriteFrameTiming(Key(out, "frame_timing"), report.frame_timing);
    out << "\n}\n";
    return out.str();
}

void WriteDiagnosticReport(const std::u16string& reportPath,
                           const std::vector<std::u16string>& protectedInputs, const RunReport& report)
{
    const std::string document = BuildDiagnosticReportJson(report);
    if (reportPath.empty())
    {
        return;
    }
    // The report is opened without truncation and compared with every input first, so that
    // a report path naming an input through another spelling or a link leaves it untouched.
    platform::File file =
        platform::File::open(std::filesystem::path(reportPath), platform::File::Access::Write,
                             platform::File::Disposition::OpenAlways);
    if (!file.valid())
    {
        throw std::runtime_error("Cannot open explicitly requested diagnostic report");
    }
    const std::optional<platform::FileIdentity> reportIdentity = platform::QueryFileIdentity(file);
    if (!reportIdentity)
    {
        throw std::runtime_error("Cannot inspect diagnostic report");
    }
    for (const std::u16string& input : protectedInputs)
    {
        if (input.empty())
        {
            continue;
        }
        const platform::PathIdentity found = platform::QueryPathIdentity(std::filesystem::path(input));
        switch (found.result)
        {
        case platform::PathIdentityResult::Missing:
            break;
        case platform::PathIdentityResult::OpenFailed:
            throw std::runtime_error("Cannot exclude report/input alias");
        case platform::PathIdentityResult::InspectFailed:
            throw std::runtime_error("Cannot inspect report input identity");
        case platform::PathIdentityResult::Found:
            if (found.identity == *reportIdentity)
            {
                throw std::runtime_error(
                    "Diagnostic report path names an input of this run; refusing to overwrite it");
            }
            break;
        }
    }
    if (!file.truncate(0) || !file.write(document) || !file.flush())
    {
        throw std::runtime_error("Writing diagnostic report failed");
    }
    file.close();
}

} // namespace native
