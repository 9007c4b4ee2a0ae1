/*
 * Reads animated model bytes under a running byte budget, probes two folders for invasion
 * pictures, and fills the item icon and NPC face maps of a WorldInterfaceArtwork. The string
 * helpers at the top build asset paths and take them apart for the lookups below. The caller owns
 * the shared state: a byte counter that must carry over from one read to the next, and the cache
 * or tables that receive the textures. An icon or face that is absent simply gets no entry, while
 * an exceeded budget throws.
 */
#include "client/world/scene_loader_support.h"

#include "client/data/game_data.h"
#include "platform/protected_memory.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace native
{
namespace
{

char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Works on a copy and changes A to Z only, so letters outside ASCII still compare with their case.
std::u16string Lower(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& c : lower)
    {
        c = LowerAscii(c);
    }
    return lower;
}

// Adds no padding: 7 gives "7" and 101 gives "101". ItemIconNames puts its own leading zero in
// front.
std::u16string Digits(std::uint32_t value)
{
    std::u16string text;
    for (char c : std::to_string(value))
    {
        text += static_cast<char16_t>(c);
    }
    return text;
}

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Joins as file system paths: a name with a drive or a leading separator stands on its own.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name)
{
    if ((!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == u':'))
    {
        return std::u16string(name);
    }
    // The separator is added only where the folder lacks one: "interface" and "a.tga" give
    // "interface\a.tga", and an empty folder gives the bare name.
    std::u16string path(folder);
    if (!path.empty() && !IsSeparator(path.back()))
    {
        path += u'\\';
    }
    return path + std::u16string(name);
}

// The result is a view into the argument, so the path must outlive it. For "a\ICON\01.dds" the
// first cut leaves "a\ICON" and the second returns "ICON"; a bare file name gives an empty view.
std::u16string_view ParentFolder(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string_view::npos)
    {
        return {};
    }
    const std::u16string_view folder = path.substr(0, slash);
    const std::size_t before = folder.find_last_of(u"\\/");
    return before == std::u16string_view::npos ? folder : folder.substr(before + 1);
}

} // namespace

void ZeroSourceBytes(std::vector<std::uint8_t>& bytes)
{
    // One call the compiler keeps, where a byte-wise volatile loop took a world file's whole
    // length in single stores.
    platform::SecureZeroMemory(bytes.data(), bytes.size());
}

std::optional<std::vector<std::uint8_t>> ReadAnimatedModelSource(std::uint64_t& used, const GameData& gameData,
                                                                 WorldScene& scene, const std::u16string& path)
{
    std::uint64_t size = 0;
    try
    {
        size = gameData.size(path);
    }
    catch (const std::exception& error)
    {
        LogLoadFailure(scene, path, error.what());
        return std::nullopt;
    }
    // Comparing with what is left avoids overflowing a sum, but it needs used to be at or below
    // the budget on entry. With used at 268435400, a file of 56 bytes still fits and one of 57
    // throws.
    if (size > kAnimatedSourceMaxBytes || size > kAnimatedSourcesBudget - used)
    {
        throw std::runtime_error("Animated world model source budget exceeded");
    }
    // Counted before the read, so a source that fails to read or parse has still spent its share.
    used += size;
    return gameData.read(path);
}

// The returned name can be joined to "interface" again, which is why the fallback hands back
// "AttackAlert\<name>" and not the bare name. When neither probe succeeds, the name comes back as
// given with both flags false.
InvasionArtworkName ResolveInvasionArtwork(std::u16string_view name, SceneTextureTable& table,
                                           SceneTextureIndexMap& indices, SceneTextureLoader& loader)
{
    if (ProbeSceneTexture(table, indices, loader, JoinPath(u"interface", name)))
    {
        return {std::u16string(name), true, false};
    }
    const std::u16string alert = JoinPath(u"AttackAlert", name);
    if (ProbeSceneTexture(table, indices, loader, JoinPath(u"interface", alert)))
    {
        return {alert, true, true};
    }
    return {std::u16string(name), false, false};
}

