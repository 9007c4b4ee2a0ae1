#pragma once
// The 53 interface textures of the gambling house (23 game cards, 23 tarot cards and seven
// screen parts), appended to a scene's texture list. A missing or undecodable file never
// fails: its slot holds a blank image of the fallback size, so every index stays valid.

#include "client/data/game_data.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{

// Indices into the scene's texture list.
struct GameCardArt
{
    std::int32_t slotMain = 0;
    std::int32_t cardMain = 0;
    std::int32_t batNo = 0;
    std::int32_t batLine = 0;
    std::int32_t batLine2 = 0;
    std::int32_t slotButton = 0;
    std::int32_t cardButton = 0;
    std::array<std::int32_t, 23> gameCards{};
    std::array<std::int32_t, 23> taroCards{};
};

// What the loaders take from the game data and from the texture helpers of the asset code.
// Image is the decoded-texture type of the scene's texture table.
template <typename Image> struct InterfaceTextureServices
{
    std::function<std::vector<std::uint8_t>(std::u16string_view)> read; // the asset's bytes
    std::function<Image(std::span<const std::uint8_t>)> decode;         // a decoded texture
    std::function<Image(std::uint32_t, std::uint32_t)> blank;           // a blank sprite
    std::function<Image(Image, std::uint32_t, std::uint32_t)> fit;      // brought to a size
};

// The scene's parallel lists: texture names and images; a texture's number is its position.
template <typename Image> struct SceneTextureLists
{
    std::vector<std::u16string>& names;
    std::vector<Image>& images;
};

// interface\gamecard\game_card<n>.tga and interface\tarocard\tarocard<n>.tga.
std::u16string GameCardPath(int number);
std::u16string TarotCardPath(int number);

// Loads one texture at its own size (a blank fallback-by-fallback image when the file cannot
// be read or decoded) and returns its index.
template <typename Image>
std::int32_t AddInterfaceTexture(const InterfaceTextureServices<Image>& services,
                                 SceneTextureLists<Image> scene, const std::u16string& path,
                                 std::uint32_t fallbackSize)
{
    Image image{};
    try
    {
        image = services.decode(services.read(path));
    }
    catch (const std::runtime_error&)
    {
        image = services.blank(fallbackSize, fallbackSize);
    }
    const auto index = static_cast<std::int32_t>(scene.images.size());
    scene.names.push_back(path);
    scene.images.push_back(std::move(image));
    return index;
}

// The same, brought to width by height (a blank image of that size when the file cannot be
// read or decoded). A failure of the resampling itself passes to the caller.
template <typename Image>
std::int32_t AddInterfaceSprite(const InterfaceTextureServices<Image>& services,
                                SceneTextureLists<Image> scene, const std::u16string& path,
                                std::uint32_t width, std::uint32_t height)
{
    Image image{};
    bool decoded = false;
    try
    {
        image = services.decode(services.read(path));
        decoded = true;
    }
    catch (const std::runtime_error&)
    {
        image = services.blank(width, height);
    }
    if (decoded)
    {
        image = services.fit(std::move(image), width, height);
    }
    const auto index = static_cast<std::int32_t>(scene.images.size());
    scene.names.push_back(path);
    scene.images.push_back(std::move(image));
    return index;
}

// Game cards first (fallback 128), tarot cards next (fallback 256), then the screen parts.
template <typename Image>
GameCardArt LoadGameCardArt(const InterfaceTextureServices<Image>& services, SceneTextureLists<Image> scene)
{
    GameCardArt art;
    for (int n = 0; n < 23; ++n)
    {
        art.gameCards[n] = AddInterfaceTexture(services, scene, GameCardPath(n), 128);
    }
    for (int n = 0; n < 23; ++n)
    {
        art.taroCards[n] = AddInterfaceTexture(services, scene, TarotCardPath(n), 256);
    }
    art.slotButton = AddInterfaceSprite(services, scene, u"interface\\slotbutton.tga", 1024, 256);
    art.cardButton = AddInterfaceSprite(services, scene, u"interface\\cardbutton.tga", 512, 256);
    art.slotMain = AddInterfaceSprite(services, scene, u"interface\\slotmain.tga", 1024, 1024);
    art.cardMain = AddInterfaceSprite(services, scene, u"interface\\cardmain.tga", 1024, 1024);
    art.batNo = AddInterfaceSprite(services, scene, u"interface\\batno.tga", 256, 256);
    art.batLine = AddInterfaceSprite(services, scene, u"interface\\batline.tga", 256, 128);
    art.batLine2 = AddInterfaceSprite(services, scene, u"interface\\batline2.tga", 256, 128);
    return art;
}

// Binds read to the game data, which must outlive the services.
template <typename Image>
void BindInterfaceTextureGameData(InterfaceTextureServices<Image>& services, const GameData& gameData)
{
    services.read = [&gameData](std::u16string_view path) { return gameData.read(path); };
}

} // namespace native
