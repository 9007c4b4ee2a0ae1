/*
 * Keeps the positions and layouts of interface windows in the configuration as number pairs, in
 * sections named after a resolution such as INTERFACE_1024X768. Reads and writes both pick the
 * section through InterfaceSectionName, which goes by the resolution stored in the configuration
 * and not by the client size that callers pass in. Most position reads then take missing
 * coordinates from a shared fallback section, after that from a built-in default, and finally move
 * the window inside the client area. Saves store the numbers as they come, so the limits are
 * applied again on each load against the client size of that moment. Nothing is cached here: each
 * call goes back to the configuration file.
 */
#include "client/settings/window_layout.h"

#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/settings/original_config.h"
#include "client/settings/player_settings.h"
#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// Digits and the minus sign are plain ASCII, so widening them one character at a time keeps the
// text intact. The 64-bit parameter lets an unsigned 32-bit character identity pass through
// without turning negative.
std::u16string WindowLayoutDecimal(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string LayoutFlagText(bool on)
{
    return on ? u"TRUE" : u"FALSE";
}

// A present but empty value counts as absent in the layout sections.
std::optional<std::u16string> ReadLayoutValue(const std::filesystem::path& configPath,
                                              std::u16string_view section, std::u16string_view key)
{
    auto value = ReadOriginalConfigValue(configPath, section, key);
    if (value && value->empty())
    {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> ToInt(const std::optional<std::u16string>& value)
{
    if (!value)
    {
        return std::nullopt;
    }
    // Absent stays absent so that callers can still apply their own default, while present text
    // always yields a number, with 0 handed over as the conversion's fallback.
    return ConfigValueToInt(value, 0);
}

WindowPoint Clamp(WindowPoint position, std::int32_t windowWidth, std::int32_t windowHeight,
                  std::int32_t clientWidth, std::int32_t clientHeight)
{
    return {ClampWindowAxis(position.first, windowWidth, clientWidth),
            ClampWindowAxis(position.second, windowHeight, clientHeight)};
}

// Each axis falls back on its own: a stored x of 10 without a y, with the fallback {548, 81},
// gives {10, 81}.
WindowPoint StoredOr(const WindowPosition& stored, WindowPoint fallback)
{
    return {stored.x.value_or(fallback.first), stored.y.value_or(fallback.second)};
}

void WritePair(const std::filesystem::path& configPath, std::u16string_view keyX, std::u16string_view keyY,
               WindowPoint position)
{
    // The section is looked up once and both coordinates go out in one write, so x and y cannot
    // end up in different sections.
    const std::u16string section = InterfaceSectionName(configPath);
    WriteOriginalConfigValues(configPath, {{section, std::u16string(keyX), WindowLayoutDecimal(position.first)},
                                           {section, std::u16string(keyY), WindowLayoutDecimal(position.second)}});
}

// Accepts 1 to 32768 on both axes and throws otherwise. The status bar readers call it before they
// touch the configuration.
void RequireStatusViewport(std::int32_t clientWidth, std::int32_t clientHeight)
{
    if (clientWidth < 1 || clientWidth > 32768 || clientHeight < 1 || clientHeight > 32768)
    {
        throw std::runtime_error("Invalid original status-minibar viewport");
    }
}

QuickSlotBar ReadQuickSlotBar(const std::filesystem::path& configPath, std::u16string_view keyX,
                              std::u16string_view keyY, std::u16string_view keyChange, WindowPoint fallback,
                              bool verticalByDefault, std::int32_t clientWidth, std::int32_t clientHeight,
                              std::u16string* sectionOut)
{
    const WindowPosition stored = ReadInterfacePosition(configPath, keyX, keyY);
    QuickSlotBar bar;
    // The orientation comes from the section that the position lookup settled on, so a bar whose x
    // came from the fallback section takes its direction from there too.
    bar.vertical =
        ConfigValueToBool(ReadOriginalConfigValue(configPath, stored.section, keyChange), verticalByDefault);
    const WindowPoint position = StoredOr(stored, fallback);
    // The bar is 446 by 53 when horizontal and 53 by 446 when vertical, so the orientation has to
    // be known before the limits are applied. At client width 800, an x of 747 stays for a
    // vertical bar, since 747 + 53 = 800, but becomes 354 for a horizontal one.
    const WindowPoint clamped = bar.vertical ? Clamp(position, 53, 446, clientWidth, clientHeight)
                                             : Clamp(position, 446, 53, clientWidth, clientHeight);
    bar.x = clamped.first;
    bar.y = clamped.second;
    if (sectionOut != nullptr)
    {
        *sectionOut = stored.section;
    }
    return bar;
}

} // namespace

// Turns INTERFACE_1024X768 into 1024 by 768 and answers nothing for any name that does not fit the
// pattern completely. The prefix is case-sensitive, while the separator may be X or x.
std::optional<ClientSize> ParseInterfaceSectionSize(std::u16string_view name)
{
    constexpr std::u16string_view prefix = u"INTERFACE_";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
    {
        return std::nullopt;
    }
    const std::u16string_view rest = name.substr(prefix.size());
    const std::size_t separator = rest.find_first_of(u"Xx");
    // Both sides of the separator need at least one character, which rejects names such as
    // INTERFACE_X600 and INTERFACE_800X.
    if (separator == std::u16string_view::npos || separator == 0 || separator + 1 == rest.size())
    {
        return std::nullopt;
    }
    auto number = [](std::u16string_view digits) -> std::optional<std::int32_t>
    {
        // Five digits give at most 99999, so the sum below cannot overflow 32 bits.
        if (digits.empty() || digits.size() > 5)
        {
            return std::nullopt;
        }
        std::int32_t value = 0;
        for (char16_t c : digits)
        {
            // This test also rejects signs, spaces and a second separator: in INTERFACE_800X600X2
            // the height text is 600X2 and fails at the X.
            if (c < u'0' || c > u'9')
            {
                return std::nullopt;
            }
            value = value * 10 + (c - u'0');
        }
        // Zero is refused because the sizes later serve as divisors and as input to a logarithm.
        return value > 0 ? std::optional<std::int32_t>(value) : std::nullopt;
    };
    const auto width = number(rest.substr(0, separator));
    const auto height = number(rest.substr(separator + 1));
    if (!width || !height)
    {
        return std::nullopt;
    }
    return ClientSize{*width, *height};
}

// Sorts a size into one of five shape groups by width over height: 1024x768 (1.33) is 0, 1280x800
// (1.6) is 1, 1920x1080 (1.78) is 2, 2560x1080 (2.37) is 3 and 3840x1080 (3.56) is 4. A size
// without a positive width and height counts as group 2, which also keeps the division away from
// zero.
int InterfaceAspectClass(ClientSize size)
{
    if (size.width <= 0 || size.height <= 0)
    {
        return 2;
    }
    const double ratio = static_cast<double>(size.width) / static_cast<double>(size.height);
    if (ratio < 1.45)
    {
        return 0;
    }
    if (ratio < 1.68)
    {
        return 1;
    }
    if (ratio < 2.0)
    {
        return 2;
    }
    return ratio < 2.9 ? 3 : 4;
}

// Picks the existing section size that suits a custom size best. An exact match wins outright, and
// without candidates the custom size stands for itself, so the result is always usable as a
// section name.
ClientSize ChooseInterfaceSection(ClientSize custom, const std::vector<ClientSize>& candidates)
{
    if (candidates.empty())
    {
        return custom;
    }
    if (std::find(candidates.begin(), candidates.end(), custom) != candidates.end())
    {
        return custom;
    }
    const double customArea = static_cast<double>(custom.width) * custom.height;
    const double customRatio = static_cast<double>(custom.width) / custom.height;
    const int customClass = InterfaceAspectClass(custom);
    const ClientSize* best = nullptr;
    double bestScore = 0.0;
    for (const ClientSize& candidate : candidates)
    {
        const double area = static_cast<double>(candidate.width) * candidate.height;
        const double ratio = static_cast<double>(candidate.width) / candidate.height;
        // The lowest score wins. The logarithms make twice the area cost as much as half of it,
        // and the 100 for a different shape group normally outweighs the rest. For a custom
        // 1600x900, the candidate 1920x1080 scores about 0.36 from area alone, while 1280x1024 is
        // closer in area (0.09) but adds 5.28 for its ratio and 100 for its group, so 1920x1080 is
        // chosen.
        const double score = std::fabs(std::log(area) - std::log(customArea)) +
                             10.0 * std::fabs(ratio - customRatio) +
                             (InterfaceAspectClass(candidate) != customClass ? 100.0 : 0.0);
        // The strict comparison keeps the earlier candidate on a tie, so the order of the sections
        // in the file can decide.
        if (best == nullptr || score < bestScore)
        {
            best = &candidate;
            bestScore = score;
        }
    }
    return *best;
}

std::u16string InterfaceSectionForSize(ClientSize size)
{
    return u"INTERFACE_" + WindowLayoutDecimal(size.width) + u"X" + WindowLayoutDecimal(size.height);
}

// All four limits are inclusive, so 640x480 and 16384x16384 both pass.
bool IsValidCustomClientSize(std::int32_t width, std::int32_t height)
{
    return width >= 640 && width <= 16384 && height >= 480 && height <= 16384;
}

// Decides which section the layout functions use. A listed resolution names its section directly,
// and the custom one borrows the closest section already present. Because the choice rests on the
// stored graphic options, changing the resolution there redirects later reads and writes to
// another section.
std::u16string InterfaceSectionName(const std::filesystem::path& configPath)
{
    const CharacterOptionValues values = ReadCharacterOptionValues(configPath);
    if (values.graphic.resolutionId != kCustomResolutionId)
    {
        const OriginalResolution& entry = OriginalResolutionById(values.graphic.resolutionId);
        return InterfaceSectionForSize(ClientSize{entry.width, entry.height});
    }
    std::vector<ClientSize> candidates;
    for (const std::u16string& name : ListSettingsSections(SettingsFileForSection(configPath, u"INTERFACE")))
    {
        // Sections whose names do not parse as a size are passed over and cannot be chosen.
        if (const auto size = ParseInterfaceSectionSize(name))
        {
            candidates.push_back(*size);
        }
    }
    // With no sized section in the file, this yields the custom size's own section name.
    return InterfaceSectionForSize(
        ChooseInterfaceSection(ClientSize{values.graphic.customWidth, values.graphic.customHeight}, candidates));
}

// Looks up x first and lets it steer the rest. The returned section is the one callers should use
// for settings that belong with the position, such as a bar's orientation.
WindowPosition ReadInterfacePosition(const std::filesystem::path& configPath, std::u16string_view keyX,
                                     std::u16string_view keyY)
{
    WindowPosition position;
    position.section = InterfaceSectionName(configPath);
    auto x = ReadLayoutValue(configPath, position.section, keyX);
    if (!x)
    {
        x = ReadLayoutValue(configPath, kFallbackInterfaceSection, keyX);
        if (x)
        {
            // Once x comes from the fallback section, y is looked up there as well, so a y left in
            // the sized section is not combined with a fallback x.
            position.section = kFallbackInterfaceSection;
        }
    }
    auto y = ReadLayoutValue(configPath, position.section, keyY);
    if (!y)
    {
        // The reverse mix is allowed: a sized x may be paired with a fallback y, and the reported
        // section then stays the sized one. If x was found nowhere, the section also stays the
        // sized one.
        y = ReadLayoutValue(configPath, kFallbackInterfaceSection, keyY);
    }
    position.x = ToInt(x);
    position.y = ToInt(y);
    return position;
}

// Unlike ReadInterfacePosition, this does not consult the fallback section and does not accept
// half a pair: if either value is missing or empty, the answer is nothing. The numbers are
// returned without limits applied.
std::optional<WindowPoint> ReadInterfaceIntPair(const std::filesystem::path& configPath,
                                                std::u16string_view keyX, std::u16string_view keyY)
{
    const std::u16string section = InterfaceSectionName(configPath);
    const auto x = ReadLayoutValue(configPath, section, keyX);
    const auto y = ReadLayoutValue(configPath, section, keyY);
    if (!x || !y)
    {
        return std::nullopt;
    }
    return WindowPoint{ConfigValueToInt(x, 0), ConfigValueToInt(y, 0)};
}

void WriteInterfaceIntPair(const std::filesystem::path& configPath, std::u16string_view keyX,
                           std::u16string_view keyY, std::optional<WindowPoint> pair)
{
    if (pair)
    {
        WritePair(configPath, keyX, keyY, *pair);
        return;
    }
    const std::u16string section = InterfaceSectionName(configPath);
    // Without a pair, both keys are passed with no value in a single write, so the two are handled
    // together.
    WriteOriginalConfigValues(configPath, {{section, std::u16string(keyX), std::nullopt},
                                           {section, std::u16string(keyY), std::nullopt}});
}

std::int32_t ClampWindowAxis(std::int32_t position, std::int32_t windowExtent, std::int32_t clientExtent)
{
    // The sum is formed in 64 bits because a stored position can be near the 32-bit limit, where
    // adding the window extent would overflow.
    if (static_cast<std::int64_t>(position) + windowExtent > clientExtent)
    {
        // This test comes before the limit at zero, so a window larger than the client can get a
        // negative position: position 0, extent 300 and client 200 give -100, which lines up the
        // far edges.
        return clientExtent - windowExtent;
    }
    return position < 0 ? 0 : position;
}

// The default is limited just like a stored position. The potion bar's default x of 548 with width
// 89 becomes 511 in a client 600 wide.
WindowPoint LoadWindowPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                               std::int32_t clientHeight, std::u16string_view keyX, std::u16string_view keyY,
                               WindowPoint defaultPosition, std::int32_t windowWidth,
                               std::int32_t windowHeight)
{
    const WindowPoint position = StoredOr(ReadInterfacePosition(configPath, keyX, keyY), defaultPosition);
    return Clamp(position, windowWidth, windowHeight, clientWidth, clientHeight);
}

// The client size is ignored, and the position is stored without limits. LoadWindowPosition
// applies them when it is read back.
void SaveWindowPosition(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                        std::u16string_view keyX, std::u16string_view keyY, WindowPoint position)
{
    WritePair(configPath, keyX, keyY, position);
}

WindowPoint ReadMinimapPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                std::int32_t clientHeight)
{
    const WindowPosition stored = ReadInterfacePosition(configPath, u"MINIMAP_POS_X", u"MINIMAP_POS_Y");
    WindowPoint position{clientWidth - 256, 128};
    // A negative x means that no position was chosen, and a missing coordinate discards the other
    // one too. The default is then used whole, {768, 128} at client width 1024. A negative y does
    // not count as unset and is merely raised to 0 below.
    if (stored.x && stored.y && *stored.x >= 0)
    {
        position = {*stored.x, *stored.y};
    }
    return Clamp(position, 150, 150, clientWidth, clientHeight);
}

