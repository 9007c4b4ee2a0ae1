#pragma once
// The login screens' artwork of a login scene built from a dungeon world: the login, server
// list and loading pictures, each a texture of the scene.

#include "client/world/texture_image.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;
struct LaterLoginPicture;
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
// and "Loading artwork exceeds scene texture budget". The pictures the first frames do not
// draw (the newer server panel, the message box's panel, the loading picture) are left to
// their screens (WorldScene::laterLoginPictures): each holds a transparent stand-in of its
// sprite size (the loading picture 1 x 1) and is counted at that size.
LoginSceneArtwork LoadLoginSceneArtwork(const GameData& gameData, SceneTextureCache& cache);

// Reads and decodes a picture the login scene left for its screen, as the scene's build would
// have: a missing or broken one is noted ("Load False ...") in `diagnostics` and stands in
// transparent (the loading picture as a 1 x 1 sprite), a sprite of another size is brought to
// its size and noted. Throws "Loading artwork exceeds scene texture budget" for a loading
// picture larger than `loadingBytesLeft`.
TextureImage LoadLaterLoginPicture(const GameData& gameData, const LaterLoginPicture& picture,
                                   std::uint64_t loadingBytesLeft, std::vector<std::string>& diagnostics);

// Loads every picture the scene left for later into its texture, notes in the scene's
// diagnostics (what a run that only checks the scene wants).
void LoadLaterLoginPictures(const GameData& gameData, WorldScene& scene);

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
