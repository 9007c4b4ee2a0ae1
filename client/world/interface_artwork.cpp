/*
 * Loads the pictures of the world's windows into the scene's texture table and gathers their
 * indices in one WorldInterfaceArtwork, mostly keyed by picture name. Lookups go by base name
 * through the game data and keep the first match whose parent folder fits; sprite pictures are
 * then brought to the size their window draws them at. LoadWorldInterfaceArtwork runs the whole
 * build and needs the scene's path and field flag set beforehand. The texture cache is shared by
 * all steps, while the finished artwork reaches the scene in the last statement, so an exception
 * on the way leaves the scene's previous artwork in place.
 */
#include "client/world/interface_artwork.h"

#include "client/data/game_data.h"
#include "client/data/tables/emblem_artwork.h"
#include "client/data/tables/sheet_tables.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/texture_decode.h"
#include "client/world/texture_operations.h"
#include "client/world/world_scene.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace native
{
namespace
{

// Compares folder names without regard to ASCII case, so "MiniMap" matches "minimap"; letters
// outside A to Z must be identical. The length test has to come first, because std::equal is given
// no end for the right side and would read past a shorter one.
bool SameFolder(std::u16string_view left, std::u16string_view right)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
}

// Swaps the picture for a resized one in the same table slot, so indices handed out earlier stay
// valid and show the new size. The table's byte count must follow, as the texture budget depends
// on it.
void DrawAtSpriteSize(SceneTextureCache& cache, std::uint32_t index, std::u16string_view name, std::uint32_t width,
                      std::uint32_t height)
{
    TextureImage& texture = cache.scene.textures[index];
    if (texture.width == width && texture.height == height)
        return;
    // Taken before the picture is moved from; afterwards the old size could no longer be told.
    const std::uint64_t before = TextureByteSize(texture);
    texture = FitOriginalSpriteSize(std::move(texture), width, height);
    // The old size goes out and the new one in: with 1000 bytes counted, a picture growing from
    // 300 to 500 leaves 1200.
    cache.table.bytesUsed = cache.table.bytesUsed - before + TextureByteSize(texture);
    cache.scene.diagnostics.push_back("Interface artwork drawn at its original sprite size: " + WideToUtf8(name));
}

// The file name without folder and last extension: "map\70.abc" gives "70" and "a.b.c" gives
// "a.b". A name without a dot comes back whole.
std::u16string Stem(std::u16string_view path)
{
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the name.
    const std::u16string_view name = path.substr(path.find_last_of(u"\\/") + 1);
    return std::u16string(name.substr(0, name.find_last_of(u'.')));
}

// The first base-name match in the folder, loaded; later matches are never tried.
std::optional<std::uint32_t> FirstInFolder(const GameData& gameData, SceneTextureCache& cache,
                                           std::u16string_view name, std::u16string_view folder, bool& found,
                                           std::u16string& foundPath)
{
    found = false;
    for (const std::u16string& candidate : gameData.findByBaseName(name))
    {
        // A base name can occur in several folders; matches elsewhere are passed over without
        // being loaded.
        if (!SameFolder(ParentFolderName(candidate), folder))
            continue;
        // Set before the load, so a caller can tell a picture that is missing from one that is
        // there but did not load.
        found = true;
        foundPath = candidate;
        return LoadSceneTexture(cache, candidate, false);
    }
    return std::nullopt;
}

// A picture read and decoded whole, added under its path; a failure is noted and leaves no index.
std::optional<std::uint32_t> AddDecodedPicture(const GameData& gameData, SceneTextureCache& cache,
                                               const std::u16string& path)
{
    TextureImage image;
    try
    {
        // Reading and decoding share one try block, so an unreadable file and a damaged picture
        // end the same way, with a log entry and no index.
        std::vector<std::uint8_t> bytes = gameData.read(path);
        image = DecodeInterfaceImage(bytes);
    }
    catch (const std::runtime_error& error)
    {
        LogLoadFailure(cache.scene, path, error.what());
        return std::nullopt;
    }
    // Adding lies outside the try block, so an error raised by the table itself reaches the
    // caller. The index is not entered in the cache's name map here, unlike textures loaded
    // through the cache.
    return cache.table.add(path, std::move(image));
}

} // namespace

// Gives the name of the folder directly above the file, not the path to it: "data\Interface\a.tga"
// gives "Interface", and a bare file name gives an empty view. The result points into the argument
// and must not outlive it.
std::u16string_view ParentFolderName(std::u16string_view path)
{
    std::size_t end = path.find_last_of(u"\\/");
    if (end == std::u16string_view::npos)
        return {};
    // Steps back over a run of separators. Without it "ui\\a.tga", with two in a row, would leave
    // "ui\" as the folder part and an empty name after its last separator.
    while (end > 0 && (path[end - 1] == u'\\' || path[end - 1] == u'/'))
        --end;
    const std::u16string_view folder = path.substr(0, end);
    const std::size_t start = folder.find_last_of(u"\\/");
    return start == std::u16string_view::npos ? folder : folder.substr(start + 1);
}