void SaveMinimapPosition(const std::filesystem::path& configPath, std::int32_t clientWidth, std::int32_t,
                         WindowPoint position)
{
    // A negative x replaces both coordinates with the default for the current width, in line with
    // how ReadMinimapPosition treats such a value.
    if (position.first < 0)
    {
        position = {clientWidth - 256, 128};
    }
    WritePair(configPath, u"MINIMAP_POS_X", u"MINIMAP_POS_Y", position);
}

WindowPoint ReadPartyMiniBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                     std::int32_t clientHeight)
{
    // The bar limits y by the client height alone.
    return LoadWindowPosition(configPath, clientWidth, clientHeight, u"PARTYMINIBAR_POS_X",
                              u"PARTYMINIBAR_POS_Y", {100, 100}, 165, 0);
}

void SavePartyMiniBarPosition(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                              WindowPoint position)
{
    WritePair(configPath, u"PARTYMINIBAR_POS_X", u"PARTYMINIBAR_POS_Y", position);
}

WindowPoint ReadQuickSlotPotionPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                        std::int32_t clientHeight)
{
    return LoadWindowPosition(configPath, clientWidth, clientHeight, u"QUICKSLOTPOTION_POS_X",
                              u"QUICKSLOTPOTION_POS_Y", {548, 81}, 89, 53);
}

