/*
 * Turns the finished run's RunReport into text: one JSON document for the diagnostic report file
 * and a handful of one-line facts for the session log. Constexpr tables pair a key name with a
 * writer function or constant JSON text. A writer is a template instance that finds its field
 * through member pointers, and the field's type then selects a WriteValue overload. The builders
 * walk these tables in order, so a table fixes both the content and the order of its output. The
 * file functions remove a stale report early in a run and put the new one in place at its end,
 * comparing file identities so that an input is not overwritten or deleted.
 */
#include "client/foundation/run_report.h"

#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <utility>
#include <type_traits>
#include <stdexcept>

namespace native
{
namespace
{

// One overload per field type gives every key the form its type asks for.
void WriteValue(std::ostream& out, const std::string& value)
{
    // Quotes and escapes come from the same helper the string lists use, so a name, a path or an
    // error text with quotes or line breaks cannot end the JSON string early.
    out << JsonQuotedString(value);
}

// Takes part in overload resolution for more than bool: a plain const char* argument would convert
// to bool ahead of std::string and come out as true. Pass text as std::string.
void WriteValue(std::ostream& out, bool value)
{
    out << (value ? "true" : "false");
}

// 8-bit and 16-bit fields are numbers, not characters.
void WriteValue(std::ostream& out, std::uint8_t value)
{
    // Streaming the byte directly would select the character overload: a value of 65 would be
    // written as the letter A instead of 65.
    out << static_cast<unsigned>(value);
}

void WriteValue(std::ostream& out, std::uint16_t value)
{
    out << static_cast<unsigned>(value);
}

void WriteValue(std::ostream& out, std::uint32_t value)
{
    out << value;
}

// The digits are written in full, up to 18446744073709551615. A reader that parses JSON numbers as
// doubles loses exactness above 2^53.
void WriteValue(std::ostream& out, std::uint64_t value)
{
    out << value;
}

void WriteValue(std::ostream& out, std::int32_t value)
{
    out << value;
}

// The stream's precision of 12 gives the printf %.12g form. JSON has no form for infinity
// or NaN, so such a value is written as null rather than making the document unreadable.
void WriteValue(std::ostream& out, double value)
{
    if (!std::isfinite(value))
    {
        out << "null";
        return;
    }
    // The form follows the precision set on the stream by FactLine and BuildDiagnosticReportJson:
    // 16.666666666666668 becomes 16.6666666667, and 60.0 becomes 60 without a decimal point. A new
    // caller with its own stream must set that precision too, or it gets the default of 6 digits.
    out << value;
}

// Widening keeps the float's exact value, so 12 digits can show its binary rounding: 0.1f is
// written as 0.10000000149. Infinity and NaN survive the widening and become null in the double
// overload.
void WriteValue(std::ostream& out, float value)
{
    WriteValue(out, static_cast<double>(value));
}

// Writes elements through the overload for their own type, so {1, 2, 3} gives [1,2,3]. An overload
// for a further element type has to be declared above this template: for numbers and standard
// library types, argument-dependent lookup does not search this namespace for later ones.
template <typename T, std::size_t N> void WriteValue(std::ostream& out, const std::array<T, N>& values)
{
    out << '[';
    for (std::size_t i = 0; i < N; ++i)
    {
        if (i != 0)
        {
            out << ',';
        }
        WriteValue(out, values[i]);
    }
    out << ']';
}

void WriteValue(std::ostream& out, const std::vector<std::string>& values)
{
    // The brackets belong here because WriteJsonStringList writes just the items; an empty list
    // therefore gives [].
    out << '[';
    WriteJsonStringList(out, values);
    out << ']';
}

// Writes the counters as one nested object on a single line, zero counts included, so that the set
// of names is the same in every run. A new counter in the struct does not appear until it gets a
// row here.
void WriteValue(std::ostream& out, const UnreadWorldQueues& queues)
{
    const std::pair<const char*, std::uint64_t> families[] = {
        {"chat", queues.chat},
        {"party", queues.party},
        {"market", queues.market},
        {"auction", queues.auction},
        {"skills", queues.skills},
        {"npc_services", queues.npc_services},
        {"notices", queues.notices},
        {"hud_hub", queues.hud_hub},
        {"gm", queues.gm},
        {"world_events", queues.world_events},
        {"ground_drops", queues.ground_drops},
        {"social", queues.social},
        {"character", queues.character},
        {"shop", queues.shop},
        {"server_features", queues.server_features},
    };
    out << '{';
    // The separator also carries the opening quote of the next name. It starts as a lone quote and
    // changes to comma, space and quote after the first entry, giving {"chat": 3, "party": 0 and
    // so on without a test for the first element.
    const char* separator = "\"";
    for (const auto& [name, count] : families)
    {
        out << separator << name << "\": " << count;
        separator = ", \"";
    }
    out << '}';
}

void WriteValue(std::ostream& out, const FrameTimingStats& timing)
{
    // Without samples the mean is 0 instead of 0/0, which would be NaN and be written as null. The
    // total is in milliseconds: 120 samples adding up to 2000 give a mean of 16.6666666667.
    const double mean = timing.count == 0 ? 0.0 : timing.total / static_cast<double>(timing.count);
    // The factor 1000 turns milliseconds into seconds: 120 samples in 2000 ms give 120 * 1000 /
    // 2000 = 60 per second. The guard is on the total, not the count, because samples of zero
    // length would still divide by zero.
    const double rate = timing.total > 0.0 ? static_cast<double>(timing.count) * 1000.0 / timing.total : 0.0;
    // This object spans several lines, with its members indented by four spaces and its closing
    // brace by two, to line up under the two-space keys of BuildDiagnosticReportJson. A field of
    // this type therefore does not fit a fact line, which has to stay on one line.
    out << "{\n    \"kind\": \"CPU wall-clock render-loop duration, includes fence wait, command recording, "
           "Present call and occlusion backoff; NOT GPU duration\",\n"
           "    \"excludes\": \"message pump outside fence waits, resize, initialization, minimized idle, "
           "final "
           "GPU drain\",\n"
           "    \"gpu_timestamp_queries\": false,\n"
           "    \"samples\": "
        << timing.count << ",\n    \"mean_ms\": ";
    // The mean, the extremes and the rate go through the double overload, so a minimum or maximum
    // that is not finite appears as null instead of breaking the JSON.
    WriteValue(out, mean);
    out << ",\n    \"min_ms\": ";
    WriteValue(out, timing.minimum);
    out << ",\n    \"max_ms\": ";
    WriteValue(out, timing.maximum);
    out << ",\n    \"cpu_loop_samples_per_second\": ";
    WriteValue(out, rate);
    out << "\n  }";
}

// Where each section sits in the record, so that a table row names only its member.
template <typename Section> constexpr Section RunReport::*kSectionOf = nullptr;
// The lookup is by section type, so a section type can stand for one member of RunReport. A new
// section needs its own specialization here before a table row can name its fields; until then the
// primary template's null pointer trips the static_assert in FieldOf at compile time.
template <> constexpr RunSection RunReport::*kSectionOf<RunSection> = &RunReport::run;
template <> constexpr LaunchSection RunReport::*kSectionOf<LaunchSection> = &RunReport::launch;
template <> constexpr DataSection RunReport::*kSectionOf<DataSection> = &RunReport::data;
template <> constexpr RenderSection RunReport::*kSectionOf<RenderSection> = &RunReport::render;
template <> constexpr LoginSection RunReport::*kSectionOf<LoginSection> = &RunReport::login;
template <> constexpr FrontEndSection RunReport::*kSectionOf<FrontEndSection> = &RunReport::frontEnd;
template <>
constexpr CharacterSceneSection RunReport::*kSectionOf<CharacterSceneSection> = &RunReport::characterScene;
template <> constexpr WorldSection RunReport::*kSectionOf<WorldSection> = &RunReport::world;
template <> constexpr PlayerSection RunReport::*kSectionOf<PlayerSection> = &RunReport::player;
template <> constexpr InventorySection RunReport::*kSectionOf<InventorySection> = &RunReport::inventory;
template <> constexpr NearbySection RunReport::*kSectionOf<NearbySection> = &RunReport::nearby;
template <> constexpr AudioSection RunReport::*kSectionOf<AudioSection> = &RunReport::audio;

// Recovers the class from a pointer to member: for a std::string RunSection::* it yields
// RunSection. The primary template stays undefined, so a template argument that is not a pointer
// to member fails to compile.
template <typename> struct MemberOf;
template <typename Section, typename T> struct MemberOf<T Section::*>
{
    using SectionType = Section;
};

// Reaches a field in two steps, first from the report to the section and then from the section to
// the member. Both pointers are known at compile time, so a row naming a wrong member is a build
// error, not a wrong value at run time. The result is a reference into the report and lives as
// long as the report does.
template <auto Member> const auto& FieldOf(const RunReport& report)
{
    using Section = typename MemberOf<decltype(Member)>::SectionType;
    static_assert(kSectionOf<Section> != nullptr, "the section is not part of RunReport");
    // For &RunSection::status this evaluates to report.run.status. The parentheses are needed
    // because the first member pointer must be applied before the second.
    return (report.*kSectionOf<Section>) .*Member;
}

// The field's value in the form of its type.
template <auto Member> void Value(std::ostream& out, const RunReport& report)
{
    // Overload resolution uses the field's declared type. Changing that type in the section can
    // change the JSON form of its key, for instance from a number to true or false, without an
    // edit to the table.
    WriteValue(out, FieldOf<Member>(report));
}

// A value the server may never have sent: null until its presence flag is set.
template <auto Member, auto Present> void Optional(std::ostream& out, const RunReport& report)
{
    // The flag is a field of the report like any other and may sit in another section than the
    // value. While it is false the value is ignored, so a default of 0 is not mistaken for a 0
    // that was really received.
    const bool present = FieldOf<Present>(report);
    const auto& value = FieldOf<Member>(report);
    using Value = std::remove_cvref_t<decltype(value)>;
    // The branch is chosen at compile time from the bare type, once const and the reference are
    // stripped; without that stripping neither comparison would match. Bytes and 64-bit counts use
    // the shared JsonOptional helpers, and other types fall through to WriteValue or a literal
    // null.
    if constexpr (std::is_same_v<Value, std::uint8_t>)
    {
        out << JsonOptionalByte(present, value);
    }
    else if constexpr (std::is_same_v<Value, std::uint64_t>)
    {
        out << JsonOptionalNumber(present, value);
    }
    else if (present)
    {
        WriteValue(out, value);
    }
    else
    {
        out << "null";
    }
}

// A minimum that starts with all bits set: no sample yet is written as 0.
template <auto Member> void UnsetAsZero(std::ostream& out, const RunReport& report)
{
    // The comparison is made in 64 bits, so the field itself should be 64 bits wide. An unsigned
    // 32-bit field with all bits set would widen to 4294967295, miss the test and be written as
    // that number.
    const std::uint64_t value = FieldOf<Member>(report);
    WriteValue(out, value == std::numeric_limits<std::uint64_t>::max() ? std::uint64_t{0} : value);
}

// Derived from the launch options and not read back from the swap chain: 0 for a benchmark run,
// which presents without waiting for the vertical blank, and 1 otherwise.
void WritePresentSyncInterval(std::ostream& out, const RunReport& report)
{
    out << (report.launch.benchmark ? 0 : 1);
}

// Combines two fields in one object, which the single-member Value template cannot do. A row whose
// value needs more than one field gets a plain function with this signature.
void WriteResolution(std::ostream& out, const RunReport& report)
{
    out << "{\"width\": " << report.render.width << ", \"height\": " << report.render.height
        << ", \"meaning\": \"last nonzero swapchain render size; may change during resizing\"}";
}

// One top-level key: its value comes from the writer, or is the constant JSON text.
struct ReportKey
{
    // Written between quotes without escaping, so it must not contain a quote, a backslash or a
    // control character. Nothing checks the tables for a name used twice.
    const char* name;
    // Takes precedence over the constant when set. A row must have one of the two: with both null
    // the document builder would stream a null character pointer.
    void (*write)(std::ostream&, const RunReport&) = nullptr;
    // Raw JSON, copied as it stands. A string value has to bring its own escaped quotes, while a
    // number such as 6 or a word such as false has none.
    const char* constant = nullptr;
};

// Keeps constant rows readable and leaves the writer null, which is how BuildDiagnosticReportJson
// recognises them. Such rows belong in kReportKeys only, since FactLine calls the writer without a
// test.
constexpr ReportKey Constant(const char* name, const char* json)
{
    return ReportKey{name, nullptr, json};
}

// The document's keys in their fixed order.
constexpr ReportKey kReportKeys[] = {
    Constant("schema_version", "6"),
    Constant("application", "\"Korvan x64 D3D12 client reconstruction\""),
    Constant(
        "scene",
        "\"Original login/faction assets and live-roster character rendering; visual parity incomplete\""),
    Constant("workload", "\"D3D12 only; live login/roster, authoritative world entry and ground movement; "
                         "gameplay incomplete\""),
    {"status", Value<&RunSection::status>},
    {"error", Value<&RunSection::error>},
    {"ui_message", Value<&RunSection::ui_message>},
    {"ui_caption", Value<&RunSection::ui_caption>},
    {"network_error", Value<&LoginSection::network_error>},
    {"adapter", Value<&RenderSection::adapter>},
    {"driver_version", Value<&RenderSection::driver_version>},
    {"vendor_id", Value<&RenderSection::vendor_id>},
    {"device_id", Value<&RenderSection::device_id>},
    {"dedicated_video_memory_bytes", Value<&RenderSection::dedicated_video_memory_bytes>},
    {"software_warp_explicit", Value<&LaunchSection::software_warp_explicit>},
    {"debug_layer_enabled", Value<&RenderSection::debug_layer_enabled>},
    {"debug_error_count", Value<&RenderSection::debug_error_count>},
    {"debug_warning_count", Value<&RenderSection::debug_warning_count>},
    {"debug_messages_discarded", Value<&RenderSection::debug_messages_discarded>},
    {"debug_messages", Value<&RenderSection::debug_messages>},
    {"login_scene", Value<&DataSection::login_scene>},
    {"login_source_parts", Value<&DataSection::login_source_parts>},
    {"login_source_textures", Value<&DataSection::login_source_textures>},
    {"login_unparsed_world_bytes", Value<&DataSection::login_unparsed_world_bytes>},
    {"login_depth_verified_geometry_pixels", Value<&RenderSection::login_depth_verified_geometry_pixels>},
    {"login_greeting_received", Value<&LoginSection::login_greeting_received>},
    {"login_greeting_metadata", Value<&LoginSection::login_greeting_metadata>},
    {"local_login_attempted", Value<&LoginSection::local_login_attempted>},
    {"login_result_received", Value<&LoginSection::login_result_received>},
    {"login_result_status",
     Optional<&LoginSection::login_result_status, &LoginSection::login_result_received>},
    {"server_list_received", Value<&LoginSection::server_list_received>},
    {"server_count", Optional<&LoginSection::server_count, &LoginSection::server_list_received>},
    {"server_selection_attempted", Value<&LoginSection::server_selection_attempted>},
    {"server_mouse_selections", Value<&FrontEndSection::server_mouse_selections>},
    {"server_keyboard_selections", Value<&FrontEndSection::server_keyboard_selections>},
    {"server_scroll_actions", Value<&FrontEndSection::server_scroll_actions>},
    {"server_cancel_actions", Value<&FrontEndSection::server_cancel_actions>},
    {"server_last_selected", Value<&FrontEndSection::server_last_selected>},
    {"server_first_visible", Value<&FrontEndSection::server_first_visible>},
    {"server_selection_received", Value<&LoginSection::server_selection_received>},
    {"server_selection_status",
     Optional<&LoginSection::server_selection_status, &LoginSection::server_selection_received>},
    {"character_service_attempted",
     Optional<&LoginSection::character_service_attempted, &LoginSection::character_service_attempted_known>},
    {"character_service_result_received", Value<&LoginSection::character_service_result_received>},
    {"character_service_status",
     Optional<&LoginSection::character_service_status, &LoginSection::character_service_result_received>},
    {"character_roster_received", Value<&LoginSection::character_roster_received>},
    {"character_slot_count",
     Optional<&LoginSection::character_slot_count, &LoginSection::character_roster_received>},
    {"occupied_character_slots",
     Optional<&LoginSection::occupied_character_slots, &LoginSection::character_roster_received>},
    {"character_error", Value<&FrontEndSection::character_error>},
    {"character_background_rendered", Value<&CharacterSceneSection::character_background_rendered>},
    {"login_interface_profile", Value<&FrontEndSection::login_interface_profile>},
    {"character_interface_profile", Value<&FrontEndSection::character_interface_profile>},
    {"selected_character_slot", Value<&FrontEndSection::selected_character_slot>},
    {"character_double_clicks", Value<&FrontEndSection::character_double_clicks>},
    {"character_mouse_selections", Value<&FrontEndSection::character_mouse_selections>},
    {"character_keyboard_selections", Value<&FrontEndSection::character_keyboard_selections>},
    {"character_back_actions", Value<&FrontEndSection::character_back_actions>},
    {"character_background_error", Value<&CharacterSceneSection::character_background_error>},
    {"character_background_world", Value<&CharacterSceneSection::character_background_world>},
    {"character_background_parts", Value<&CharacterSceneSection::character_background_parts>},
    {"character_terrain_layers", Value<&CharacterSceneSection::character_terrain_layers>},
    {"character_depth_verified_geometry_pixels",
     Value<&RenderSection::character_depth_verified_geometry_pixels>},
    {"character_model_sampled_frames", Value<&CharacterSceneSection::character_model_sampled_frames>},
    {"character_model_visible_frames", Value<&CharacterSceneSection::character_model_visible_frames>},
    {"character_model_empty_slot_frames", Value<&CharacterSceneSection::character_model_empty_slot_frames>},
    {"character_model_depth_passed_samples_max",
     Value<&CharacterSceneSection::character_model_depth_passed_samples_max>},
    {"character_model_depth_passed_samples_min",
     UnsetAsZero<&CharacterSceneSection::character_model_depth_passed_samples_min>},
    {"character_model_animated_frames", Value<&CharacterSceneSection::character_model_animated_frames>},
    {"character_local_focus_changes", Value<&CharacterSceneSection::character_local_focus_changes>},
    {"character_equipped_parts_max", Value<&CharacterSceneSection::character_equipped_parts_max>},
    {"character_equipped_sampled_frames", Value<&CharacterSceneSection::character_equipped_sampled_frames>},
    {"character_equipped_visible_frames", Value<&CharacterSceneSection::character_equipped_visible_frames>},
    {"character_equipped_depth_passed_samples_max",
     Value<&CharacterSceneSection::character_equipped_depth_passed_samples_max>},
    {"character_background_diagnostics", Value<&CharacterSceneSection::character_background_diagnostics>},
    {"world_entered", Value<&WorldSection::world_entered>},
    {"world_connected_at_exit", Value<&WorldSection::world_connected_at_exit>},
    {"world_error", Value<&WorldSection::world_error>},
    {"world_map", Value<&WorldSection::world_map>},
    {"world_source", Value<&WorldSection::world_source>},
    {"world_spawn", Value<&WorldSection::world_spawn>},
    {"world_deferred_initial_packets", Value<&WorldSection::world_deferred_initial_packets>},
    {"world_deferred_initial_bytes", Value<&WorldSection::world_deferred_initial_bytes>},
    {"world_received_packets", Value<&WorldSection::world_received_packets>},
    {"world_movement_packets_sent", Value<&WorldSection::world_movement_packets_sent>},
    {"world_keepalives_sent", Value<&WorldSection::world_keepalives_sent>},
    {"world_stop_packets_sent", Value<&WorldSection::world_stop_packets_sent>},
    {"player_status_initialized", Value<&PlayerSection::player_status_initialized>},
    {"player_vitals_known", Value<&PlayerSection::player_vitals_known>},
    {"combat_attack_requests", Value<&PlayerSection::combat_attack_requests>},
    {"combat_attack_results", Value<&PlayerSection::combat_attack_results>},
    {"combat_rejected_results", Value<&PlayerSection::combat_rejected_results>},
    {"combat_hits_received", Value<&PlayerSection::combat_hits_received>},
    {"combat_player_deaths", Value<&PlayerSection::combat_player_deaths>},
    {"combat_player_dead", Value<&PlayerSection::combat_player_dead>},
    {"player_status_updates", Value<&PlayerSection::player_status_updates>},
    {"player_vital_snapshots", Value<&PlayerSection::player_vital_snapshots>},
    {"player_unsupported_vital_updates", Value<&PlayerSection::player_unsupported_vital_updates>},
    {"player_level", Value<&PlayerSection::player_level>},
    {"player_vitals_hp_sp_mp", Value<&PlayerSection::player_vitals_hp_sp_mp>},
    {"player_maxima_hp_sp_mp", Value<&PlayerSection::player_maxima_hp_sp_mp>},
    {"player_hud_frames", Value<&PlayerSection::player_hud_frames>},
    {"player_sheet_frames", Value<&PlayerSection::player_sheet_frames>},
    {"player_sheet_toggles", Value<&PlayerSection::player_sheet_toggles>},
    {"player_sheet_escape_closes", Value<&PlayerSection::player_sheet_escape_closes>},
    {"target_selections", Value<&PlayerSection::target_selections>},
    {"target_clears", Value<&PlayerSection::target_clears>},
    {"target_invalidations", Value<&PlayerSection::target_invalidations>},
    {"target_frames", Value<&PlayerSection::target_frames>},
    {"target_candidates_maximum", Value<&PlayerSection::target_candidates_maximum>},
    {"npc_conversation_opens", Value<&PlayerSection::npc_conversation_opens>},
    {"npc_conversation_distance_closes", Value<&PlayerSection::npc_conversation_distance_closes>},
    {"monster_selection_requests", Value<&PlayerSection::monster_selection_requests>},
    {"monster_health_snapshots", Value<&PlayerSection::monster_health_snapshots>},
    {"monster_health_invalidations", Value<&PlayerSection::monster_health_invalidations>},
    {"target_health_frames", Value<&PlayerSection::target_health_frames>},
    {"inventory_initialized", Value<&InventorySection::inventory_initialized>},
    {"inventory_known", Value<&InventorySection::inventory_known>},
    {"inventory_items", Value<&InventorySection::inventory_items>},
    {"inventory_equipped_items", Value<&InventorySection::inventory_equipped_items>},
    {"inventory_named_items", Value<&InventorySection::inventory_named_items>},
    {"inventory_unknown_items", Value<&InventorySection::inventory_unknown_items>},
    {"inventory_snapshots", Value<&InventorySection::inventory_snapshots>},
    {"inventory_updates", Value<&InventorySection::inventory_updates>},
    {"inventory_moves_confirmed", Value<&InventorySection::inventory_moves_confirmed>},
    {"inventory_moves_rejected", Value<&InventorySection::inventory_moves_rejected>},
    {"equipment_refreshes", Value<&InventorySection::equipment_refreshes>},
    {"inventory_matches_entry", Value<&InventorySection::inventory_matches_entry>},
    {"inventory_unsupported_updates", Value<&InventorySection::inventory_unsupported_updates>},
    {"inventory_frames", Value<&InventorySection::inventory_frames>},
    {"inventory_toggles", Value<&InventorySection::inventory_toggles>},
    {"inventory_page_changes", Value<&InventorySection::inventory_page_changes>},
    {"inventory_selections", Value<&InventorySection::inventory_selections>},
    {"inventory_escape_closes", Value<&InventorySection::inventory_escape_closes>},
    {"nearby_entity_spawns", Value<&NearbySection::nearby_entity_spawns>},
    {"nearby_entity_despawns", Value<&NearbySection::nearby_entity_despawns>},
    {"nearby_entity_movement_destinations", Value<&NearbySection::nearby_entity_movement_destinations>},
    {"nearby_entity_ignored_late_or_duplicate_updates",
     Value<&NearbySection::nearby_entity_ignored_late_or_duplicate_updates>},
    {"nearby_entity_known_at_exit", Value<&NearbySection::nearby_entity_known_at_exit>},
    {"nearby_entity_loaded_at_exit", Value<&NearbySection::nearby_entity_loaded_at_exit>},
    {"nearby_entity_unsupported_at_exit", Value<&NearbySection::nearby_entity_unsupported_at_exit>},
    {"nearby_entity_model_free_at_exit", Value<&NearbySection::nearby_entity_model_free_at_exit>},
    {"nearby_npcs_known_at_exit", Value<&NearbySection::nearby_npcs_known_at_exit>},
    {"nearby_monsters_known_at_exit", Value<&NearbySection::nearby_monsters_known_at_exit>},
    {"nearby_npcs_loaded_at_exit", Value<&NearbySection::nearby_npcs_loaded_at_exit>},
    {"nearby_monsters_loaded_at_exit", Value<&NearbySection::nearby_monsters_loaded_at_exit>},
    {"nearby_npc_gpu_visible_frames", Value<&NearbySection::nearby_npc_gpu_visible_frames>},
    {"nearby_npc_gpu_maximum_samples", Value<&NearbySection::nearby_npc_gpu_maximum_samples>},
    {"nearby_npc_moving_gpu_visible_frames", Value<&NearbySection::nearby_npc_moving_gpu_visible_frames>},
    {"nearby_npc_moving_gpu_maximum_samples", Value<&NearbySection::nearby_npc_moving_gpu_maximum_samples>},
    {"nearby_npc_movement_steps", Value<&NearbySection::nearby_npc_movement_steps>},
    {"nearby_npc_movement_distance", Value<&NearbySection::nearby_npc_movement_distance>},
    {"nearby_monster_gpu_visible_frames", Value<&NearbySection::nearby_monster_gpu_visible_frames>},
    {"nearby_monster_gpu_maximum_samples", Value<&NearbySection::nearby_monster_gpu_maximum_samples>},
    {"nearby_monster_moving_gpu_visible_frames",
     Value<&NearbySection::nearby_monster_moving_gpu_visible_frames>},
    {"nearby_monster_moving_gpu_maximum_samples",
     Value<&NearbySection::nearby_monster_moving_gpu_maximum_samples>},
    {"nearby_monster_movement_steps", Value<&NearbySection::nearby_monster_movement_steps>},
    {"nearby_monster_movement_distance", Value<&NearbySection::nearby_monster_movement_distance>},
    {"nearby_entity_unsupported_reasons", Value<&NearbySection::nearby_entity_unsupported_reasons>},
    {"nearby_entity_asset_errors_at_exit", Value<&NearbySection::nearby_entity_asset_errors_at_exit>},
    {"nearby_entity_asset_error_details", Value<&NearbySection::nearby_entity_asset_error_details>},
    {"nearby_entity_model_uploads", Value<&NearbySection::nearby_entity_model_uploads>},
    {"nearby_entity_model_removals", Value<&NearbySection::nearby_entity_model_removals>},
    {"nearby_entity_stale_model_loads", Value<&NearbySection::nearby_entity_stale_model_loads>},
    {"nearby_entity_gpu_visible_frames", Value<&NearbySection::nearby_entity_gpu_visible_frames>},
    {"nearby_entity_gpu_empty_frames", Value<&NearbySection::nearby_entity_gpu_empty_frames>},
    {"nearby_entity_gpu_maximum_samples", Value<&NearbySection::nearby_entity_gpu_maximum_samples>},
    {"nearby_player_spawns", Value<&NearbySection::nearby_player_spawns>},
    {"nearby_player_despawns", Value<&NearbySection::nearby_player_despawns>},
    {"nearby_player_appearances", Value<&NearbySection::nearby_player_appearances>},
    {"nearby_player_movement_updates", Value<&NearbySection::nearby_player_movement_updates>},
    {"nearby_player_ignored_late_updates", Value<&NearbySection::nearby_player_ignored_late_updates>},
    {"nearby_player_model_uploads", Value<&NearbySection::nearby_player_model_uploads>},
    {"nearby_player_model_removals", Value<&NearbySection::nearby_player_model_removals>},
    {"nearby_player_stale_model_loads", Value<&NearbySection::nearby_player_stale_model_loads>},
    {"nearby_player_gpu_sampled_frames", Value<&NearbySection::nearby_player_gpu_sampled_frames>},
    {"nearby_player_gpu_visible_frames", Value<&NearbySection::nearby_player_gpu_visible_frames>},
    {"nearby_player_gpu_empty_frames", Value<&NearbySection::nearby_player_gpu_empty_frames>},
    {"nearby_player_gpu_maximum_samples", Value<&NearbySection::nearby_player_gpu_maximum_samples>},
    {"world_running_frames", Value<&WorldSection::world_running_frames>},
    {"startup_splash_frames", Value<&RunSection::startup_splash_frames>},
    {"startup_splash_seconds", Value<&RunSection::startup_splash_seconds>},
    {"startup_sequence_seconds", Value<&RunSection::startup_sequence_seconds>},
    {"startup_login_reveal_frames", Value<&RunSection::startup_login_reveal_frames>},
    {"world_loading_frames", Value<&WorldSection::world_loading_frames>},
    {"world_loading_image", Value<&WorldSection::world_loading_image>},
    {"loading_preview", Value<&WorldSection::loading_preview>},
    {"world_cpu_load_seconds", Value<&WorldSection::world_cpu_load_seconds>},
    {"world_gpu_load_seconds", Value<&WorldSection::world_gpu_load_seconds>},
    {"ui_hover_frames", Value<&FrontEndSection::ui_hover_frames>},
    {"ui_pressed_frames", Value<&FrontEndSection::ui_pressed_frames>},
    {"ui_snapshot_hashes", Value<&RenderSection::ui_snapshot_hashes>},
    {"ui_snapshot_visible_pixels", Value<&RenderSection::ui_snapshot_visible_pixels>},
    {"world_walking_frames", Value<&WorldSection::world_walking_frames>},
    {"world_collision_triangles", Value<&WorldSection::world_collision_triangles>},
    {"world_blocked_steps", Value<&WorldSection::world_blocked_steps>},
    {"world_camera_changes", Value<&WorldSection::world_camera_changes>},
    {"world_distance_walked", Value<&WorldSection::world_distance_walked>},
    {"world_final_position", Value<&WorldSection::world_final_position>},
    {"world_presented_frames", Value<&RenderSection::world_presented_frames>},
    {"world_depth_verified_geometry_pixels", Value<&RenderSection::world_depth_verified_geometry_pixels>},
    {"world_source_parts", Value<&WorldSection::world_source_parts>},
    {"world_source_textures", Value<&WorldSection::world_source_textures>},
    {"world_player_visible_frames", Value<&WorldSection::world_player_visible_frames>},
    {"world_player_depth_samples_max", Value<&WorldSection::world_player_depth_samples_max>},
    {"world_equipment_visible_frames", Value<&WorldSection::world_equipment_visible_frames>},
    {"world_diagnostics", Value<&WorldSection::world_diagnostics>},
    {"network_application_bytes_sent", Optional<&LoginSection::network_application_bytes_sent,
                                                &LoginSection::network_application_bytes_sent_known>},
    {"login_diagnostics", Value<&DataSection::login_diagnostics>},
    Constant("debug_message_limit", "32"),
    {"present_sync_interval", WritePresentSyncInterval},
    Constant("tearing_enabled", "false"),
    {"resolution", WriteResolution},
    {"resize_count", Value<&RenderSection::resize_count>},
    {"presented_frames", Value<&RenderSection::presented_frames>},
    {"elapsed_seconds_including_setup", Value<&RunSection::elapsed_seconds_including_setup>},
    {"auto_login", Value<&FrontEndSection::auto_login>},
    {"auto_login_stage", Value<&FrontEndSection::auto_login_stage>},
    {"auto_login_detail", Value<&FrontEndSection::auto_login_detail>},
    {"requested_frame_limit", Value<&LaunchSection::requested_frame_limit>},
    {"requested_seconds_limit", Value<&LaunchSection::requested_seconds_limit>},
    Constant("asset_probe_bytes", "0"),
    {"authenticated_pack_entries", Value<&DataSection::authenticated_pack_entries>},
    {"probe_only", Value<&LaunchSection::probe_only>},
    {"preview_raster_verified", Value<&RenderSection::preview_raster_verified>},
    {"preview_nonbackground_pixels", Value<&RenderSection::preview_nonbackground_pixels>},
    {"frame_timing", Value<&RunSection::frame_timing>},
};

// What the run knows beyond the document's keys goes to the session log at the run's end, one
// line per group, each a JSON object on one line: the world's state at the end of the stay,
// the sound, how the scripted sign-in ended, the entries of the world's queues nobody reads,
// and the work of the drawn frames.
constexpr ReportKey kWorldFacts[] = {
    {"world_guild_name", Value<&WorldSection::world_guild_name>},
    {"world_friends", Value<&WorldSection::world_friends>},
    {"world_game_clock_seconds", Value<&WorldSection::world_game_clock_seconds>},
    {"world_warehouse_items", Value<&WorldSection::world_warehouse_items>},
    {"escape_cleared_targets", Value<&WorldSection::escape_cleared_targets>},
    {"screenshots_saved", Value<&WorldSection::screenshots_saved>},
    {"nearby_entity_resident_bytes", Value<&NearbySection::nearby_entity_resident_bytes>},
    {"nearby_player_resident_bytes", Value<&NearbySection::nearby_player_resident_bytes>},
};

// The rows have the same shape as those of the document, so a fact can move between a log table
// and kReportKeys without a new writer. Moving one into kReportKeys changes the document's set of
// keys.
constexpr ReportKey kAudioFacts[] = {
    {"audio_device", Value<&AudioSection::audio_device>},
    {"audio_voices_started", Value<&AudioSection::audio_voices_started>},
    {"audio_start_attempts", Value<&AudioSection::audio_start_attempts>},
    {"audio_selection_music", Value<&AudioSection::audio_selection_music>},
    {"audio_ambient", Value<&AudioSection::audio_ambient>},
};

// Stays an array although it has a single row, because FactLine takes its row count from the array
// type.
constexpr ReportKey kSignInFacts[] = {
    {"auto_login_settled", Value<&FrontEndSection::auto_login_settled>},
};

constexpr ReportKey kUnreadFacts[] = {
    {"world_unread_queue_entries", Value<&WorldSection::world_unread_queue_entries>},
};

// Totals and measurements are written raw. A reader who wants an average divides them, for example
// world_measured_ms by world_measured_frames, and has to handle a frame count of 0 first.
constexpr ReportKey kFrameWorkFacts[] = {
    {"draw_calls", Value<&RenderSection::draw_calls>},
    {"pipeline_changes", Value<&RenderSection::pipeline_changes>},
    {"world_measured_frames", Value<&RenderSection::world_measured_frames>},
    {"world_measured_ms", Value<&RenderSection::world_measured_ms>},
    {"world_measured_draw_calls", Value<&RenderSection::world_measured_draw_calls>},
    {"world_measured_pipeline_changes", Value<&RenderSection::world_measured_pipeline_changes>},
    {"world_own_cpu_ms", Value<&RenderSection::world_own_cpu_ms>},
    {"world_other_cpu_ms", Value<&RenderSection::world_other_cpu_ms>},
    {"world_measured_resident_start_bytes", Value<&RenderSection::world_measured_resident_start_bytes>},
    {"world_measured_resident_end_bytes", Value<&RenderSection::world_measured_resident_end_bytes>},
    {"world_floor_frames", Value<&RenderSection::world_floor_frames>},
    {"world_floor_ms", Value<&RenderSection::world_floor_ms>},
    {"world_floor_draw_calls", Value<&RenderSection::world_floor_draw_calls>},
    {"world_floor_other_cpu_ms", Value<&RenderSection::world_floor_other_cpu_ms>},
};

// Builds one log line: the common prefix, the group name, then the rows as a JSON object, as in
// audio: {"audio_device": ..., "audio_voices_started": 3}. The table is passed as a reference to
// an array, which keeps its length N and lets the loop run without a separate count. Line breaks
// inside string values are escaped by JsonQuotedString, which keeps the result on one line.
template <std::size_t N>
std::string FactLine(const char* group, const ReportKey (&keys)[N], const RunReport& report)
{
    std::ostringstream out;
    // A new stream starts with 6 significant digits, which would turn 1234567.5 into 1.23457e+06.
    out.precision(12);
    out << kRunFactsPrefix << group << ": {";
    for (const ReportKey& key : keys)
    {
        // The first row is recognised by its address, which works because the loop variable is a
        // reference into the table. With a copy the test would not hold for the first row, and the
        // object would start with a comma.
        out << (&key == keys ? "\"" : ", \"") << key.name << "\": ";
        key.write(out, report);
    }
    out << '}';
    return out.str();
}

} // namespace

// Makes a complete JSON string, outer quotes included, so callers add none. Bytes from 0x80 up are
// copied unchanged, which means the result is valid JSON text only if the input is valid UTF-8.
std::string JsonQuotedString(const std::string& value)
{
    std::string quoted;
    // Room for the text and its two quotes. Escapes make the result longer, and the string then
    // grows by itself.
    quoted.reserve(value.size() + 2);
    quoted.push_back('"');
    for (char c : value)
    {
        // Where char is signed, the bytes of a UTF-8 sequence are negative. Without this
        // conversion they would pass the test for being below 0x20 and be escaped as control
        // characters.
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

// Writes the items without brackets, so the caller chooses what surrounds them. An empty vector
// writes nothing at all.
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

// Returns unquoted text that can be placed directly after a key. A present 0 gives 0 and an absent
// value gives null, so the two stay distinguishable.
std::string JsonOptionalByte(bool present, std::uint8_t value)
{
    return present ? std::to_string(static_cast<unsigned>(value)) : "null";
}

std::string JsonOptionalNumber(bool present, std::uint64_t value)
{
    return present ? std::to_string(value) : "null";
}

// Returns the same groups in the same order for every run, including runs that never reached the
// world, whose fields then show whatever the report holds. The group names are part of the line
// text, so anything that searches the log for them depends on their spelling.
std::vector<std::string> RunFactLines(const RunReport& report)
{
    return {FactLine("world", kWorldFacts, report), FactLine("audio", kAudioFacts, report),
            FactLine("scripted sign-in", kSignInFacts, report),
            FactLine("unread queues", kUnreadFacts, report), FactLine("frame work", kFrameWorkFacts, report)};
}

// Works in memory and touches no file, so the text can be built without a report path. Each key
// gets a line of its own, and the text ends with a line break.
std::string BuildDiagnosticReportJson(const RunReport& report)
{
    std::ostringstream out;
    out.precision(12);
    out << '{';
    for (const ReportKey& key : kReportKeys)
    {
        // The comma goes in front of each key but the first, so no trailing comma is left. The
        // brace, line break, two spaces and first name must stay in step with kReportOpening in
        // RemoveStaleDiagnosticReport: another layout, or another first row than schema_version,
        // would stop old reports from being recognised.
        out << (&key == kReportKeys ? "\n  \"" : ",\n  \"") << key.name << "\": ";
        if (key.write != nullptr)
        {
            key.write(out, report);
        }
        else
        {
            out << key.constant;
        }
    }
    out << "\n}\n";
    return out.str();
}

namespace
{

// Whether the file at the report path is one of the inputs, under any spelling or through a
// link; throws when that cannot be told.
bool ReportNamesAnInput(const platform::FileIdentity& report,
                        const std::vector<std::u16string>& protectedInputs)
{
    // Compares file identities, not path text, which is how two spellings of one file are found
    // equal. The search ends at the first match, so an input that cannot be opened matters only if
    // it comes before that match.
    for (const std::u16string& input : protectedInputs)
    {
        // An empty entry names no file, so there is nothing to compare; callers can pass optional
        // inputs without filtering them.
        if (input.empty())
        {
            continue;
        }
        const platform::PathIdentity found = platform::QueryPathIdentity(std::filesystem::path(input));
        switch (found.result)
        {
        // An input that does not exist cannot be the existing file whose identity was passed in,
        // so the search goes on.
        case platform::PathIdentityResult::Missing:
            break;
        // Answering false here would let the caller replace a file that may be this very input.
        // The exception makes the doubt visible: the writer lets it reach its caller, and the
        // stale-report removal catches it and keeps the file.
        case platform::PathIdentityResult::OpenFailed:
            throw std::runtime_error("Cannot exclude report/input alias");
        case platform::PathIdentityResult::InspectFailed:
            throw std::runtime_error("Cannot inspect report input identity");
        case platform::PathIdentityResult::Found:
            if (found.identity == report)
            {
                return true;
            }
            break;
        }
    }
    return false;
}

} // namespace

// Either puts a complete document at the path or throws std::runtime_error for the failures it
// detects. The checks come first, then the temporary file is written, and the replacement of the
// old report is the last step. An empty path means that no report was asked for.
void WriteDiagnosticReport(const std::u16string& reportPath,
                           const std::vector<std::u16string>& protectedInputs, const RunReport& report)
{
    // Built before any file is touched, so a failure while building leaves an earlier report as it
    // was. With an empty path the text is simply dropped.
    const std::string document = BuildDiagnosticReportJson(report);
    if (reportPath.empty())
    {
        return;
    }
    const std::filesystem::path path(reportPath);
    // An existing report is compared with every input first, so that a report path naming an
    // input through another spelling or a link leaves it untouched.
    const platform::PathIdentity existing = platform::QueryPathIdentity(path);
    switch (existing.result)
    {
    // With no file at the path there is no identity to compare, so the inputs are not queried.
    case platform::PathIdentityResult::Missing:
        break;
    case platform::PathIdentityResult::OpenFailed:
        throw std::runtime_error("Cannot open explicitly requested diagnostic report");
    case platform::PathIdentityResult::InspectFailed:
        throw std::runtime_error("Cannot inspect diagnostic report");
    case platform::PathIdentityResult::Found:
        // A directory can be found and have an identity too, so it is ruled out by its kind before
        // the comparison. It gets the same message as a path that cannot be opened.
        if (platform::QueryEntryKind(path) == platform::EntryKind::Directory)
        {
            throw std::runtime_error("Cannot open explicitly requested diagnostic report");
        }
        // This call can also throw, when an input's identity cannot be established. The exception
        // passes through, and nothing has been written by then.
        if (ReportNamesAnInput(existing.identity, protectedInputs))
        {
            throw std::runtime_error(
                "Diagnostic report path names an input of this run; refusing to overwrite it");
        }
        break;
    }
    // The document goes to a new file beside the report and is renamed over it only when it is
    // complete: a full disk leaves the earlier report whole instead of half a document.
    std::filesystem::path temporary = path;
    // For a report named run.json and process 1234 this gives run.json.writing-1234. The process
    // id keeps two running clients with the same report path from sharing a temporary file, and
    // staying in the same directory keeps the final rename on one volume.
    temporary += ".writing-" + std::to_string(platform::CurrentProcessId());
    platform::File file = platform::File::open(temporary, platform::File::Access::Write,
                                               platform::File::Disposition::CreateNew);
    // The error code has to be read right after the failed open, before another system call can
    // replace it. Only the case of an existing file is retried; a missing directory or a denied
    // access goes straight to the exception below.
    if (!file.valid() && platform::GetLastError() == platform::kErrorFileExists)
    {
        // Left by an earlier process with this id; never followed if it is a link.
        std::error_code ignored;
        // The result can be ignored because a file that could not be removed makes the second open
        // fail as well. There is one retry and no loop.
        std::filesystem::remove(temporary, ignored);
        file = platform::File::open(temporary, platform::File::Access::Write,
                                    platform::File::Disposition::CreateNew);
    }
    if (!file.valid())
    {
        throw std::runtime_error("Cannot open explicitly requested diagnostic report");
    }
    // The flush is skipped when the write fails. Both must succeed before the new file may replace
    // the old report.
    const bool written = file.write(document) && file.flush();
    // Closed on success and failure alike before the rename or the removal, since Windows can
    // refuse either while a handle is open.
    file.close();
    // The replacement is not attempted after a failed write. In either failure the temporary file
    // is cleaned up, and the earlier report keeps its place.
    if (!written || !platform::ReplaceFileWriteThrough(temporary, path))
    {
        // A failed clean-up must not hide the real problem, so its error is dropped and the
        // exception below reports the write.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Writing diagnostic report failed");
    }
}

// Deletes a report left by an earlier run, so that it cannot be taken for the result of this one.
// Every doubtful case returns quietly and keeps the file: a link, a different opening, an
// unreadable file, or an input that cannot be compared. Unlike the writer it reports no failure to
// its caller.
void RemoveStaleDiagnosticReport(const std::u16string& reportPath,
                                 const std::vector<std::u16string>& protectedInputs)
{
    if (reportPath.empty())
    {
        return;
    }
    const std::filesystem::path path(reportPath);
    std::error_code error;
    // symlink_status looks at the entry itself, so a link is not a regular file here and stays,
    // even if it points to a real report. A missing path and a directory end here as well.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) || error)
    {
        return;
    }
    // At start-up the data source may not be known yet, so the inputs listed can be
    // incomplete: only a file that opens the way every report of this program does is taken
    // for a report. No pack or settings file does.
    constexpr std::string_view kReportOpening = "{\n  \"schema_version\": ";
    {
        // The inner block ends the lifetime of this file object before the removal at the end of
        // the function, which Windows could otherwise refuse.
        platform::File file = platform::File::open(path, platform::File::Access::Read,
                                                   platform::File::Disposition::OpenExisting);
        // Holds exactly the length of the expected opening, without a terminator; the string_view
        // below takes its length from the number of bytes read.
        char opening[kReportOpening.size()];
        const std::optional<std::size_t> got =
            file.valid() ? file.readAt(0, opening, sizeof opening) : std::nullopt;
        // A file that did not open or could not be read gives no count. A shorter file gives a
        // shorter view, which compares unequal: 5 bytes cannot match the whole opening. The text
        // stops before the schema number, so reports with another number are recognised too.
        if (!got || std::string_view(opening, *got) != kReportOpening)
        {
            return;
        }
        // Taken from the open file and not from the path, so the identity belongs to the same file
        // whose opening was just checked.
        const std::optional<platform::FileIdentity> identity = platform::QueryFileIdentity(file);
        try
        {
            // A file without a known identity cannot be compared with the inputs, so it is kept,
            // just like one that matches an input.
            if (!identity || ReportNamesAnInput(*identity, protectedInputs))
            {
                return; // the writer refuses it at the run's end, with its reason
            }
        }
        catch (const std::runtime_error&)
        {
            // An input that could not be examined leaves open whether this file is that input, and
            // keeping an old report costs less than deleting an input.
            return;
        }
    }
    // The overload with an error code does not throw, so a report that cannot be deleted does not
    // stop the start-up. It then stays until the writer replaces it.
    std::filesystem::remove(path, error);
}

} // namespace native
