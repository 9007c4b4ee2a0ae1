#pragma once
// The login screens' artwork of a login scene built from a dungeon world: the login, server
// list and loading pictures, each a texture of the scene.

#include "client/world/texture_image.h"

#include <cstdint>
#include <string_view>

namespace native
{

class GameData;
struct SceneTextureCache;
struct WorldScene;

// The login scene's artwork, as texture indices of the scene; all 0 in scenes that carry none.
struct LoginSceneArtwork
{
    std::uint32_t loginSky = 0;
    std::uint32_t loginPanel = 0;
    std::uint32_t titleLogo = 0;
    std::uint32_t loginOk = 0;
    std::uint32_t loginCancel = 0;
    std::uint32_t loginCheckBox = 0;
    std::uint32_t messageBox = 0;
    std::uint32_t messageOk = 0;
    std::uint32_t messageCancel = 0;
    bool loaded = false;
    std::uint32_t serverPanel = 0;
    bool modern = false;
    std::uint32_t modernBackground = 0;
    std::uint32_t serverOk = 0;
    std::uint32_t serverCancel = 0;
    std::uint32_t serverList = 0;
    std::uint32_t serverScrollBar = 0;
    std::uint32_t bottomLogo = 0;
    std::uint32_t loadingImage = 0;
    std::uint32_t loadingBarBackground = 0;
    std::uint32_t loadingBar = 0;
    std::uint32_t loadingBarLight = 0;
};

// "interface\<name>" as a texture of the scene at the sprite size: a missing or broken picture
// is noted ("Load False ...") and stands in as a transparent sprite; a picture of another size
// is brought to the sprite size and noted.
std::uint32_t LoadInterfaceArtwork(SceneTextureCache& cache, std::u16string_view name, std::uint32_t width,
                                   std::uint32_t height);

// Loads the login, server-list and loading artwork into the scene (the cache's texture table
// counts them against the login budget) and returns their indices. Missing pictures become
// transparent stand-ins with a "Load False" note; throws "Scene texture memory budget exceeded"
// and "Loading artwork exceeds scene texture budget".
LoginSceneArtwork LoadLoginSceneArtwork(const GameData& gameData, SceneTextureCache& cache);

// Copies the front end's message texts into the scene's `messages` and notes every required
// one the table lacks or holds empty. A message table that cannot be loaded is noted
// ("Login message table unavailable: ...") and leaves `messages` empty, so the screens show
// their "GetMsg Error" texts instead of losing the login screen.
void LoadLoginTexts(const GameData& gameData, WorldScene& scene);

// Hands the artwork to the fields the scene renderer reads: the six login indices (login panel,
// server panel, title logo, login OK, login cancel, check box), the message box's three, the
// Ostrel profile's five (modern background, server OK, server cancel, server list, scroll bar)
// and the five further ones (bottom logo, loading image, loading bar background, bar, light).
void ApplyLoginSceneArtwork(WorldScene& scene, const LoginSceneArtwork& artwork);

} // namespace native