void SaveQuickSlotPotionPosition(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                                 WindowPoint position)
{
    WritePair(configPath, u"QUICKSLOTPOTION_POS_X", u"QUICKSLOTPOTION_POS_Y", position);
}

WindowPoint ReadStatusMiniBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                      std::int32_t clientHeight)
{
    RequireStatusViewport(clientWidth, clientHeight);
    return LoadWindowPosition(configPath, clientWidth, clientHeight, u"STATUSMINIBAR_POS_X",
                              u"STATUSMINIBAR_POS_Y", {0, 0}, 300, 84);
}

void SaveStatusMiniBarPosition(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                               WindowPoint position)
{
    WritePair(configPath, u"STATUSMINIBAR_POS_X", u"STATUSMINIBAR_POS_Y", position);
}

WindowPoint ReadStatusInfoBarPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                      std::int32_t clientHeight)
{
    RequireStatusViewport(clientWidth, clientHeight);
    return LoadWindowPosition(configPath, clientWidth, clientHeight, u"STATUSINFOBAR_POS_X",
                              u"STATUSINFOBAR_POS_Y", {256, 0}, 320, 58);
}

void SaveStatusInfoBarPosition(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                               WindowPoint position)
{
    WritePair(configPath, u"STATUSINFOBAR_POS_X", u"STATUSINFOBAR_POS_Y", position);
}

