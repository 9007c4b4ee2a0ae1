#include "client/world/login_scene_artwork.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/message_table.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/sky_assets.h"
#include "client/world/texture_decode.h"
#include "client/world/world_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

constexpr std::uint64_t kLoginTextureBudget = kLoginSceneTextureBudget;

void Wipe(std::vector<std::uint8_t>& bytes)
{
    // The zeroing has to come before clear(), which only sets the size to 0 and leaves the stored
    // values as they were.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    bytes.clear();
}

// Reads and decodes an interface picture; the file's bytes are zeroed before they go.
TextureImage ReadInterfaceImage(const GameData& gameData, std::u16string_view path)
{
    std::vector<std::uint8_t> bytes;
    try
    {
        bytes = gameData.read(path);
        TextureImage image = DecodeInterfaceImage(bytes);
        Wipe(bytes);
        return image;
    }
    catch (...)
    {
        Wipe(bytes);
        throw;
    }
}

// Appends a picture outside the index map, so a later request for the path loads it again.
std::uint32_t AppendDirectly(WorldScene& scene, std::u16string_view path, TextureImage image)
{
    // The size before the append is the new picture's index. Name and picture are appended
    // together, so that one index serves both lists.
    const auto index = static_cast<std::uint32_t>(scene.textures.size());
    scene.textureNames.emplace_back(path);
    scene.textures.push_back(std::move(image));
    return index;
}

// Builds the diagnostic for later loading, which is handed a plain list of lines and not the
// scene.
std::string LoadFailureLine(std::u16string_view path, std::string_view reason)
{
    return "Load False " + WideToUtf8(path) + ": " + std::string(reason);
}

// Gives the picture its texture now and leaves reading it to the first frame that shows its
// screen: a transparent sprite of its size stands in, and the budget counts the picture at that
// size.
std::uint32_t DeferPicture(SceneTextureCache& cache, const std::u16string& path, std::uint32_t width,
                           std::uint32_t height, LaterLoginPicture::Screen screen)
{
    const std::uint32_t index = cache.table.add(path, ClearInterfaceSprite(width, height));
    // Widening first keeps the product out of 32-bit arithmetic. Four bytes are counted per pixel,
    // so 512 x 512 adds 1048576.
    cache.table.bytesUsed += std::uint64_t{width} * height * 4;
    // Tested after the addition, so a total exactly equal to the budget still passes.
    if (cache.table.bytesUsed > kLoginTextureBudget)
        throw std::runtime_error("Scene texture memory budget exceeded: " + WideToUtf8(path));
    cache.scene.laterLoginPictures.push_back({index, path, width, height, screen});
    return index;
}

// "interface\<name>" left for its screen (DeferPicture) at the sprite size it is brought to; a
// picture the scene holds already is used as it is.
std::uint32_t DeferInterfaceArtwork(SceneTextureCache& cache, std::u16string_view name, std::uint32_t width,
                                    std::uint32_t height, LaterLoginPicture::Screen screen)
{
    const std::u16string path = u"interface\\" + std::u16string(name);
    // A held picture may have another size, and LoadInterfaceArtwork fits it to this one.
    if (cache.indices.contains(path))
        return LoadInterfaceArtwork(cache, name, width, height);
    return DeferPicture(cache, path, width, height, screen);
}

