/*
 * Reads the pictures of the skill window, the item mall and the quick slots from the game data and
 * records them in a WorldScene. Each loader sends its paths through AddInterfaceArtwork, which
 * decodes a picture, brings it to the requested size and appends it to the scene. The index that
 * comes back goes into a fixed slot of the window's set, so both slot numbers and load order
 * matter. A set's `loaded` flag lets its loader finish only once per scene.
 */
#include "client/world/interface_artwork_sets.h"

#include "client/data/game_data.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/texture_decode.h"
#include "client/world/world_scene.h"

#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// Tells the decoder which format to expect, from the file name alone. The match is exact and
// lowercase: "icon_skill2.dds" gives true, while "TipBox.TGA" or a name without a dot gives false.
bool ExpectsDds(std::u16string_view path)
{
    // With no separator find_last_of returns npos, and npos + 1 wraps to 0, so a bare name is kept
    // whole.
    std::u16string_view name = path.substr(path.find_last_of(u"\\/") + 1);
    // Drops a colon and whatever follows it, so that such a suffix can't hide the extension.
    name = name.substr(0, name.find(u':'));
    const std::size_t dot = name.find_last_of(u'.');
    return dot != std::u16string_view::npos && name.substr(dot) == u".dds";
}

// The index is the texture count before the push: with 40 textures present the new one gets 40.
// Both lists must grow together, since a texture and its name share that index.
std::uint32_t Append(WorldScene& scene, std::u16string_view path, TextureImage image)
{
    const auto index = static_cast<std::uint32_t>(scene.textures.size());
    scene.textures.push_back(std::move(image));
    scene.textureNames.emplace_back(path);
    return index;
}

} // namespace

std::uint32_t AddInterfaceArtwork(const GameData& gameData, WorldScene& scene, std::u16string_view path,
                                  std::uint32_t width, std::uint32_t height)
{
    TextureImage image;
    try
    {
        image = DecodeLoginTexture(gameData.read(path), ExpectsDds(path));
    }
    catch (const std::runtime_error&)
    {
        image = ClearInterfaceSprite(width, height);
    }
    return Append(scene, path, FitOriginalSpriteSize(std::move(image), width, height));
}

void LoadSkillWindowTextures(const GameData& gameData, WorldScene& scene)
{
    SkillWindowArtwork& set = scene.skillWindowArtwork;
    if (set.loaded)
        throw std::runtime_error("Original skill window textures were loaded more than once");
    const auto add = [&](std::u16string_view path, std::uint32_t w, std::uint32_t h) {
        return AddInterfaceArtwork(gameData, scene, path, w, h);
    };
    auto& t = set.textures;
    t[0] = add(u"interface\\skill.tga", 512, 512);
    t[1] = add(u"interface\\skill_button.tga", 128, 32);
    t[2] = add(u"interface\\skill_select_button1.tga", 128, 256);
    t[3] = add(u"interface\\skill_select_button2.tga", 128, 128);
    t[4] = add(u"interface\\icon\\icon_skill.tga", 512, 512);
    t[5] = add(u"interface\\icon\\icon_skill2.dds", 512, 512);
    t[6] = add(u"interface\\icon\\icon_skill3.dds", 512, 512);

    // The tip box is drawn as nine pieces of itself, so it keeps its own size.
    const std::u16string tipBox = u"interface\\TipBox.TGA";
    // Bypasses AddInterfaceArtwork, which would fit the picture to a given size; only the fallback
    // has a fixed one, 12 by 12.
    TextureImage tip;
    try
    {
        tip = DecodeLoginTexture(gameData.read(tipBox), false);
    }
    catch (const std::runtime_error&)
    {
        tip = MakeInterfaceSpriteTexture(12, 12);
    }
    t[7] = Append(scene, tipBox, std::move(tip));

    // Loaded top, bottom, back but stored top, back, bottom. If top gets index 20, then t[8] = 20,
    // t[9] = 22 and t[10] = 21.
    const std::uint32_t top = add(u"interface\\RightMenu_Top.tga", 128, 16);
    const std::uint32_t bottom = add(u"interface\\RightMenu_Bottom.tga", 128, 16);
    const std::uint32_t back = add(u"interface\\RightMenu_Back.tga", 128, 16);
    t[8] = top;
    t[9] = back;
    t[10] = bottom;
    set.loaded = true;
}

