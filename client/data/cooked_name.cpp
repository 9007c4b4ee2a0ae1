/*
 * Derives the stored name of a cooked asset from the original path by string work alone; no file
 * is opened or looked up. CookedAssetPath splits the path into parent folder, file name and
 * extension, tries its rules in a fixed order and returns at the first match, or an empty string
 * when none applies. NumberedTwinPath changes the stem instead and keeps the extension.
 */
#include "client/data/cooked_name.h"

#include "client/data/asset_name.h"

#include <array>
#include <utility>

namespace native
{

std::u16string CookedAssetPath(std::u16string_view path)
{
    // Several extensions share a cooked one, so a.3DC and a.3DO in one folder both give a.nmesh.
    static const std::array<std::pair<std::u16string_view, std::u16string_view>, 20> kModelForms = {{
        {u".3DC", u".nmesh"},    {u".3DO", u".nmesh"},   {u".ANI", u".nanim"},   {u".MLT", u".nchar"},
        {u".ITM", u".nchar"},    {u".ALT", u".nchar"},   {u".EFT", u".nvfx"},    {u".3DE", u".nvfxmesh"},
        {u".Keff", u".nvfxset"}, {u".pc", u".ncloth"},   {u".MON", u".nchar"},   {u".QMOD", u".nmesh"},
        {u".wld", u".nworld"},   {u".DG", u".ndungeon"}, {u".VANI", u".nmorph"}, {u".zon", u".nzone"},
        {u".mani", u".nmotion"}, {u".wtr", u".nwater"},  {u".env", u".nenv"},    {u".ctl", u".ncloth"},
    }};
    static const std::array<std::u16string_view, 9> kJsonFiles = {
        u"PRU.ini",          u"WorldMap.cfg",          u"Dungeon_MiniMap.cfg",   u"AutoStat_Mode.cfg",
        u"WingPosition.xml", u"ItemAddOptionData.xml", u"FunctionalPetSize.xml", u"ChaoticsquareType.xml",
        u"filter.txt"};

    const std::size_t slash = path.find_last_of(u"\\/");
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view fileName = path.substr(nameStart);
    const std::size_t dot = fileName.rfind(u'.');
    // A name without a dot, or whose only dot comes first, as in .txt, has no stem to keep and so
    // no cooked form.
    if (dot == std::u16string_view::npos || dot == 0)
        return {};
    const std::u16string_view extension = fileName.substr(dot);
    std::u16string_view folderName;
    if (nameStart > 0)
    {
        const std::u16string_view folders = path.substr(0, nameStart - 1);
        const std::size_t previous = folders.find_last_of(u"\\/");
        folderName = previous == std::u16string_view::npos ? folders : folders.substr(previous + 1);
    }

    // dot counts from the start of the file name, so nameStart is added: for data\a.dds they are 1
    // and 5, and the first 6 characters, data\a, are kept.
    const auto replaced = [&](std::u16string_view cooked)
    { return std::u16string(path.substr(0, nameStart + dot)) + std::u16string(cooked); };
    for (const auto& [original, cooked] : kModelForms)
    {
        if (EqualsIgnoreAsciiCase(extension, original))
            return replaced(cooked);
    }
    for (std::u16string_view name : kJsonFiles)
    {
        if (EqualsIgnoreAsciiCase(fileName, name))
            return replaced(u".json");
    }
    if (EqualsIgnoreAsciiCase(extension, u".txt") && EqualsIgnoreAsciiCase(folderName, u"world"))
        return replaced(u".json");
    if (EqualsIgnoreAsciiCase(extension, u".dat") && EqualsIgnoreAsciiCase(folderName, u"emblem"))
        return replaced(u".nemblem");
    for (std::u16string_view texture : {u".dds", u".tga", u".bmp", u".jpg"})
    {
        if (EqualsIgnoreAsciiCase(extension, texture))
            return replaced(u".ntex");
    }
    if (EqualsIgnoreAsciiCase(extension, u".wav"))
        return replaced(u".nsound");
    return {};
}

std::u16string NumberedTwinPath(std::u16string_view path, unsigned number)
{
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind(u'.');
    // A dot in a folder name or at the start of the file name is no extension; the suffix then
    // goes at the very end.
    if (dot == std::u16string_view::npos || dot <= nameStart)
        dot = path.size();
    std::u16string result(path.substr(0, dot));
    result += u'-';
    // Just one digit is written, so 2 and 12 give the same name.
    result += static_cast<char16_t>(u'0' + number % 10);
    result += path.substr(dot);
    return result;
}

} // namespace native