// Finds a picture in the interface folder and returns its index at the wanted size, or none when
// no such file is known. A picture that exists but fails to load is reported by an exception,
// which the optional pictures below rely on to tell the two apart.
std::optional<std::uint32_t> FindInterfaceArtwork(const GameData& gameData, SceneTextureCache& cache,
                                                  std::u16string_view name, std::uint32_t width,
                                                  std::uint32_t height)
{
    const std::u16string known = u"interface\\" + std::u16string(name);
    std::vector<std::u16string> candidates;
    // A picture already loaded under this exact spelling is its own candidate, which spares the
    // search through the game data.
    if (cache.indices.contains(known))
        candidates.push_back(known);
    else
        candidates = gameData.findByBaseName(name);
    for (const std::u16string& candidate : candidates)
    {
        if (!SameFolder(ParentFolderName(candidate), u"interface"))
            continue;
        const std::uint32_t index = AcquireSceneTexture(cache.table, cache.indices, cache.loader, candidate, false);
        // Runs for a cached picture too. Two callers asking for one picture at different sizes
        // would therefore both see the size asked for last.
        DrawAtSpriteSize(cache, index, name, width, height);
        return index;
    }
    return std::nullopt;
}

// The resolver may answer with a name from the AttackAlert folder in place of the plain one. The
// caller still files the picture under the name it asked for, so the windows need not know where
// it came from.
std::uint32_t LoadInvasionArtwork(SceneTextureCache& cache, std::u16string_view name, std::uint32_t width,
                                  std::uint32_t height)
{
    const InvasionArtworkName resolved = ResolveInvasionArtwork(name, cache.table, cache.indices, cache.loader);
    if (resolved.fromAttackAlert)
        cache.scene.diagnostics.push_back("Invasion artwork taken from interface\\AttackAlert: " + WideToUtf8(name));
    return LoadInterfaceArtwork(cache, resolved.name, width, height);
}

// Drops the details of the search: a missing file and one that failed to load both come back as
// none.
std::optional<std::uint32_t> FindSceneTextureInFolder(const GameData& gameData, SceneTextureCache& cache,
                                                      std::u16string_view name, std::u16string_view folder)
{
    bool found = false;
    std::u16string path;
    return FirstInFolder(gameData, cache, name, folder, found, path);
}

// Key and file name are separate, because windows ask for some pictures under a folder prefix that
// is no part of the base name searched for.
void RegisterNamedSceneTexture(const GameData& gameData, SceneTextureCache& cache,
                               std::map<std::string, std::uint32_t>& map, const std::string& key,
                               std::string_view name, std::u16string_view folder)
{
    // The first registration of a key stands. Recipe rows may name the same picture again, and
    // later ones return here without another search.
    if (name.empty() || map.contains(key))
        return;
    try
    {
        const std::u16string wide = Utf8ToWideText(name);
        if (wide.empty())
            return;
        // The key is entered only with a valid index, so a window can take its presence as proof
        // that there is a picture.
        if (const std::optional<std::uint32_t> index = FindSceneTextureInFolder(gameData, cache, wide, folder))
            map[key] = *index;
    }
    catch (...)
    {
        // A picture that cannot be registered only leaves its key out; the window draws without it.
    }
}

// Appends exactly one entry per emblem number, so number i lands at position i - 1 of a list that
// starts empty. The list is not cleared first.
void LoadEmblemTextureSet(SceneTextureCache& cache, const EmblemSet& set, std::uint8_t kind, std::uint32_t count,
                          std::vector<std::optional<std::uint32_t>>& list)
{
    // The emblem number is passed on as one byte, so a count of 300 stops at 255. The loop counter
    // stays 32 bits wide, since an 8-bit one could never pass 255 and the loop would not end.
    const std::uint32_t n = std::min<std::uint32_t>(count, 255);
    for (std::uint32_t i = 1; i <= n; ++i)
    {
        const std::optional<std::filesystem::path> path =
            EmblemTexturePath(set, kind, static_cast<std::uint8_t>(i));
        if (!path)
        {
            // An empty entry holds the place of an emblem without a path. Skipping it would move
            // every later emblem to the wrong number.
            list.push_back(std::nullopt);
            continue;
        }
        std::u16string wide = path->u16string();
        // Brings the path to the backslash spelling used for the other texture paths here, so that
        // one file does not end up under two names in the cache.
        std::replace(wide.begin(), wide.end(), u'/', u'\\');
        std::u16string extension = path->extension().u16string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; });
        // The flag selects the DDS reader; as the extension was lowered first, ".DDS" is
        // recognised as well. A failed load yields an empty entry, which again keeps the
        // numbering.
        list.push_back(LoadSceneTexture(cache, wide, extension == u".dds"));
    }
}