WindowPoint ReadStatusSheetPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                    std::int32_t clientHeight)
{
    // The sheet is 580 wide, so the default x of clientWidth - 596 leaves 16 free at the right
    // edge.
    return LoadWindowPosition(configPath, clientWidth, clientHeight, u"SHEET_STATUS_POS_X",
                              u"SHEET_STATUS_POS_Y", {clientWidth - 596, 150}, 580, 539);
}

void SaveStatusSheetPosition(const std::filesystem::path& configPath, std::int32_t clientWidth, std::int32_t,
                             std::optional<WindowPoint> position)
{
    // Without a position, the default is written out as plain numbers. It therefore no longer
    // follows later changes of the client width, apart from being limited on reading.
    WritePair(configPath, u"SHEET_STATUS_POS_X", u"SHEET_STATUS_POS_Y",
              position.value_or(WindowPoint{clientWidth - 596, 150}));
}

WindowPoint ReadGuildSheetPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                   std::int32_t clientHeight)
{
    const WindowPosition stored =
        ReadInterfacePosition(configPath, u"SHEET_GUILD_POS_X", u"SHEET_GUILD_POS_Y");
    // The coordinates are passed on as optionals, without a default here, so placing a sheet with
    // a missing axis is left to PlaceGuildSheetWindow.
    return PlaceGuildSheetWindow(stored.x, stored.y, clientWidth, clientHeight);
}