// Whether the file is a true-colour TGA whose header gives 512 x 512: what the server panel of
// the older look must be, which its header alone settles.
bool IsServerPanelSizedTga(const GameData& gameData, const std::u16string& path)
{
    std::vector<std::uint8_t> bytes;
    try
    {
        bytes = gameData.read(path);
    }
    catch (const std::runtime_error&)
    {
        // An unreadable file counts as not fitting, which sends LoadOlderServerPanel to the
        // ordinary loading with its own handling of failures.
        return false;
    }
    // Reads a little-endian 16-bit value: the bytes 0x00, 0x02 give 512.
    const auto word = [&](std::size_t at)
    { return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8; };
    // The length test must stay first, since the later tests and the size fields index into the
    // header. TGA has no signature at its start, so other formats are ruled out by theirs. Byte 1
    // of 0 means no colour map, and byte 2 is 2 for plain or 10 for run-length true-colour data.
    const bool tga = bytes.size() > 18 && !IsCompiledTexture(bytes) &&
                     std::memcmp(bytes.data(), "DDS ", 4) != 0 && bytes[0] != 'B' && bytes[1] == 0 &&
                     (bytes[2] == 2 || bytes[2] == 10);
    // Width and height are at offsets 12 and 14. They are read only when tga holds, so a short
    // file is never indexed.
    const bool fits = tga && word(12) == 512 && word(14) == 512;
    Wipe(bytes);
    return fits;
}

// The older server panel: left for the server list when its file is a 512 x 512 TGA, else
// decoded now (a missing or other picture fails the renderer's size check at the start, as it
// always did).
std::uint32_t LoadOlderServerPanel(const GameData& gameData, SceneTextureCache& cache)
{
    const std::u16string path = u"interface\\login_server.tga";
    // The index map is asked first, which spares reading the file when the scene already holds the
    // panel.
    if (!cache.indices.contains(path) && IsServerPanelSizedTga(gameData, path))
        return DeferPicture(cache, path, 512, 512, LaterLoginPicture::Screen::ServerList);
    return AcquireSceneTextureOrBlank(cache, path, false);
}

} // namespace

// Returns the index of "interface\<name>" and makes sure the texture there has the given size. A
// picture that is already held is resized in place, so other users of that index see the new size
// too.
std::uint32_t LoadInterfaceArtwork(SceneTextureCache& cache, std::u16string_view name, std::uint32_t width,
                                   std::uint32_t height)
{
    const std::u16string path = u"interface\\" + std::u16string(name);
    std::uint32_t index = 0;
    if (const auto it = cache.indices.find(path); it != cache.indices.end())
        index = it->second;
    else
    {
        try
        {
            index = cache.table.add(path, cache.loader.load(path, false));
        }
        catch (const std::runtime_error& error)
        {
            LogLoadFailure(cache.scene, path, error.what());
            TextureImage blank;
            try
            {
                blank = ClearInterfaceSprite(width, height);
            }
            catch (const std::exception&)
            {
                // Whatever the sprite code reports for a bad size, the caller sees this one
                // std::runtime_error.
                throw std::runtime_error("Invalid original interface sprite size");
            }
            index = cache.table.add(path, std::move(blank));
        }
    }
    // Taken only after the picture is in the list, because an append can move the elements and
    // leave a reference dangling.
    TextureImage& texture = cache.scene.textures[index];
    if (texture.width != width || texture.height != height)
    {
        // Measured before the move below empties the texture.
        const std::uint64_t before = TextureByteSize(texture);
        texture = FitOriginalSpriteSize(std::move(texture), width, height);
        // Swaps the old size for the new one in the total: with 1000 in use, a picture going from
        // 100 to 400 bytes leaves 1300.
        cache.table.bytesUsed = cache.table.bytesUsed - before + TextureByteSize(texture);
        cache.scene.diagnostics.push_back("Interface artwork drawn at its original sprite size: " +
                                          WideToUtf8(name));
    }
    return index;
}