// Absence is an ordinary answer here. A file that exists but cannot be read is not caught, so that
// error travels on to the caller.
std::optional<std::vector<std::uint8_t>> ReadEmblemOrCloakAsset(const GameData& gameData, std::u16string_view name)
{
    const std::u16string path = u"cloak\\emblem\\" + std::u16string(name);
    if (!gameData.exists(path))
        return std::nullopt;
    return gameData.read(path);
}

// Returns the content only when exactly one file has this base name. Two files of the same name
// count as none, since nothing here could choose between them.
std::optional<std::string> ReadUniqueAssetByBaseName(const GameData& gameData, std::u16string_view name)
{
    const std::vector<std::u16string> found = gameData.findByBaseName(name);
    if (found.size() != 1)
        return std::nullopt;
    const std::vector<std::uint8_t> bytes = gameData.read(found.front());
    // The string is used as a plain byte buffer, zero bytes included; callers view it as bytes
    // again.
    return std::string(bytes.begin(), bytes.end());
}

// The extent argument matters for field maps alone; dungeons and map 70 have fixed values.
// Pictures go through three helpers: "plain" lets errors through, "optional" survives a missing or
// broken file, and "path" files a picture under its full path instead of its name.
void LoadWorldInterfaceArtwork(const GameData& gameData, SceneTextureCache& cache, std::uint32_t fieldExtent)
{
    WorldScene& scene = cache.scene;
    auto owned = std::make_shared<WorldInterfaceArtwork>();
    WorldInterfaceArtwork& art = *owned;
    // The key is the name as spelled in the lists below, capitals such as "notice.TGA" included.
    // Width and height apply to all the names of one call, which is why pictures are grouped by
    // size.
    const auto plain = [&](std::initializer_list<std::u16string_view> names, std::uint32_t w, std::uint32_t h) {
        for (const std::u16string_view name : names)
            art.pictures[std::u16string(name)] = LoadInterfaceArtwork(cache, name, w, h);
    };
    // An optional picture that is there but cannot be drawn leaves its window without it, as a
    // missing one does; only the texture budget ends the build.
    const auto optional = [&](std::initializer_list<std::u16string_view> names, std::uint32_t w, std::uint32_t h) {
        for (const std::u16string_view name : names)
        {
            try
            {
                if (const std::optional<std::uint32_t> index = FindInterfaceArtwork(gameData, cache, name, w, h))
                    art.pictures[std::u16string(name)] = *index;
            }
            catch (const std::runtime_error& error)
            {
                // The budget error is recognised by the start of its message, so the wording here
                // and where it is thrown must change together. Otherwise a full budget would be
                // logged as one broken picture after another.
                if (std::string_view(error.what()).starts_with("Scene texture memory budget exceeded"))
                    throw;
                LogLoadFailure(scene, u"interface\\" + std::u16string(name), error.what());
            }
        }
    };
    const auto path = [&](std::initializer_list<std::u16string_view> paths) {
        for (const std::u16string_view full : paths)
            if (const std::optional<std::uint32_t> index = LoadSceneTexture(cache, std::u16string(full), false))
                art.pictures[std::u16string(full)] = *index;
    };

    const std::u16string stem = Stem(scene.path);
    // The empty test is needed because all_of is true for an empty range, and a map without a name
    // would then count as number 0.
    const bool numeric =
        !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });

    // 1: the status bars and the portrait.
    plain({u"main_stats_bar_bg.tga"}, 256, 128);
    plain({u"main_stats_bar.tga"}, 128, 64);
    plain({u"main_stats_circle.tga"}, 128, 128);
    LoadInterfaceArtwork(cache, u"main_stats_circle2.tga", 64, 64);
    // This picture is computed rather than read. The path is just its name in the table and no
    // file belongs to it.
    art.portraitMask = cache.table.add(u"quillmere\\portrait_mask", MakeDiscMaskTexture(64));
    plain({u"main_stats_light.tga"}, 64, 64);
    plain({u"chat.tga"}, 512, 256);
    plain({u"chat_icon.tga"}, 128, 64);
    // 2: the target bar and party marks.
    plain({u"enemy_bar_bg.tga"}, 256, 64);
    plain({u"enemy_bar.tga"}, 256, 16);
    plain({u"enemy_elemental.tga"}, 128, 32);
    plain({u"mon_not_ex.tga", u"mon_fire_ex.tga", u"mon_water_ex.tga", u"mon_ground_ex.tga", u"mon_wind_ex.tga",
           u"mon_quest_ex.tga"},
          32, 32);
    plain({u"party_member.tga", u"party_jang.tga"}, 16, 16);
    plain({u"grade2.tga"}, 64, 512);
    plain({u"monster_hpbar_bg.tga", u"monster_hpbar.tga"}, 128, 8);
    // 3: the minimap frame.
    plain({u"main_map.tga", u"main_map_bg.tga"}, 256, 256);
    plain({u"arrow_view.tga", u"main_map_button.tga"}, 128, 128);
    plain({u"main_servertime.tga", u"main_servertime_button.tga"}, 256, 64);
    // 4: the minimap itself.
    if (stem == u"70")
        art.minimapExtent = 1600;
    else if (scene.isField)
        art.minimapExtent = fieldExtent;
    else
        art.minimapExtent = 1024;
    {
        bool found = false;
        std::u16string minimapPath;
        // Named after the map: map 70 looks for "70.tga" in the MiniMap folder. Without a match
        // the index stays empty and the build goes on.
        art.minimap = FirstInFolder(gameData, cache, stem + u".tga", u"MiniMap", found, minimapPath);
        if (art.minimap)
        {
            const TextureImage& picture = scene.textures[*art.minimap];
            // An odd size is noted and nothing more; the picture is used as it is, not resized to
            // 512 by 512.
            if (picture.width != 512 || picture.height != 512)
                scene.diagnostics.push_back("Unexpected original minimap dimensions: " + WideToUtf8(minimapPath));
        }
    }
    // 5, 6: the party map and the war minimap.
    plain({u"party_MapBorder.tga"}, 256, 256);
    plain({u"arrow.tga"}, 32, 32);
    // The blank after the underscore belongs to the name looked up and to the key, so it must be
    // kept wherever this picture is asked for.
    plain({u"Radar_Leader.tga", u"Radar_SubLeader.tga", u"party_ wavelength.tga"}, 16, 16);
    plain({u"party_ wavelength_2.tga"}, 64, 64);
    plain({u"party_Map_Btn.tga"}, 64, 512);
    // The war minimap shares the folder and adds a prefix, "war_70.tga" for map 70.
    art.warMinimap = FindSceneTextureInFolder(gameData, cache, u"war_" + stem + u".tga", u"MiniMap");
    // 7: the union party window.
    plain({u"party2.tga"}, 128, 256);
    plain({u"union_party.tga"}, 1024, 512);
    plain({u"union_select.tga"}, 256, 128);
    path({u"interface\\union_party_mark_small.tga", u"interface\\union_party_mark.tga",
          u"interface\\option_graphic_slider.tga"});
    // 8: the world map.
    plain({u"map_up.tga"}, 1024, 64);
    plain({u"map_bottom.tga"}, 1024, 32);
    plain({u"map_left.tga", u"map_right.tga"}, 16, 512);
    plain({u"Radar_party.tga", u"Radar_queststart.tga", u"Radar_questend.tga"}, 16, 16);
    plain({u"wm_translucency.tga"}, 128, 64);
    plain({u"wm_button.tga", u"wm_button_m.tga", u"wm_button_w.tga"}, 128, 32);
    plain({u"wm_map.tga", u"wm_letter.tga"}, 512, 512);
    plain({u"wm_warning.tga"}, 512, 32);
    plain({u"obelisk_0.tga", u"obelisk_1.tga", u"obelisk_2.tga", u"portal.tga"}, 32, 32);
    // The world map window's regions and their pictures; an absent file leaves them empty, a
    // broken one fails the build.
    if (const std::optional<std::string> worldMap = ReadUniqueAssetByBaseName(gameData, u"WorldMap.cfg"))
    {
        // The span points into the string read above, which lives until the end of this block.
        art.worldMapRegions = LoadWorldMapRegions(
            std::span(reinterpret_cast<const std::uint8_t*>(worldMap->data()), worldMap->size()));
        // One set of three pictures is pushed per region, even for a region without a map, so that
        // worldMapTextures[i] always belongs to worldMapRegions[i].
        for (const WorldMapRegion& region : art.worldMapRegions)
        {
            std::array<std::optional<std::uint32_t>, 3> pictures{};
            // A region with map -1 has no pictures and keeps three empty entries.
            if (region.map != -1)
            {
                const std::string n = std::to_string(region.map);
                const std::u16string number(n.begin(), n.end());
                // For map 12 the three are "wm_e12.tga" and "wm_f12.tga" from the interface folder
                // and "12.tga" from the MiniMap folder. Each may be missing without affecting the
                // others.
                pictures[0] = FindSceneTextureInFolder(gameData, cache, u"wm_e" + number + u".tga", u"interface");
                pictures[1] = FindSceneTextureInFolder(gameData, cache, u"wm_f" + number + u".tga", u"interface");
                pictures[2] = FindSceneTextureInFolder(gameData, cache, number + u".tga", u"MiniMap");
            }
            art.worldMapTextures.push_back(pictures);
        }
    }
    // 9: invasion alerts.
    art.pictures[u"invasionUI_Background.tga"] = LoadInvasionArtwork(cache, u"invasionUI_Background.tga", 128, 128);
    art.pictures[u"invasionUI_Insignia.tga"] = LoadInvasionArtwork(cache, u"invasionUI_Insignia.tga", 128, 64);
    art.pictures[u"invasionUI_Icon.tga"] = LoadInvasionArtwork(cache, u"invasionUI_Icon.tga", 128, 32);
    plain({u"talk1_close_button_3.tga"}, 64, 16);
    // 11: map kind and number.
    art.isDungeon = !scene.isField;
    // A map whose name is not all digits keeps the artwork's initial map number.
    if (numeric)
    {
        std::uint64_t value = 0;
        for (const char16_t c : stem)
            value = std::min<std::uint64_t>(value * 10 + (c - u'0'), 0xFFFFFFFFu);
        art.mapNumber = static_cast<std::uint32_t>(value);
    }
    // The maps with a dungeon minimap; an absent file leaves none, a broken cooked one fails the
    // build as the world map's does.
    if (const std::optional<std::string> dungeons = ReadUniqueAssetByBaseName(gameData, u"Dungeon_MiniMap.cfg"))
    {
        for (const DungeonMinimapEntry& entry : LoadDungeonMinimapEntries(
                 std::span(reinterpret_cast<const std::uint8_t*>(dungeons->data()), dungeons->size())))
        {
            // The list takes every entry of the table, whatever the current map is.
            art.dungeonMinimapMaps.push_back(static_cast<std::uint16_t>(entry.map));
            // The first entry for this map wins and later ones are ignored. The digits test keeps
            // a map without a number from matching an entry through its initial map number.
            if (numeric && !art.dungeonMinimap && static_cast<std::uint32_t>(entry.map) == art.mapNumber)
                art.dungeonMinimap = entry;
        }
        SessionLogPrintf("world artwork: %zu maps with a dungeon minimap; map %u %s", art.dungeonMinimapMaps.size(),
                         static_cast<unsigned>(art.mapNumber), art.dungeonMinimap ? "has one" : "has none");
    }
    // 12, 13: the bottom bar, inventory and stats windows.
    plain({u"main_bottom12.tga"}, 2048, 128);
    plain({u"main_bottom_bar12.tga"}, 1024, 32);
    plain({u"main_bottom_button12.tga"}, 512, 256);
    plain({u"count_2.tga"}, 128, 16);
    plain({u"main_bottom_tooltip_market.tga", u"main_bottom_tooltip_status.tga", u"main_bottom_tooltip_inventory.tga",
           u"main_bottom_tooltip_skill.tga", u"main_bottom_tooltip_action.tga", u"main_bottom_tooltip_quest.tga",
           u"main_bottom_tooltip_community.tga", u"main_bottom_tooltip_option.tga"},
          128, 32);
    plain({u"inven.tga"}, 256, 512);
    plain({u"inven_bag.tga"}, 64, 32);
    plain({u"inven_button1.tga", u"inven_button2.tga"}, 128, 256);
    plain({u"talk1_close_button.tga"}, 128, 32);
    plain({u"stats_off.tga", u"stats_on.tga"}, 512, 512);
    plain({u"stats_on_graph.tga"}, 4, 64);
    plain({u"stats_button.tga"}, 32, 128);
    plain({u"stats_on_button.tga"}, 256, 64);
    plain({u"stats_on_select_button.tga"}, 128, 64);
    plain({u"stats_on_auto_button.tga"}, 256, 32);
    plain({u"stats_on_auto_tooltip.tga"}, 128, 128);
    plain({u"notice.TGA"}, 512, 512);
    plain({u"chat_check.tga"}, 16, 16);
    plain({u"scrollbar.tga"}, 128, 64);
    plain({u"guild_point_alarm.tga"}, 256, 256);
    // 14: event and reward pictures.
    path({u"interface\\worldname\\event.tga"});
    // These may be absent from the game data, so they go through the tolerant helper: the key is
    // simply left out.
    optional({u"reward_item_bar.tga"}, 256, 64);
    optional({u"reward_item_bar_time.tga"}, 256, 8);
    optional({u"reward_item_check.tga", u"reward_item_arrow.tga"}, 16, 16);
    optional({u"reward_item_complete.tga"}, 32, 32);
    // 15: the social window.
    plain({u"guild.tga", u"friend.tga", u"friend_cut.tga", u"party_find.tga"}, 512, 512);
    plain({u"friend_left_nav.tga"}, 128, 512);
    plain({u"friend_memo.tga"}, 16, 32);
    plain({u"guild_sort_no.tga"}, 32, 128);
    plain({u"guild_sort_name.tga"}, 128, 128);
    plain({u"guild_sort_job.tga"}, 64, 128);
    plain({u"friend_sort_memo.tga"}, 32, 128);
    plain({u"guild_sort_on.tga"}, 64, 128);
    plain({u"guild_sort_lv.tga"}, 32, 128);
    plain({u"party_find_sort_level.tga", u"friend_find_button.tga"}, 128, 128);
    plain({u"friend_button.tga"}, 256, 128);
    plain({u"friend_cut_button.tga", u"friend_cut_button2.tga", u"party_find_button1.tga", u"party_find_button4.tga"},
          128, 128);
    plain({u"guild_wait.tga"}, 512, 512);
    plain({u"guild_button1.tga"}, 512, 128);
    plain({u"guild_button2.tga"}, 128, 128);
    plain({u"guild_wait_button.tga"}, 512, 64);
    plain({u"guild_wait_button2.tga"}, 128, 128);
    plain({u"guild_sort_grade.tga"}, 32, 128);
    plain({u"guild_wait_lv.tga"}, 64, 128);
    plain({u"guild_wait_name.tga"}, 256, 128);
    plain({u"guild_wait_job.tga"}, 128, 128);
    plain({u"guild_manager_grede_info.tga"}, 512, 512);
    plain({u"guild_message_input.tga"}, 256, 256);
    plain({u"ok_button.tga", u"cancel_button.tga"}, 128, 128);
    // 16: job marks and the talk window.
    plain({u"stats_job_fighter_worrior.tga", u"stats_job_defender_guardian.tga", u"stats_job_ranger_assassin.tga",
           u"stats_job_archer_hunter.tga", u"stats_job_mage_pagan.tga", u"stats_job_priest_oracle.tga"},
          64, 64);
    plain({u"talk1_bg.tga"}, 256, 512);
    plain({u"talk_blank_button.tga", u"talk_blank_button2.tga"}, 512, 64);
    // 17: trade and duel.
    plain({u"change.tga"}, 256, 512);
    plain({u"change_submit_button.tga", u"change_decision_button.tga"}, 512, 32);
    plain({u"change_money.tga"}, 256, 128);
    plain({u"1on1_battle.tga"}, 256, 512);
    plain({u"change_item.tga"}, 256, 128);
    // 18: NPC faces.
    LoadNpcFaces(gameData, art, cache);
    // 19: gatekeeper and market.
    plain({u"gatekeeper.tga"}, 512, 512);
    plain({u"gatekeeper_button.tga"}, 256, 64);
    plain({u"message2.tga"}, 256, 256);
    // Windows that share a picture list it again in their own step. All of them write the same
    // key, so its size must be the same in each place, as here and in the social window.
    plain({u"ok_button.tga", u"cancel_button.tga"}, 128, 128);
    plain({u"market.tga"}, 256, 512);
    plain({u"market_button.tga"}, 64, 128);
    // 20: the store and chat settings.
    optional({u"store240.tga"}, 512, 512);
    optional({u"store_slot_button1.tga", u"store_slot_button2.tga"}, 128, 256);
    optional({u"chat_config1.tga", u"chat_config2.tga"}, 256, 256);
    optional({u"chat_check.tga"}, 16, 16);
    optional({u"item_detailview.tga"}, 256, 512);
    // 21, 22: quests, repair and linking.
    plain({u"quest_take.tga", u"quest_complete.tga"}, 256, 512);
    plain({u"quest_take_button.tga"}, 128, 128);
    plain({u"repair.tga"}, 256, 512);
    plain({u"repair_button1.tga"}, 256, 128);
    plain({u"repair_button3.tga", u"repair_button4.tga"}, 128, 128);
    plain({u"rapis.tga"}, 512, 512);
    plain({u"rapis_button.tga"}, 128, 128);
    plain({u"rapis_button2.tga"}, 256, 128);
    // The subfolder is part of the key here, so the lookup is for "icon\backpack.tga" and not for
    // the bare file name.
    plain({u"icon\\backpack.tga"}, 32, 32);
    plain({u"rapisian.tga"}, 512, 512);
    // 23: lens flares, the skill mini bar, the debuff icon and the linking results.
    art.lensFlare0 = AddDecodedPicture(gameData, cache, u"Lensflare\\flare0.jpg");
    path({u"interface\\Statusminibar\\SkillBar_Bg.tga", u"interface\\Statusminibar\\SkillBar.tga"});
    art.lensFlare6 = AddDecodedPicture(gameData, cache, u"Lensflare\\flare6.jpg");
    // The DDS file is preferred and the TGA is the fallback. When neither exists the DDS is
    // requested all the same, which leaves the missing file to the texture loader.
    if (gameData.exists(u"interface\\icon\\Icon_Debuff.dds"))
        art.debuffIcon = LoadSceneTexture(cache, u"interface\\icon\\Icon_Debuff.dds", true);
    else if (gameData.exists(u"interface\\icon\\Icon_Debuff.tga"))
        art.debuffIcon = LoadSceneTexture(cache, u"interface\\icon\\Icon_Debuff.tga", false);
    else
        art.debuffIcon = LoadSceneTexture(cache, u"interface\\icon\\Icon_Debuff.dds", true);
    path({u"interface\\rapisian\\text\\rapisian_success.tga", u"interface\\rapisian\\text\\rapisian_fail.tga",
          u"interface\\rapisian\\text\\rapisian_fail_number.tga"});
    // 24: crafting.
    plain({u"Remake5.tga", u"Remake4.tga"}, 512, 512);
    plain({u"Btn_Mix.tga"}, 128, 128);
    plain({u"Remake1.tga", u"Recreation.tga", u"Remake3.tga"}, 512, 512);
    plain({u"Btn_Remodeling.tga"}, 256, 128);
    plain({u"Remake2.tga"}, 512, 512);
    plain({u"Btn_Composition.tga"}, 256, 128);
    // 25: bank, combat and gambling.
    plain({u"bank.tga", u"combat.TGA"}, 512, 512);
    plain({u"combat_button.tga"}, 512, 128);
    plain({u"stats_on_graph.tga"}, 4, 64);
    plain({u"grade3.tga"}, 256, 256);
    plain({u"gamble.TGA"}, 512, 512);
    plain({u"gamble_button.tga"}, 128, 128);
    // 26: personal market, inspection and upgrades.
    optional({u"p_market.tga"}, 256, 512);
    optional({u"p_market_button.tga"}, 64, 128);
    optional({u"inspect.tga"}, 256, 512);
    optional({u"rapisian_upgrade.tga"}, 512, 256);
    optional({u"combination_button.tga"}, 256, 128);
    // 27: the Rizudiv Adaduv window's own pictures.
    for (const char* name : {"item_chaotic_square_bg.tga", "item_chaotic_square_list.tga",
                             "item_chaotic_square_success.tga", "item_chaotic_square_ok_btn.tga",
                             "item_chaotic_square_close_btn.tga", "item_chaotic_square_success_text.tga",
                             "item_chaotic_square_fail_text.tga"})
        RegisterNamedSceneTexture(gameData, cache, art.chaoticSquareTextures, name, name, u"interface");
    // Each Rizudiv Adaduv type draws its own five pictures from the ChaoticSquare folder, under
    // the keys its window asks for; the two buttons are named without their extension.
    for (const ChaoticSquareTypeRow& type : LoadCraftRecipeTable(gameData).rows)
    {
        // The prefix keeps these apart from the interface pictures registered above in the same
        // map, even where the file names are alike. An empty name in a row is dropped by the
        // registering function.
        for (const std::string* name : {&type.background, &type.list, &type.success})
            RegisterNamedSceneTexture(gameData, cache, art.chaoticSquareTextures, "ChaoticSquare/" + *name,
                                      *name, u"ChaoticSquare");
        // The test for an empty name has to be made here: once ".tga" is appended the name is no
        // longer empty, and the check inside the registering function would let it pass.
        for (const std::string* name : {&type.okButton, &type.closeButton})
            if (!name->empty())
                RegisterNamedSceneTexture(gameData, cache, art.chaoticSquareTextures,
                                          "ChaoticSquare/" + *name + ".tga", *name + ".tga",
                                          u"ChaoticSquare");
    }
    // 28: guild management and emblems.
    optional({u"guild_manager_service.tga", u"guild_manager_service_info.tga"}, 1024, 512);
    optional({u"guild_manager_button.tga"}, 512, 256);
    optional({u"guild_manager_buy_house.tga", u"guild_manager_list.tga"}, 1024, 512);
    optional({u"guild_manager_sort_ranking.tga"}, 32, 128);
    optional({u"guild_manager_sort_name.tga"}, 128, 128);
    optional({u"guild_manager_sort_point.tga"}, 64, 128);
    optional({u"guild_manager_sort_master.tga"}, 128, 128);
    optional({u"guild_create_message.tga"}, 256, 256);
    optional({u"guild_message_button.tga"}, 512, 32);
    optional({u"guild_master_button.tga"}, 512, 128);
    optional({u"emblem.TGA"}, 1024, 512);
    optional({u"emblem_select_mark.tga"}, 128, 128);
    optional({u"emblem_button.tga"}, 256, 128);
    optional({u"emblem_slect_arrow.tga"}, 128, 64);
    // 29: the emblem pictures.
    {
        // Each of the three files may be missing on its own; the set is composed from whatever
        // could be read.
        const EmblemSet set = ComposeEmblemSet(ReadEmblemOrCloakAsset(gameData, u"emblemlist.dat"),
                                               ReadEmblemOrCloakAsset(gameData, u"emblemback.dat"),
                                               ReadEmblemOrCloakAsset(gameData, u"emblemfront.dat"));
        art.emblemValues = {static_cast<std::uint32_t>(set.frontBackCount),
                            static_cast<std::uint32_t>(set.listCount)};
        // The kind number is not the list's position: kind 1, the fronts, fills list 0, kind 0,
        // the backs, fills list 1, and kind 2 fills list 2. Code that picks an emblem must follow
        // this order.
        LoadEmblemTextureSet(cache, set, 1, static_cast<std::uint32_t>(set.frontNames.size()), art.emblemTextures[0]);
        LoadEmblemTextureSet(cache, set, 0, static_cast<std::uint32_t>(set.backNames.size()), art.emblemTextures[1]);
        LoadEmblemTextureSet(cache, set, 2, static_cast<std::uint32_t>(set.listNames.size()), art.emblemTextures[2]);
    }
    // 30, 32: quests and parties.
    plain({u"Quest.tga"}, 512, 512);
    plain({u"quest_alarm.tga"}, 16, 32);
    plain({u"quest_button.tga"}, 128, 128);
    plain({u"party.tga"}, 256, 128);
    plain({u"party_graph.tga"}, 2, 32);
    plain({u"party_icon.tga"}, 256, 32);
    plain({u"Sub.tga"}, 512, 512);
    plain({u"icon\\icon_sub.tga"}, 128, 128);
    plain({u"count.TGA"}, 512, 32);
    // 33: the loading title.
    art.loadingTitle = FindSceneTextureInFolder(gameData, cache, u"loading_title.tga", u"interface");
    // 34: the message box.
    plain({u"message.tga"}, 256, 256);
    plain({u"message_button.tga", u"message_button2.tga"}, 128, 128);
    // 35: the auction house.
    plain({u"auction_top_manual_button.tga"}, 512, 256);
    plain({u"auction_objectsearch.tga", u"auction_progress.tga", u"auction_completio.tga",
           u"auction_interest_list.tga"},
          1024, 1024);
    plain({u"auction_objectsearch_button.tga"}, 512, 128);
    plain({u"auction_progress_button.tga"}, 256, 128);
    plain({u"auction_completion_button.tga", u"auction_interestlist_button.tga"}, 512, 128);
    plain({u"auction_completion.tga"}, 1024, 128);
    // The market button already belongs to the market window's step and is repeated at the same 64
    // by 128.
    plain({u"auction_buy_search_botton.tga", u"market_button.tga"}, 64, 128);
    plain({u"option_graphic_resol.tga"}, 128, 32);
    plain({u"chat_check.tga"}, 16, 16);
    plain({u"talk1_close_button.tga"}, 128, 32);
    plain({u"auction_tender.tga"}, 256, 256);
    plain({u"auction_tender_enter_button.tga"}, 64, 128);
    plain({u"auction_commission.tga"}, 256, 256);
    plain({u"auction_commission_button.tga"}, 256, 128);
    plain({u"auction_detailview.tga"}, 256, 512);
    // 36: the options window's NPC guide: tabs, topic strips and page pictures.
    optional({u"option_help_button.tga"}, 512, 256);
    optional({u"1_basic_nav.tga"}, 64, 256);
    optional({u"2_play_nav.tga", u"4_etc_nav.tga"}, 64, 128);
    optional({u"3_interface_nav.tga"}, 64, 512);
    optional({u"1_1_move.tga", u"1_2_combat.tga", u"1_3_pickup.tga", u"1_4_chat_01.tga", u"1_4_chat_02.tga",
              u"1_5_skill.tga", u"1_6_quest.tga", u"1_7_party.tga"},
             512, 512);
    optional({u"2_1_levelup.tga", u"2_2_useitem.tga", u"2_3_rapis.tga", u"2_4_trade.tga", u"3_1_mouse.tga",
              u"3_2_keyboard.tga", u"3_3_hotkey.tga", u"3_4_minimap.tga", u"3_5_rader.tga", u"3_6_stats.tga",
              u"3_7_inventory.tga", u"3_8_skill.tga", u"3_9_quest.tga", u"4_1_bless.tga", u"5_1_subskill.tga",
              u"6_1_playmode.tga"},
             512, 256);

    // Auto-stat presets, then the item icons last.
    if (gameData.exists(u"AutoStat_Mode.cfg"))
        scene.autoStatPresets = gameData.read(u"AutoStat_Mode.cfg");
    else
        scene.diagnostics.push_back("Original AutoStat_Mode.cfg missing; no auto-stat presets");
    LoadItemIconSet(gameData, art, cache);
    // Hands the finished artwork over to the scene. The reference "art" still points at the same
    // object, but the local owner is empty from here on, so further steps belong above this line.
    scene.interfaceArtwork = std::move(owned);
}

} // namespace native
