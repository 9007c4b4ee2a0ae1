/*
 * Serves the sky textures of a world and the pictures and messages shown around loading and login.
 * A world path is reduced to its bare stem and matched against a fixed table of three texture
 * names; a name is then searched by base name, filtered to folders called "sky", and loaded
 * through the scene's texture cache. Loading pictures go from a number to a variant, to a path, to
 * a decoded image, and the raw file bytes are wiped afterwards.
 */
#include "client/world/sky_assets.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/texture_decode.h"

#include <stdexcept>

namespace native
{
namespace
{

std::u16string_view FileName(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The folder directly above the file: "b\SKY\x.bmp" gives "SKY", and a path without a separator
// gives an empty view. The result points into the caller's text.
std::u16string_view ParentName(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string_view::npos)
    {
        return {};
    }
    std::u16string_view folder = path.substr(0, slash);
    // Doubled separators would otherwise leave an empty last component instead of the folder's
    // name.
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
    {
        folder.remove_suffix(1);
    }
    return FileName(folder);
}

// Folds only A to Z, so letters outside ASCII must match exactly.
bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view ascii)
{
    if (text.size() != ascii.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(text[i]) != lower(ascii[i]))
        {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<OriginalSky> OriginalSkySet(std::u16string_view worldPath)
{
    std::u16string_view stem = FileName(worldPath);
    // A dot in first position is kept, so a name such as ".wld" does not become an empty stem.
    if (const std::size_t dot = stem.rfind(u'.'); dot != std::u16string_view::npos && dot > 0)
    {
        stem = stem.substr(0, dot);
    }
    if (stem == u"39" || stem == u"60")
    {
        return OriginalSky{{"Sky_A1.bmp", "clouds01_A1.tga", "clouds01_A1.tga"}};
    }
    if (stem == u"40")
    {
        return OriginalSky{{"sky_B1.bmp", "clouds01_A1.tga", "clouds01_A1.tga"}};
    }
    if (stem == u"81")
    {
        return OriginalSky{{"sky_B7.bmp", "clouds01_B1.tga", "clouds02_B3.tga"}};
    }
    return std::nullopt;
}

std::optional<std::uint32_t> LoadOriginalSkyTexture(SceneTextureCache& cache, const GameData& gameData,
                                                    std::string_view name)
{
    if (name.empty())
    {
        return std::nullopt;
    }
    const std::u16string wide = GameTextToWide(name);
    for (const std::u16string& candidate : gameData.findByBaseName(FileName(wide)))
    {
        if (!EqualsIgnoringCase(ParentName(candidate), u"sky"))
        {
            continue;
        }
        const std::optional<std::uint32_t> index = LoadSceneTexture(cache, candidate, false);
        if (!index)
        {
            // A candidate in the right folder that fails to load ends the search; later folders
            // are not tried, and control falls through to the diagnostics line.
            break;
        }
        TextureImage& image = cache.scene.textures[*index];
        image = BuildMipChain(std::move(image));
        return index;
    }
    cache.scene.diagnostics.push_back("Original sky texture missing: " + WideToUtf8(wide));
    return std::nullopt;
}

std::u16string LoadingImagePath(std::uint16_t mapCode, std::uint32_t variant)
{
    // Checked before the map code, so variant 10 throws even for map 64, which ignores the
    // variant. It also keeps the digit appended below to a single character.
    if (variant > 9)
    {
        throw std::runtime_error("Loading image variant must be between 0 and 9");
    }
    if (mapCode == 64)
    {
        return u"interface\\loading64.jpg";
    }
    if (variant == 0)
    {
        return u"interface\\loading.jpg";
    }
    return u"interface\\random_loading0" + std::u16string(1, char16_t(u'0' + variant)) + u".jpg";
}

std::uint32_t PickLoadingImageVariant(std::uint16_t mapCode, std::uint32_t number)
{
    // The remainder stays within the 0 to 9 that LoadingImagePath accepts: 27 gives 7.
    return mapCode == 64 ? 0 : number % 10;
}

TextureImage LoadLoadingImage(const GameData& gameData, std::uint16_t mapCode, std::uint32_t variant)
{
    std::vector<std::uint8_t> bytes = gameData.read(LoadingImagePath(mapCode, variant));
    const auto zero = [&] {
        // Volatile writes keep the compiler from dropping the wipe as dead stores just before the
        // vector is freed.
        volatile std::uint8_t* data = bytes.data();
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            data[i] = 0;
        }
    };
    try
    {
        TextureImage image = DecodeInterfaceImage(bytes);
        zero();
        return image;
    }
    catch (...)
    {
        // A failed decode wipes the bytes too, then passes the same exception on.
        zero();
        throw;
    }
}

std::optional<std::uint32_t> LoginResultMessageId(std::uint32_t code)
{
    // Indexed directly by the code. Entry 0 is only a placeholder, since code 0 returns before the
    // lookup; some codes share a message, such as 6, 7 and 8.
    static constexpr std::uint32_t kMessages[16] = {0,     10022, 10023, 10024, 10025, 10026, 10027, 10027,
                                                    10027, 10028, 10122, 10029, 10029, 10105, 10104, 808};
    if (code == 0 || code > 15)
    {
        return std::nullopt;
    }
    return kMessages[code];
}

} // namespace native