std::vector<std::u16string> ItemIconNames()
{
    std::vector<std::u16string> names;
    // Each pass adds a pair, so i = 9 gives "09.dds" and "109.dds". The 41 pairs make 82 names,
    // and the 12 fixed ones below bring the list to 94.
    for (std::uint32_t i = 1; i <= 41; ++i)
    {
        std::u16string first(i < 10 ? u"0" : u"");
        first += Digits(i);
        first += u".dds";
        names.push_back(std::move(first));
        std::u16string second = Digits(100 + i);
        second += u".dds";
        names.push_back(std::move(second));
    }
    for (const char16_t* name : {u"icon_somo.dds", u"icon_somo1.dds", u"icon_somo2.dds", u"icon_somo3.dds",
                                 u"icon_quest.dds", u"icon_quest2.dds", u"icon_rapis.dds", u"icon_pet.dds",
                                 u"icon_DualLayer.dds", u"icon_wing.dds", u"backpack.tga", u"Icon_stroke.dds"})
    {
        names.emplace_back(name);
    }
    return names;
}

void LoadItemIconSet(const GameData& gameData, WorldInterfaceArtwork& artwork, SceneTextureCache& cache)
{
    for (const std::u16string& name : ItemIconNames())
    {
        for (const std::u16string& candidate : gameData.findByBaseName(name))
        {
            // Only the folder directly above the file counts, whatever its case.
            if (Lower(ParentFolder(candidate)) != u"icon")
            {
                continue;
            }
            // The length test comes first because subtracting 4 from a shorter length would wrap.
            const bool dds = candidate.size() >= 4 && Lower(std::u16string_view(candidate).substr(candidate.size() - 4)) == u".dds";
            const std::optional<std::uint32_t> index = LoadSceneTexture(cache, candidate, dds);
            if (index)
            {
                const std::u16string lower = Lower(name);
                if (lower == u"icon_stroke.dds")
                {
                    artwork.strokeIcon = *index;
                }
                else
                {
                    artwork.icons.emplace(lower, *index);
                }
            }
            // The first file found in an icon folder decides, even if it failed to load; later
            // copies are not tried.
            break;
        }
    }
}

void LoadNpcFaces(const GameData& gameData, WorldInterfaceArtwork& artwork, SceneTextureCache& cache)
{
    // A face is the file named by its number, 0 to 65535. Nearly every number is absent, so the
    // numbers are taken from the folder's names, read once for this load, where the sources can
    // list them (each still asked whether its file exists); otherwise every number is asked for.
    constexpr std::u16string_view kFolder = u"interface\\NpcFace\\";
    std::vector<std::uint32_t> numbers;
    if (const std::optional<std::vector<std::u16string>> names =
            gameData.namesInFolder(kFolder.substr(0, kFolder.size() - 1)))
    {
        for (const std::u16string& name : *names)
        {
            std::uint32_t n = 0;
            std::size_t digits = 0;
            // Six digits are enough to tell 65536 from 65535 and too few to overflow n. Reading
            // stops at the first other character, so "007.tga" gives 7 and the loop below then
            // asks for "7.tga".
            while (digits < name.size() && digits < 6 && name[digits] >= u'0' && name[digits] <= u'9')
                n = n * 10 + (name[digits++] - u'0');
            if (digits != 0 && n <= 65535)
                numbers.push_back(n);
        }
        // Two names can give one number, as "7.tga" and "007.tga" do. Sorting brings them together
        // for unique, and gives the same ascending load order as the fallback.
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }
    else
    {
        numbers.resize(65536);
        std::iota(numbers.begin(), numbers.end(), 0u);
    }
    std::u16string path(kFolder);
    for (const std::uint32_t n : numbers)
    {
        // Cuts the previous number off, leaving the folder prefix in the same buffer.
        path.resize(kFolder.size());
        char digits[8];
        // to_chars writes no terminator, so end marks where the digits stop; 65535 needs five of
        // the eight characters.
        const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        for (const char* digit = digits; digit != end; ++digit)
            path += static_cast<char16_t>(*digit);
        path += u".tga";
        if (!gameData.exists(path))
            continue;
        if (const std::optional<std::uint32_t> index = LoadSceneTexture(cache, path, false))
            artwork.npcFaces.emplace(static_cast<std::int32_t>(n), *index);
    }
}

} // namespace native