void SaveGuildSheetPosition(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                            WindowPoint position)
{
    WritePair(configPath, u"SHEET_GUILD_POS_X", u"SHEET_GUILD_POS_Y", position);
}

WindowPoint DefaultMapBoardPosition(std::int32_t clientWidth, std::int32_t clientHeight)
{
    // At 1024x768 this gives {242, 94}. In a low client the result can be negative, -50 for a
    // height of 480, and ReadMapBoardPosition passes it through its own limit afterwards.
    return {clientWidth / 2 - 270, clientHeight / 2 - 290};
}

WindowPoint ReadMapBoardPosition(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                 std::int32_t clientHeight)
{
    const WindowPoint position =
        StoredOr(ReadInterfacePosition(configPath, u"MAPBOARD_POS_X", u"MAPBOARD_POS_Y"),
                 DefaultMapBoardPosition(clientWidth, clientHeight));
    return ClampMapBoardPosition(position.first, position.second, clientWidth, clientHeight);
}

void SaveMapBoardPosition(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                          WindowPoint position)
{
    WritePair(configPath, u"MAPBOARD_POS_X", u"MAPBOARD_POS_Y", position);
}

QuickSlotLayout ReadQuickSlotLayout(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                    std::int32_t clientHeight)
{
    QuickSlotLayout layout;
    std::u16string mainSection;
    // This call has to come first, because it fills mainSection, from which the two shown flags
    // are read further down.
    layout.main =
        ReadQuickSlotBar(configPath, u"QUICKSLOT_POS_X", u"QUICKSLOT_POS_Y", u"QUICKSLOT_CHANGE",
                         {clientWidth / 2 - 223, 0}, false, clientWidth, clientHeight, &mainSection);
    layout.firstExtra =
        ReadQuickSlotBar(configPath, u"QUICKSLOTPLUS_POS_X", u"QUICKSLOTPLUS_POS_Y", u"QUICKSLOTPLUS_CHANGE",
                         {clientWidth - 53, 180}, true, clientWidth, clientHeight, nullptr);
    // The extra bars are vertical by default and 53 wide, so 106 is two widths from the right
    // edge. At client width 1024 they stand side by side at x 971 and 918.
    layout.secondExtra = ReadQuickSlotBar(configPath, u"QUICKSLOTPLUS2_POS_X", u"QUICKSLOTPLUS2_POS_Y",
                                          u"QUICKSLOTPLUS2_CHANGE", {clientWidth - 106, 180}, true,
                                          clientWidth, clientHeight, nullptr);
    // Both flags follow the section of the main bar, even when an extra bar's own position came
    // from another section.
    layout.firstExtraShown =
        ConfigValueToBool(ReadOriginalConfigValue(configPath, mainSection, u"QUICKSLOT_PLUS"), false);
    layout.secondExtraShown =
        ConfigValueToBool(ReadOriginalConfigValue(configPath, mainSection, u"QUICKSLOT_PLUS2"), false);
    return layout;
}