// The older look is set up first. If the newer look's background file exists, most of its indices
// are then replaced, so fields that the second part leaves alone, such as titleLogo and the
// message box, serve both looks. Textures already added stay in the scene when their index is
// replaced.
LoginSceneArtwork LoadLoginSceneArtwork(const GameData& gameData, SceneTextureCache& cache)
{
    LoginSceneArtwork art;
    art.loginSky = AcquireSceneTextureOrBlank(cache, u"Sky\\login_sky.dds", true);
    art.loginPanel = AcquireSceneTextureOrBlank(cache, u"interface\\login.tga", false);
    art.titleLogo = AcquireSceneTextureOrBlank(cache, u"interface\\korvanlogo01_new.TGA", false);
    art.loginOk = AcquireSceneTextureOrBlank(cache, u"interface\\ok_button.tga", false);
    art.loginCancel = AcquireSceneTextureOrBlank(cache, u"interface\\cancel_button.tga", false);
    art.loginCheckBox = AcquireSceneTextureOrBlank(cache, u"interface\\chat_check.tga", false);
    art.serverPanel = LoadOlderServerPanel(gameData, cache);
    // The older look shares its two buttons between the login and server screens; the newer one
    // gives the server screen its own.
    art.serverOk = art.loginOk;
    art.serverCancel = art.loginCancel;
    art.messageBox =
        DeferInterfaceArtwork(cache, u"message.tga", 256, 256, LaterLoginPicture::Screen::MessageBox);
    // These are the files already used for loginOk and loginCancel. If the index map holds them
    // they are reused and fitted to 128 x 128 for both uses.
    art.messageOk = LoadInterfaceArtwork(cache, u"ok_button.tga", 128, 128);
    art.messageCancel = LoadInterfaceArtwork(cache, u"cancel_button.tga", 128, 128);
    art.loaded = true;
    art.modern = !gameData.findByBaseName(u"TA_2D_LoginBG.tga").empty();

    WorldScene& scene = cache.scene;
    if (art.modern)
    {
        art.modernBackground = LoadInterfaceArtwork(cache, u"TA_2D_LoginBG.tga", 1920, 1200);
        art.loginPanel = LoadInterfaceArtwork(cache, u"TA_2D_Login.tga", 256, 256);
        art.loginOk = LoadInterfaceArtwork(cache, u"TA_2D_LoginBtn.tga", 256, 256);
        art.loginCancel = LoadInterfaceArtwork(cache, u"TA_2D_LoginBtn_EXIT.tga", 128, 256);
        art.loginCheckBox = LoadInterfaceArtwork(cache, u"TA_2D_LoginCheck.tga", 32, 32);
        // The newer panel takes the older one's place: that one is never shown, so never read.
        std::erase_if(scene.laterLoginPictures,
                      [&](const LaterLoginPicture& later) { return later.texture == art.serverPanel; });
        // Must follow the erase above, which finds the older panel's entry by the index still
        // stored in art.serverPanel.
        art.serverPanel = DeferInterfaceArtwork(cache, u"TA_2D_server.tga", 512, 512,
                                                LaterLoginPicture::Screen::ServerList);
        art.serverList = LoadInterfaceArtwork(cache, u"TA_2D_server_list.tga", 512, 64);
        art.serverScrollBar = LoadInterfaceArtwork(cache, u"TA_2D_server_scrollbar.tga", 128, 64);
        art.serverOk = LoadInterfaceArtwork(cache, u"TA_2D_ServerBtn_ok.tga", 128, 256);
        art.serverCancel = LoadInterfaceArtwork(cache, u"TA_2D_ServerBtn_cancel.tga", 128, 256);
        art.loadingBarBackground = LoadInterfaceArtwork(cache, u"loadbar_bg.tga", 1024, 256);
        art.loadingBar = LoadInterfaceArtwork(cache, u"loadbar.tga", 512, 32);
        art.loadingBarLight = LoadInterfaceArtwork(cache, u"loadbar_light.tga", 64, 64);

        const std::u16string logoPath = u"interface\\dalvine.bmp";
        TextureImage logo;
        try
        {
            logo = ReadInterfaceImage(gameData, logoPath);
        }
        catch (const std::runtime_error& error)
        {
            LogLoadFailure(scene, logoPath, error.what());
            logo = MakeInterfaceSpriteTexture(512, 256);
        }
        logo = FitOriginalSpriteSize(std::move(logo), 512, 256);
        // AppendDirectly leaves the budget alone, so the logo is counted here, while its size can
        // still be read before the move.
        cache.table.bytesUsed += TextureByteSize(logo);
        if (cache.table.bytesUsed > kLoginTextureBudget)
            throw std::runtime_error("Scene texture memory budget exceeded: " + WideToUtf8(logoPath));
        art.bottomLogo = AppendDirectly(scene, logoPath, std::move(logo));
    }
    else
    {
        art.bottomLogo = AcquireSceneTextureOrBlank(cache, u"interface\\korvanlogo01.TGA", false);
    }

    // The loading picture is read when the loading screen first shows; what the budget leaves
    // then is what it may take.
    if (cache.table.bytesUsed > kLoginTextureBudget)
        throw std::runtime_error("Loading artwork exceeds scene texture budget");
    // The check just above guarantees that this unsigned subtraction cannot wrap around.
    scene.loadingPictureBytesLeft = kLoginTextureBudget - cache.table.bytesUsed;
    const std::u16string loadingPath = u"interface\\loading.jpg";
    // One pixel is enough for now, since the real picture replaces it under the same index.
    art.loadingImage = AppendDirectly(scene, loadingPath, ClearInterfaceSprite(1, 1));
    // The zero sizes are not used: a Loading picture keeps the size of its file and is limited by
    // the bytes left instead.
    scene.laterLoginPictures.push_back(
        {art.loadingImage, loadingPath, 0, 0, LaterLoginPicture::Screen::Loading});

    // What a look at the drawn login screens alone cannot settle.
    scene.diagnostics.push_back(
        "Sky UV mapping, material blending, animated effects and UI parity require reference comparison");
    return art;
}