void LoadItemMallTextures(const GameData& gameData, WorldScene& scene)
{
    ItemMallArtwork& set = scene.itemMallArtwork;
    if (set.loaded)
        throw std::runtime_error("Original item mall textures were loaded more than once");
    struct Entry
    {
        std::u16string_view path;
        std::uint32_t width, height;
    };
    static constexpr Entry kEntries[] = {
        {u"interface\\ins_market.tga", 1024, 1024},
        {u"interface\\ins_market_past.tga", 1024, 1024},
        {u"interface\\ins_market_menu_button.tga", 1024, 128},
        {u"interface\\ins_talk1_close_button.tga", 128, 32},
        {u"interface\\ins_close_button.tga", 128, 128},
        {u"interface\\ins_market_button.tga", 256, 256},
        {u"interface\\ins_market_store_button.tga", 128, 128},
        {u"interface\\ins_market_reset_button.tga", 128, 128},
        {u"interface\\ins_scrollbar.tga", 128, 64},
        {u"interface\\ins_character_navi.tga", 256, 256},
        {u"interface\\icon\\backpack.tga", 32, 32},
        {u"interface\\icon\\icon_somo2.dds", 512, 512},
        {u"interface\\icon\\icon_somo3.dds", 512, 512},
        {u"interface\\ins_market_store.tga", 512, 512},
        {u"interface\\talk1_close_button.tga", 128, 32},
        {u"interface\\store_slot_button1.tga", 128, 256},
        {u"interface\\store_slot_button2.tga", 128, 256},
        {u"interface\\inven_bag.tga", 64, 32},
    };
    // Stops the build when rows and slots differ in number. It can't notice swapped rows: a row's
    // position is its slot number, so new rows must not shift existing ones.
    static_assert(std::size(kEntries) == std::tuple_size_v<decltype(set.textures)>);
    for (std::size_t i = 0; i < std::size(kEntries); ++i)
        set.textures[i] = AddInterfaceArtwork(gameData, scene, kEntries[i].path, kEntries[i].width, kEntries[i].height);
    set.loaded = true;
}

void LoadQuickSlotTextures(const GameData& gameData, WorldScene& scene)
{
    QuickSlotArtwork& set = scene.quickSlotArtwork;
    if (set.loaded)
        throw std::runtime_error("Original quick-slot textures were loaded more than once");
    const auto add = [&](std::u16string_view path, std::uint32_t w, std::uint32_t h) {
        return AddInterfaceArtwork(gameData, scene, path, w, h);
    };
    auto& t = set.textures;
    t[0] = add(u"interface\\main_slot_1.tga", 512, 64);
    t[1] = add(u"interface\\main_slot_2.tga", 64, 512);
    t[2] = add(u"interface\\main_slot_plus.tga", 32, 64);
    t[3] = add(u"interface\\QuickPotion.tga", 128, 64);
    t[4] = add(u"interface\\Revolver_View1.tga", 256, 64);
    t[5] = add(u"interface\\Revolver_View2.tga", 64, 256);
    const auto revolver = [&](int k) {
        // Builds the digit from one character, so k must stay within 0 to 9.
        return add(u"interface\\RevolverAdd" + std::u16string(1, char16_t(u'0' + k)) + u".tga", 64, 64);
    };
    // Loaded in pairs (1 5, 2 6, 3 7, then 4); the record lists them 1-3, 5-7, 4.
    for (int k = 5; k <= 7; ++k)
    {
        // For k = 5 this fills t[6] with picture 1 and t[9] with picture 5; k = 7 ends with t[8]
        // and t[11], leaving t[12] for picture 4.
        t[6 + (k - 5)] = revolver(k - 4);
        t[9 + (k - 5)] = revolver(k);
    }
    t[12] = revolver(4);
    set.loaded = true;
}

} // namespace native