void WriteQuickSlotLayout(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                          const QuickSlotLayout& layout)
{
    const std::u16string section = InterfaceSectionName(configPath);
    WriteOriginalConfigValues(configPath,
                              {
                                  {section, u"QUICKSLOT_POS_X", WindowLayoutDecimal(layout.main.x)},
                                  {section, u"QUICKSLOT_POS_Y", WindowLayoutDecimal(layout.main.y)},
                                  {section, u"QUICKSLOT_CHANGE", LayoutFlagText(layout.main.vertical)},
                                  {section, u"QUICKSLOT_PLUS", LayoutFlagText(layout.firstExtraShown)},
                                  {section, u"QUICKSLOTPLUS_POS_X", WindowLayoutDecimal(layout.firstExtra.x)},
                                  {section, u"QUICKSLOTPLUS_POS_Y", WindowLayoutDecimal(layout.firstExtra.y)},
                                  {section, u"QUICKSLOTPLUS_CHANGE", LayoutFlagText(layout.firstExtra.vertical)},
                              });
    // The second extra bar goes out in a separate write after the main and first extra bar. Both
    // writes use the section found above, so the whole layout stays together.
    WriteOriginalConfigValues(configPath,
                              {
                                  {section, u"QUICKSLOT_PLUS2", LayoutFlagText(layout.secondExtraShown)},
                                  {section, u"QUICKSLOTPLUS2_POS_X", WindowLayoutDecimal(layout.secondExtra.x)},
                                  {section, u"QUICKSLOTPLUS2_POS_Y", WindowLayoutDecimal(layout.secondExtra.y)},
                                  {section, u"QUICKSLOTPLUS2_CHANGE", LayoutFlagText(layout.secondExtra.vertical)},
                              });
}

// Restores the revolver bar and works out its size, which depends on the page, the added slots and
// the orientation. These must be settled before the position can be limited.
RevolverSlotLayout ReadRevolverSlotLayout(const std::filesystem::path& configPath, std::int32_t clientWidth,
                                          std::int32_t clientHeight,
                                          const std::array<std::int32_t, 4>& pageSlotCounts)
{
    const WindowPosition stored =
        ReadInterfacePosition(configPath, u"REVOLVERSLOT_POS_X", u"REVOLVERSLOT_POS_Y");
    RevolverSlotLayout layout;
    const std::int32_t page =
        ConfigValueToInt(ReadOriginalConfigValue(configPath, stored.section, u"REVOLVERADDSLOT_PAGE"), 0);
    // The page becomes an index into the four entries of pageSlotCounts, so anything outside 0 to
    // 3 is turned into 0 here first.
    layout.addSlotPage = (page >= 0 && page <= 3) ? static_cast<std::uint8_t>(page) : 0;
    // The comparison is exact and case-sensitive, and a missing value compares unequal. The added
    // slots are therefore hidden, and the bar horizontal, unless the expected word is stored.
    layout.addSlotShown = ReadOriginalConfigValue(configPath, stored.section, u"REVOLVERADDSLOT") == u"ON";
    layout.vertical =
        ReadOriginalConfigValue(configPath, stored.section, u"REVOLVERSLOT_CHANGE") == u"VERTICAL";
    // Length of the bar with added slots, 40 per slot plus 36: a page with 10 slots gives 436.
    // Without added slots the fixed length of 158 is used instead.
    const std::int32_t length = pageSlotCounts[layout.addSlotPage] * 40 + 36;
    if (layout.vertical)
    {
        // Added slots double the thickness from 53 to 106. The horizontal case below uses the same
        // numbers with width and height exchanged.
        layout.width = layout.addSlotShown ? 106 : 53;
        layout.height = layout.addSlotShown ? length : 158;
    }
    else
    {
        layout.width = layout.addSlotShown ? length : 158;
        layout.height = layout.addSlotShown ? 106 : 53;
    }
    const WindowPoint position =
        Clamp(StoredOr(stored, {646, 77}), layout.width, layout.height, clientWidth, clientHeight);
    layout.x = position.first;
    layout.y = position.second;
    return layout;
}