// Loading pictures and the others follow different rules. A Loading picture keeps its own size and
// must fit into loadingBytesLeft. Any other picture was counted against the budget when it was
// deferred, so it has to come back at exactly the recorded width and height, even if reading
// fails.
TextureImage LoadLaterLoginPicture(const GameData& gameData, const LaterLoginPicture& picture,
                                   std::uint64_t loadingBytesLeft, std::vector<std::string>& diagnostics)
{
    if (picture.screen == LaterLoginPicture::Screen::Loading)
    {
        TextureImage loading;
        try
        {
            loading = ReadInterfaceImage(gameData, picture.path);
        }
        catch (const std::runtime_error& error)
        {
            diagnostics.push_back(LoadFailureLine(picture.path, error.what()));
            loading = MakeInterfaceSpriteTexture(1, 1);
        }
        // This stands outside the try, so a picture that is too large throws to the caller and is
        // not logged and replaced like an unreadable one.
        if (TextureByteSize(loading) > loadingBytesLeft)
            throw std::runtime_error("Loading artwork exceeds scene texture budget");
        return loading;
    }

    TextureImage image;
    try
    {
        // The loader is given an empty set of predecoded pictures, so it has none to take from
        // there.
        PredecodedTextures none;
        SceneTextureLoader loader{none, gameData};
        image = loader.load(picture.path, false);
    }
    catch (const std::runtime_error& error)
    {
        diagnostics.push_back(LoadFailureLine(picture.path, error.what()));
        return ClearInterfaceSprite(picture.width, picture.height);
    }
    if (image.width != picture.width || image.height != picture.height)
    {
        image = FitOriginalSpriteSize(std::move(image), picture.width, picture.height);
        // Keeps what follows the last backslash, so "interface\message.tga" is reported as
        // "message.tga". Without a backslash rfind gives npos, and adding 1 wraps to 0, which
        // keeps the whole path.
        const std::u16string_view name =
            std::u16string_view(picture.path).substr(picture.path.rfind(u'\\') + 1);
        diagnostics.push_back("Interface artwork drawn at its original sprite size: " + WideToUtf8(name));
    }
    return image;
}