void WriteRevolverSlotLayout(const std::filesystem::path& configPath, std::int32_t, std::int32_t,
                             const RevolverSlotLayout& layout)
{
    const std::u16string section = InterfaceSectionName(configPath);
    // The words written here have to match the ones ReadRevolverSlotLayout compares against letter
    // for letter. A page above 3 is stored as 0, the same rule that the read applies.
    WriteOriginalConfigValues(
        configPath,
        {
            {section, u"REVOLVERSLOT_POS_X", WindowLayoutDecimal(layout.x)},
            {section, u"REVOLVERSLOT_POS_Y", WindowLayoutDecimal(layout.y)},
            {section, u"REVOLVERADDSLOT_PAGE", WindowLayoutDecimal(layout.addSlotPage > 3 ? 0 : layout.addSlotPage)},
            {section, u"REVOLVERSLOT_CHANGE", layout.vertical ? u"VERTICAL" : u"HORIZONTAL"},
            {section, u"REVOLVERADDSLOT", layout.addSlotShown ? u"ON" : u"OFF"},
        });
}

// The page is stored per character, with the identity in decimal as the key. Nothing is returned
// for a missing or unusable value, so the caller can tell that apart from a stored page 0.
std::optional<std::uint8_t> ReadQuickSlotPlus2Page(const std::filesystem::path& configPath,
                                                   std::uint32_t characterIdentity)
{
    const auto value =
        ReadOriginalConfigValue(configPath, u"QUICKSLOT_PLUS2_PAGE", WindowLayoutDecimal(characterIdentity));
    // Exactly one character from 0 to 4 is accepted, so 03 is refused just like 5. The length is
    // tested before the first character is read, which keeps an empty value from being indexed.
    if (!value || value->size() != 1 || (*value)[0] < u'0' || (*value)[0] > u'4')
    {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>((*value)[0] - u'0');
}

// The page is written as given. ReadQuickSlotPlus2Page accepts 0 to 4, so a page has to lie in
// that range to be read back.
void WriteQuickSlotPlus2Page(const std::filesystem::path& configPath, std::uint32_t characterIdentity,
                             std::uint8_t page)
{
    WriteOriginalConfigValues(configPath,
                              {{u"QUICKSLOT_PLUS2_PAGE", WindowLayoutDecimal(characterIdentity), WindowLayoutDecimal(page)}});
}

// Merges both lists into one without duplicates, keeping the sizes that fit within the maximum on
// both axes, largest first. The result is empty if nothing fits.
std::vector<ClientSize> WindowedSizeChoices(const std::vector<ClientSize>& monitorModes,
                                            const std::vector<ClientSize>& standardResolutions,
                                            ClientSize maximum)
{
    std::vector<ClientSize> sizes;
    auto consider = [&](const ClientSize& size)
    {
        if (size.width >= 1 && size.width <= maximum.width && size.height >= 1 &&
            size.height <= maximum.height && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
        {
            sizes.push_back(size);
        }
    };
    std::for_each(monitorModes.begin(), monitorModes.end(), consider);
    std::for_each(standardResolutions.begin(), standardResolutions.end(), consider);
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const ClientSize& a, const ClientSize& b)
                     {
                         // The areas are computed in 64 bits so that large sizes cannot overflow.
                         // With equal areas the wider size comes first: 1600x900 goes before
                         // 1200x1200, both being 1440000.
                         const std::int64_t areaA = static_cast<std::int64_t>(a.width) * a.height;
                         const std::int64_t areaB = static_cast<std::int64_t>(b.width) * b.height;
                         return areaA != areaB ? areaA > areaB : a.width > b.width;
                     });
    return sizes;
}

} // namespace native