void LoadLaterLoginPictures(const GameData& gameData, WorldScene& scene)
{
    for (const LaterLoginPicture& picture : std::exchange(scene.laterLoginPictures, {}))
        scene.textures.at(picture.texture) =
            LoadLaterLoginPicture(gameData, picture, scene.loadingPictureBytesLeft, scene.diagnostics);
}

// Copies the messages used by the login screens into scene.messages and keeps the full table for
// later use. Ids in `taken` are copied if present and otherwise passed over silently, while a
// missing id in `required` is also reported.
void LoadLoginTexts(const GameData& gameData, WorldScene& scene)
{
    MessageTable table;
    try
    {
        table = LoadMessageTable(gameData);
    }
    catch (const std::runtime_error& error)
    {
        // Loading goes on with an empty table, so the required messages that the scene lacks are
        // still listed one by one below.
        scene.diagnostics.push_back(std::string("Login message table unavailable: ") + error.what());
    }

    std::vector<std::uint32_t> taken = {5065, 5066, 5067, 5075, 10080, 10081, 10082, 470, 471, 472, 473};
    for (std::uint32_t id = 5047; id <= 5058; ++id)
        taken.push_back(id);
    taken.insert(taken.end(), {5062, 5063, 5064, 10092, 10093, 10094, 5039, 5040, 5042, 5043, 5046, 5580, 5581, 5500});

    std::vector<std::uint32_t> required;
    // Result codes without a message are skipped. An id is added only once, even if several codes
    // share it, so that a missing message is reported once.
    for (std::uint32_t code = 1; code <= 15; ++code)
    {
        const std::optional<std::uint32_t> id = LoginResultMessageId(code);
        if (id && std::find(required.begin(), required.end(), *id) == required.end())
            required.push_back(*id);
    }
    for (const std::uint32_t id :
         {10019u, 10020u, 10058u, 10059u, 10060u, 10061u, 10069u, 10072u, 10073u, 10074u, 10075u, 10076u, 10078u, 10096u})
        if (std::find(required.begin(), required.end(), id) == required.end())
            required.push_back(id);

    for (const auto* list : {&taken, &required})
        for (const std::uint32_t id : *list)
            if (const auto it = table.find(id); it != table.end())
                scene.messages[id] = it->second;
    // The move has to wait until the copying above is done, since it gives the table's contents
    // away. An empty table is not stored, which leaves loadedMessageTable as it was.
    if (!table.empty())
        scene.loadedMessageTable = std::make_shared<MessageTable>(std::move(table));
    for (const std::uint32_t id : required)
    {
        const auto it = scene.messages.find(id);
        // An empty text counts as missing, just like an absent id.
        if (it == scene.messages.end() || it->second.empty())
            scene.diagnostics.push_back("Original login message unavailable in supplied catalog: " +
                                        std::to_string(id));
    }
}

// Only hands over indices and flags; nothing is loaded here, so `art` must come from a finished
// LoadLoginSceneArtwork. The braced lists are filled by position, so their order must match the
// members of the scene's types.
void ApplyLoginSceneArtwork(WorldScene& scene, const LoginSceneArtwork& art)
{
    scene.loginArtwork = {art.loginPanel, art.serverPanel, art.titleLogo,
                          art.loginOk,    art.loginCancel, art.loginCheckBox};
    scene.hasMessageInterface = art.loaded;
    scene.messageInterface = {art.messageBox, art.messageOk, art.messageCancel};
    scene.ostrelArtwork = art.modern;
    // Filled in for the older look too; ostrelArtwork above tells whether the newer pictures were
    // loaded.
    scene.ostrelLoginArtwork = {art.modernBackground, art.serverOk, art.serverCancel, art.serverList,
                                art.serverScrollBar};
    scene.furtherArtwork = {art.bottomLogo, art.loadingImage, art.loadingBarBackground, art.loadingBar,
                            art.loadingBarLight};
}

} // namespace native
