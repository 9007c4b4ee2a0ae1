/*
 * Turns an item's definition, its instance data and the player's facts into a positioned list of
 * frames, icons and coloured text runs, or into plain text lines. LayoutItemTooltip first gathers
 * all numbers, then estimates the rows, because the height must be known before the panel can be
 * placed and its frame added; after that a row counter moves down as each line is written.
 * Estimate and drawing test the same conditions, so a new line needs a change in both.
 * ItemTooltipTextLines runs the same layout and regroups its text runs by their row number. Item
 * lookup, messages, wrapping and text widths come from TooltipServices.
 */
#include "client/features/items/item_tooltip.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace native
{
namespace
{

// Colours are 0xAARRGGBB: the top byte is the opacity, so kTipSocketFrame with 0x7F is about half
// transparent.
constexpr std::uint32_t kTipWhite = 0xFFFFFFFF;
constexpr std::uint32_t kTipYellow = 0xFFFFFF00;
constexpr std::uint32_t kTipRed = 0xFFFF0000;
constexpr std::uint32_t kTipOrange = 0xFFFF8700;
constexpr std::uint32_t kTipGrey = 0xFF808080;
constexpr std::uint32_t kTipGreen = 0xFF00FF40;
constexpr std::uint32_t kTipAmber = 0xFFFF8000;
constexpr std::uint32_t kTipGold = 0xFFC8A546;
constexpr std::uint32_t kTipSetBlue = 0xFF6699FF;
constexpr std::uint32_t kTipSetGrey = 0xFF646464;
constexpr std::uint32_t kTipSocketFrame = 0x7FB4B4B4;
constexpr std::array<std::uint32_t, 10> kTipGradeColours{0xFFFFFFFF, 0xFF80FFFF, 0xFF0080FF, 0xFF00FF40, 0xFFFFFF00,
                                                         0xFFFF8000, 0xFFC8C8FF, 0xFFFF00FF, 0xFF8000FF, 0xFFFF80FF};
// HP, SP, MP, then the six stats: where each craft bonus stands in the craft code.
constexpr std::array<std::uint8_t, 9> kTipCraftPositions{12, 16, 14, 0, 2, 4, 6, 8, 10};

bool TipOneOf(std::uint8_t value, std::initializer_list<std::uint8_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Grades 0 to 9 have a colour; a higher one gives opaque black instead of reading past the table.
std::uint32_t TipGradeColour(std::uint8_t grade)
{
    return grade < kTipGradeColours.size() ? kTipGradeColours[grade] : 0xFF000000;
}

// Halves runs of percent signs as a printf pass would: after one sign is erased the search goes on
// behind the one that stays, so "%%%%" becomes "%%" and not "%".
void TipCollapsePercents(std::string& text)
{
    for (std::size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 1))
    {
        text.erase(at, 1);
    }
}

// The search resumes behind the inserted value, so a value that contains the tag is not expanded
// again. The tag must not be empty, or the loop would not end.
std::string TipReplace(std::string text, const std::string& tag, const std::string& value)
{
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + value.size()))
    {
        text.replace(at, tag.size(), value);
    }
    return text;
}

std::string TipDateText(std::uint32_t packed)
{
    const PackedDateTime t{packed};
    return FormatText("%04u.%02u.%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
}

// Takes the largest part that still fits, again and again. The table must stay in falling order
// with the subtractive pairs in it: 14 gives X, then IV. Zero gives an empty text.
std::string RomanNumeral(std::uint32_t n)
{
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 13> kParts{
        {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"},
         {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}}};
    std::string out;
    for (const auto& [value, text] : kParts)
    {
        while (n >= value)
        {
            out += text;
            n -= value;
        }
    }
    return out;
}

// The element list of one panel being composed.
class TooltipComposer
{
  public:
    // Keeps a reference to the panel, which must outlive the composer.
    explicit TooltipComposer(TooltipPanel& panel) : panel_(panel) {}

    void addPanel(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
    {
        TooltipElement e;
        e.kind = static_cast<std::int32_t>(TooltipElementKind::FrameBox);
        e.x = x;
        e.y = y;
        e.width = w;
        e.height = h;
        e.colour = kTooltipPanelFill;
        e.secondColour = kTooltipPanelBorder;
        panel_.elements.push_back(std::move(e));
    }
    void addIcon(std::int32_t x, std::int32_t y, std::uint8_t type, std::uint8_t id)
    {
        TooltipElement e;
        e.kind = static_cast<std::int32_t>(TooltipElementKind::ItemIcon);
        e.x = x;
        e.y = y;
        e.width = 16;
        e.height = 16;
        e.colour = kTipWhite;
        e.itemType = type;
        e.itemId = id;
        panel_.elements.push_back(std::move(e));
    }
    void addSocketFrame(std::int32_t x, std::int32_t y)
    {
        TooltipElement e;
        e.kind = static_cast<std::int32_t>(TooltipElementKind::Marker);
        e.x = x;
        e.y = y;
        e.width = 16;
        e.height = 16;
        e.colour = kTipSocketFrame;
        panel_.elements.push_back(std::move(e));
    }
    // A text run whose "%%" become "%"; its group is its row unless one is given.
    void addText(std::int32_t x, std::int32_t y, std::uint32_t colour, std::string text, std::int32_t group)
    {
        TipCollapsePercents(text);
        addPlain(x, y, colour, std::move(text), group);
    }
    // Leaves percent signs as they are, which suits names and descriptions that never went through
    // a format. Without a group the run belongs to group 0.
    void addPlain(std::int32_t x, std::int32_t y, std::uint32_t colour, std::string text, std::int32_t group = 0)
    {
        TooltipElement e;
        e.kind = static_cast<std::int32_t>(TooltipElementKind::TextRun);
        e.x = x;
        e.y = y;
        e.colour = colour;
        e.textParameter = group;
        e.text = std::move(text);
        panel_.elements.push_back(std::move(e));
    }

  private:
    TooltipPanel& panel_;
};

// Sums collected before anything is drawn. The gem fields keep the gems' share apart, because the
// attack and defence lines show or colour it separately.
struct TipRunning
{
    std::uint32_t tier = 0;
    std::int64_t attack = 0;
    std::int64_t attackSpread = 0;
    std::int64_t defence1 = 0;
    std::int64_t defence2 = 0;
    std::array<std::int64_t, 9> values{}; // HP, SP, MP, six stats
    std::int64_t noteFlag = 0;
    std::int64_t extraBonus = 0;
    std::int64_t maxDurability = 0;
    std::int64_t gemDefence1 = 0;
    std::int64_t gemDefence2 = 0;
    std::int64_t gemAttack = 0;
    std::int64_t gemAttackSpread = 0;
    std::int64_t gemSpeed = 0;
    // Filled by socket, and only for gems whose definition was found; other sockets are drawn as
    // empty frames.
    std::array<std::optional<std::uint8_t>, 6> gemsShown{};
};

// Adds the panel of the item's set: the title with the worn count, the member names, then the
// bonuses. Members and bonus rows are counted in a first pass, since the frame goes in before the
// texts and needs its height.
void TipAddSetPanel(TooltipComposer& out, const TooltipRequest& q, const SetItem& set, std::int32_t x, std::int32_t y,
                    const TooltipServices& sv)
{
    const std::int32_t setX = (q.context == 8 || q.context == 11) ? x : x - 200;
    std::int32_t members = 0;
    std::int32_t total = 0;
    for (const SetItemMember& m : set.members)
    {
        members += (m.value1 != 0 && m.value2 != 0) ? 1 : 0;
        total += (m.value1 != 0 || m.value2 != 0) ? 1 : 0;
    }
    std::int32_t bonusRows = 0;
    std::vector<std::vector<std::string>> wrapped(set.bonuses.size());
    for (std::size_t i = 0; i < set.bonuses.size(); ++i)
    {
        if (set.bonuses[i])
        {
            wrapped[i] = sv.wrap(*set.bonuses[i], 185);
            bonusRows += static_cast<std::int32_t>(wrapped[i].size());
        }
    }
    out.addPanel(setX, y, 190, (5 + members + bonusRows) * 15 + 15);
    std::int32_t worn = 0;
    // Worn pieces are recognised by the set number in their own definition, not by the member
    // list, so two equal pieces in the equipped list count twice.
    for (const auto& [type, id] : q.equipped)
    {
        const TooltipItemInfo* info = sv.item(type, id);
        worn += (info != nullptr && info->fields.setId == set.setId) ? 1 : 0;
    }
    out.addText(setX + 10, y + 15, kTipGold, FormatText("%s (%d / %d)", set.name.c_str(), worn, total), 1);
    std::int32_t listed = 0;
    for (const SetItemMember& m : set.members)
    {
        // The first member with both numbers zero ends the list; one without a definition is only
        // skipped and leaves no gap, because listed does not advance.
        if (m.value1 == 0 && m.value2 == 0)
        {
            break;
        }
        const TooltipItemInfo* member = sv.item(static_cast<std::uint8_t>(m.value1), static_cast<std::uint8_t>(m.value2));
        if (member == nullptr)
        {
            continue;
        }
        const bool wears = std::find(q.equipped.begin(), q.equipped.end(),
                                     std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(m.value1),
                                                                           static_cast<std::uint8_t>(m.value2))) !=
                           q.equipped.end();
        out.addText(setX + 10, y + 45 + 15 * listed, wears ? kTipSetBlue : kTipSetGrey,
                    FormatText("- %s", member->name.c_str()), 3 + listed);
        ++listed;
    }
    // Rows are 15 pixels apart: the title is on row 1, members start on row 3, and one row stays
    // free before the bonuses. Four members fill rows 3 to 6, so the first bonus starts on row 8.
    std::int32_t m = 3 + listed + 1;
    for (std::size_t i = 0; i < set.bonuses.size(); ++i)
    {
        if (!set.bonuses[i])
        {
            continue;
        }
        const std::vector<std::string> rows = sv.wrap(*set.bonuses[i], 200);
        for (std::size_t j = 0; j < rows.size(); ++j)
        {
            // Entry i is lit when more than i pieces are worn: with 3 worn, entries 0, 1 and 2 are
            // yellow. The index counts empty entries too, so the position in set.bonuses carries
            // the meaning.
            out.addText(setX + 10, y + 15 * (m + static_cast<std::int32_t>(j)),
                        static_cast<std::int32_t>(i) < worn ? kTipYellow : kTipSetGrey, rows[j], 0);
        }
        m += static_cast<std::int32_t>(rows.size()) + 1;
    }
}

} // namespace

// Formats into a fixed buffer. The result is cut at 1023 characters, and a formatting error gives
// an empty text.
std::string FormatText(const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (written < 0)
    {
        return {};
    }
    // vsnprintf returns the length the full text would have had, so a text of 1500 characters
    // reports 1500 although only 1023 are in the buffer.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), 1023));
}

TooltipItemInfo MakeTooltipItemInfo(const ItemDefinition& definition)
{
    TooltipItemInfo info;
    info.name = definition.nameText;
    info.description = definition.descriptionText;
    info.fields = ReadItemRecordFields(definition);
    info.percentBonus = definition.finalValue;
    return info;
}

// Copies what the tooltip needs from an owned item. Setting present matters: without it the layout
// shows a durability of 0 and ignores the gems.
TooltipInstance TooltipInstanceOf(const InventoryItem& item)
{
    TooltipInstance instance;
    instance.durability = item.durability;
    instance.gems = item.gems;
    instance.craftCode = item.craftCode;
    instance.craftCodePresent = !CraftCodeText(item).empty();
    instance.periodStart = item.periodStart;
    instance.periodEnd = item.periodEnd;
    instance.requiredAmount = item.requiredAmount;
    instance.present = true;
    return instance;
}

// Reads the two digits at a position of the 20-digit craft code. A missing code, another length, a
// position above 18 or a character that is no digit gives 0, so callers need no check of their
// own.
std::int32_t CraftCodeField(const std::array<char, 21>& code, bool present, std::uint8_t position)
{
    const std::string_view text(code.data(), std::find(code.begin(), code.end(), '\0') - code.begin());
    if (!present || text.size() != 20 || position > 18)
    {
        return 0;
    }
    const char a = text[position], b = text[position + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
    {
        return 0;
    }
    std::int32_t value = (a - '0') * 10 + (b - '0');
    // HP, MP and SP are stored in hundreds: "03" at position 12 means 300.
    if (position == 12 || position == 14 || position == 16)
    {
        value *= 100;
    }
    // Step 50 counts as no step. Steps 1 to 50 and 51 upwards are two series, and 50 would be step
    // 0 of the second.
    if (position == 18 && value == 50)
    {
        value = 0;
    }
    return value;
}

// Four words repeat while the numeral rises after every fourth tier. Tier 6 takes message 5204 + 5
// % 4 = 5205 and numeral 5 / 4 + 1 = 2, "II". Tier 0 has a message of its own, which also keeps
// tier - 1 from wrapping.
std::string TierText(std::uint32_t tier, const TooltipServices& services)
{
    if (tier == 0)
    {
        return services.message(5270);
    }
    return FormatText("%s %s", services.message(5204 + (tier - 1) % 4).c_str(), RomanNumeral((tier - 1) / 4 + 1).c_str());
}

// Both step series show their own count: step 3 and step 53 both end in "[3]".
std::string TooltipTitleText(const std::string& name, std::int32_t step)
{
    if (step == 0)
    {
        return name;
    }
    return FormatText("%s [%d]", name.c_str(), step <= 50 ? step : step - 50);
}

std::string ArmourEnchantLabel(const TooltipServices& services)
{
    return FormatText("%s %s", services.message(5082).c_str(), services.message(485).c_str());
}

// Meant for steps above 50, each worth 5 points: step 53 gives 53 * 5 - 250 = 15.
std::string ArmourEnchantLine(std::int32_t step, const TooltipServices& services)
{
    return FormatText("%s +%d", ArmourEnchantLabel(services).c_str(), step * 5 - 250);
}

// Picks the colour by the length of the grouped text, commas included: "1,234" has 5 characters,
// "123,456" has 7 and "1,234,567" has 9. Lengths 8 and 12 have no case because grouping cannot
// produce them. A change to GroupedDecimal's separators would shift the colours.
std::uint32_t PriceTextColour(const std::string& text)
{
    switch (text.size())
    {
    case 5: return 0xFF80FFFF;
    case 6: return 0xFF0080FF;
    case 7: return 0xFF00FF40;
    case 9: return 0xFFFFFF00;
    case 10: return 0xFFFF8000;
    case 11: return 0xFFFF00FF;
    case 13: return 0xFF8000FF;
    default: return kTipWhite;
    }
}

std::string GroupedDecimal(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes in where the number of digits left is a multiple of three, except at the
        // very start: 1234567 gets one before the 2 and one before the 5, and 123 gets none.
        if (i != 0 && (digits.size() - i) % 3 == 0)
        {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

// Multiplies in long double and narrows to float only at the end, so a large integer is not first
// cut to float precision.
float MultiplyRounded(std::int64_t n, double f)
{
    if (n == 0 || f == 0.0)
    {
        return 0.0f;
    }
    return static_cast<float>(static_cast<long double>(n) * static_cast<long double>(f));
}

// Returns days since 1970-01-01 with the time of day as a fraction, noon being 0.5. A month
// outside 1 to 12 or a day of 0 gives 0.0.
double DayNumberOf(std::uint32_t packed)
{
    const PackedDateTime t{packed};
    if (t.month < 1 || t.month > 12 || t.day == 0)
    {
        return 0.0;
    }
    // Days from the civil calendar (proleptic Gregorian), counted from 1970-01-01.
    const std::int64_t m = t.month, d = t.day;
    // January and February count as the end of the year before, which puts the leap day last and
    // keeps the month formula regular.
    const std::int64_t y = static_cast<std::int64_t>(t.year) - (m <= 2 ? 1 : 0);
    const std::int64_t era = y / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 the sum is 4 * 146097 + 135080 - 719468 = 0.
    const std::int64_t days = era * 146097 + doe - 719468;
    return static_cast<double>(days) + (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
}

// Builds the whole panel in screen coordinates. The steps depend on each other: gems and craft
// code feed the row estimate, the estimate gives the height, the height limits y, and only then
// are elements added.
TooltipPanel LayoutItemTooltip(const TooltipRequest& q, const TooltipItemInfo& info, const TooltipFacts& facts,
                               const TooltipServices& sv)
{
    const ItemRecordFields& f = info.fields;
    const std::uint8_t kind = ItemKindOfType(q.type);
    const std::uint8_t slot = EquipSlotOfItemType(q.type);
    const bool tessera = q.type == 30 || q.type == 98;
    const bool noLevel = tessera || q.type == 95;
    const bool plain = noLevel || TipOneOf(q.type, {27, 99, 28, 29});
    // A reference view describes the item in general: it shows full durability and ignores the
    // instance's craft code.
    const bool referenceView = q.catalogueEntry || q.context == 5;

    // 2. Running values.
    TipRunning v;
    v.tier = f.tier;
    v.attack = f.attack;
    v.attackSpread = f.attackSpread;
    v.defence1 = f.defence1;
    v.defence2 = f.defence2;
    const bool noVitals = kind == 25 || kind == 100;
    for (std::size_t i = 0; i < 3; ++i)
    {
        v.values[i] = noVitals ? 0 : f.hpSpMp[i];
    }
    for (std::size_t i = 0; i < 6; ++i)
    {
        v.values[3 + i] = f.stats[i];
    }
    v.noteFlag = f.noteFlag;
    v.extraBonus = f.extraBonus;
    v.maxDurability = f.maxDurability;
    const std::int64_t durability = referenceView ? f.maxDurability : q.instance.present ? q.instance.durability : 0;

    // 3. Gems.
    const bool socketsShown = !((q.context == 9 && !facts.gmView) || TipOneOf(kind, {24, 25, 30, 39, 95, 100}));
    if (socketsShown && !q.catalogueEntry && q.instance.present)
    {
        for (std::size_t i = 0; i < 6; ++i)
        {
            const std::uint8_t gem = q.instance.gems[i];
            // A gem number is looked up as item type 30. Zero and unknown numbers add nothing.
            const TooltipItemInfo* g = gem != 0 ? sv.item(30, gem) : nullptr;
            if (g == nullptr)
            {
                continue;
            }
            const ItemRecordFields& gf = g->fields;
            v.gemSpeed += gf.speedCode;
            v.attack += gf.attack;
            v.gemAttack += gf.attack;
            v.attackSpread += gf.attackSpread;
            v.gemAttackSpread += gf.attackSpread;
            v.maxDurability += gf.maxDurability;
            for (std::size_t k = 0; k < 3; ++k)
            {
                v.values[k] += gf.hpSpMp[k];
            }
            for (std::size_t k = 0; k < 6; ++k)
            {
                v.values[3 + k] += gf.stats[k];
            }
            v.noteFlag += gf.noteFlag;
            v.extraBonus += gf.extraBonus;
            v.gemDefence1 += gf.defence1;
            v.gemDefence2 += gf.defence2;
            v.gemsShown[i] = gem;
            // A gem gives its tier to an item that has none, and two different tiers cancel to 0:
            // tier 5 with a gem of tier 6 shows no tier row. The sockets are taken in order, so a
            // later gem can set the tier again.
            if (v.tier == 0)
            {
                v.tier = gf.tier;
            }
            else if (gf.tier != 0 && gf.tier != v.tier)
            {
                v.tier = 0;
            }
        }
    }

    // 4. The craft code.
    const bool craftUsed = !referenceView && !TipOneOf(kind, {25, 30, 95, 100});
    const auto craft = [&](std::uint8_t position)
    { return craftUsed ? CraftCodeField(q.instance.craftCode, q.instance.craftCodePresent, position) : 0; };
    const std::int32_t step = craft(18);
    std::array<std::int32_t, 9> craftBonus{};
    for (std::size_t i = 0; i < 9; ++i)
    {
        craftBonus[i] = craft(kTipCraftPositions[i]);
    }

    // 5. The requirement verdict.
    int code = 0;
    // code names the refusal to print: 1 for race or class, 2 for mode, 3 for level, 11 for sex.
    // The first reason found stays; later checks write code only while it is 0.
    bool ok = RaceAllowsItem(f.raceCode, facts.race) && ClassAllowsItem(f.classFlags, facts.classIndex);
    code = ok ? 0 : 1;
    if (!ModeAllowsItem(f.minMode, facts.mode))
    {
        ok = false;
        code = code == 0 ? 2 : code;
    }
    const bool shortfall = (f.requirementKind == 1 && facts.level < q.instance.requiredAmount) ||
                           (f.requirementKind == 2 && facts.counter < q.instance.requiredAmount);
    // A shortfall has its own red line with the missing amount, so code is cleared and no general
    // refusal is printed for it. The level check below can still set 3.
    if (shortfall)
    {
        code = 0;
        ok = false;
    }
    bool usable = ok;
    bool levelDecided = false;
    if (!noLevel && f.requiredLevel != 0 && facts.level < f.requiredLevel)
    {
        if (code == 0)
        {
            code = 3;
            usable = false;
            levelDecided = true;
        }
        else
        {
            ok = false;
        }
    }
    if (!levelDecided)
    {
        ok = ok && SexAllowsItem(f.specialCode, facts.sex);
        usable = ok;
        if (!ok && code == 0 && f.requirementKind == 0)
        {
            code = 11;
        }
    }
    // These views and kinds show no refusal, whatever the checks above found.
    if (q.context == 9 || TipOneOf(kind, {25, 27, 28, 29, 30, 43, 94, 95, 100}))
    {
        usable = true;
        code = 0;
    }
    const bool refusalShown = !usable && code != 0;

    // 6. The row estimate.
    std::int32_t M = slot == kWeaponSlot ? 2 : 1;
    // M starts with the two weapon lines, attack and speed, or with one row for other items. Each
    // addition from here on stands for a line drawn further down under the same condition.
    M += v.tier != 0 ? 1 : 0;
    for (std::int64_t value : v.values)
    {
        M += value != 0 ? 1 : 0;
    }
    M += (v.noteFlag != 0 ? 1 : 0) + (v.extraBonus != 0 ? 1 : 0);
    // A period takes six rows: a blank, a rule, the length, the start, the end and another rule.
    M += q.instance.periodEnd != 0 ? 6 : 0;
    M += shortfall ? 1 : 0;
    std::int32_t O = M;
    if (q.catalogueEntry)
    {
        O += f.price != 0 ? 1 : 0;
        if (q.mapNumber == 51 || q.mapNumber == 52)
        {
            O += (q.type == 30 || q.type == 95 || q.type == 98) ? 3 : 1;
        }
    }
    else if (q.context == 3 || q.context == 4)
    {
        O += 2;
    }
    else if (q.remoteMode)
    {
        O += f.altPrice != 0 ? 1 : 0;
    }
    else
    {
        O += (f.price != 0 && q.context != 11) ? 1 : 0;
    }
    const std::vector<std::string> description = sv.wrap(info.description, 185);
    O += static_cast<std::int32_t>(description.size());
    O += v.maxDurability != 0 ? 1 : 0;
    if (tessera)
    {
        O += (f.requiredLevel != 0) + (f.raceCode != 0) + (f.minMode != 0) + (f.tesseraExtra != 0);
        for (std::uint8_t flag : f.classFlags)
        {
            O += flag != 0 ? 1 : 0;
        }
    }
    O += v.defence2 != 0 ? 1 : 0;
    O += (!noLevel && f.requiredLevel != 0) ? 1 : 0;
    O += refusalShown ? 1 : 0;
    // A craft bonus needs a row only where the item has no such value; otherwise it is printed
    // behind the value on the same row.
    for (std::size_t i = 0; i < 9; ++i)
    {
        O += (v.values[i] == 0 && craftBonus[i] != 0) ? 1 : 0;
    }
    O += (craftUsed && CraftCodeField(q.instance.craftCode, q.instance.craftCodePresent, 18) > 50) ? 1 : 0;
    // A remembered count replaces the estimate entirely, extra lines included, so it must already
    // cover them. The count used is returned in lineCount.
    const std::int32_t rows = (q.useRememberedRows && q.rememberedRows >= 1)
                                  ? q.rememberedRows
                                  : O + static_cast<std::int32_t>(q.extraLines.size());
    const bool socketRow = socketsShown && !plain && f.socketCount != 0;
    // Ten rows with sockets give 10 * 15 + 60 + 20 = 230 pixels.
    const std::int32_t height = rows * 15 + 60 + (socketRow ? 20 : 0);

    // 7. Placement.
    const bool s = f.setId != 0;
    std::int32_t x = q.isComparison ? q.anchorX - (q.mainHasSetPanel ? 608 : 408) - (s ? 200 : 0)
                                    : q.anchorX - (s ? 400 : 200);
    if (x < 0)
    {
        // Below this limit the main panel had no room on the left either and moved to the right,
        // so the comparison goes beyond it. With no sets and the anchor at 100, 100 - 408 = -308
        // is below -208: the main panel stands at 108 and this one at 316. With the anchor at 300
        // the main panel fits on the left, and the comparison takes 308.
        if (q.isComparison && x < (s ? -408 : -208))
        {
            x = q.anchorX + (q.mainHasSetPanel ? 416 : 216);
        }
        else
        {
            x = q.anchorX + 8;
        }
        // On the right side the set panel still goes to the left of this one, so the item panel
        // moves over by 200 to leave it room.
        if (x > 0 && s)
        {
            x += 200;
        }
    }
    // The last word on x and y belongs to the screen edge: the panel is pushed back by its full
    // width or height.
    if (x + 200 > q.screenWidth)
    {
        x = q.screenWidth - 200;
    }
    std::int32_t y = std::max(q.anchorY, 0);
    if (y + height > q.screenHeight)
    {
        y = q.screenHeight - height;
    }

    TooltipPanel panel;
    TooltipComposer out(panel);
    // 8. The frame.
    if (slot != kNoEquipSlot && q.context != 100)
    {
        out.addPanel(x, y - 20, 120, 15);
        out.addIcon(x + 105, y - 14, q.type, q.typeId);
    }
    out.addPanel(x, y, 200, height);
    const std::int32_t L = x + 10;
    // The refusal is drawn much later but always on the first row, so the counter starts behind
    // it.
    std::int32_t r = refusalShown ? 1 : 0;
    const auto line = [&](std::uint32_t colour, const std::string& text)
    {
        // The row number doubles as the group, which lets ItemTooltipTextLines find the runs that
        // share a line.
        out.addText(L, y + 40 + 15 * r, colour, text, r);
        ++r;
    };
    const auto msg = [&](std::uint32_t number) { return sv.message(number); };

    // 9.1 The first lines.
    if (tessera)
    {
        line(kTipWhite, msg(5181));
        const auto effect = [&](bool present, std::uint32_t number)
        {
            if (present)
            {
                line(kTipWhite, msg(number));
            }
        };
        effect(f.requiredLevel != 0, 5182);
        effect(f.raceCode != 0, 5183);
        for (std::size_t i = 0; i < 6; ++i)
        {
            effect(f.classFlags[i] != 0, 5184 + static_cast<std::uint32_t>(i));
        }
        effect(f.minMode != 0, 5190);
        effect(f.tesseraExtra != 0, 5381);
    }
    else if (slot == kWeaponSlot)
    {
        const std::int64_t level = f.requiredLevel;
        std::int64_t bonus = 0;
        // Only steps 1 to 50 raise a weapon's attack, and the value table is read only up to step
        // 20; later steps use 0 there. With attack 100, level 10 and value 7: half is 5000, the
        // product (5000 + 1500) * 7 = 45500, and 4.55 + 1.5 is cut to a bonus of 6.
        if (step >= 1 && step <= 50)
        {
            const std::int32_t half = static_cast<std::int32_t>(f.attack * (110 - level) / 2);
            const std::int32_t value = step <= 20 ? facts.enchantValues[static_cast<std::size_t>(step)] : 0;
            // The product is taken in unsigned 32-bit arithmetic, where overflow wraps by rule
            // instead of being undefined as it is for signed numbers.
            const std::int32_t product =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(half + (110 - level) * 15) * static_cast<std::uint32_t>(value));
            bonus = static_cast<std::int64_t>(MultiplyRounded(product, 0.0001) + MultiplyRounded(40 - level, 0.05));
        }
        // The minimum starts again from f.attack with the gem share added once; the maximum adds
        // both spreads on top.
        const std::int64_t minimum = f.attack + bonus + v.gemAttack;
        const std::int64_t maximum = minimum + f.attackSpread + v.gemAttackSpread;
        const std::uint32_t c = v.gemAttack != 0 ? kTipYellow : kTipWhite;
        if (step == 0)
        {
            line(c, FormatText("%s %4d", msg(5191).c_str(), static_cast<int>(minimum)) +
                        FormatText(" -%4d", static_cast<int>(maximum)));
        }
        else
        {
            // An enchanted weapon uses two runs on one row, so that the label keeps its colour
            // while the numbers are yellow. The second starts behind the measured label.
            const std::string label = msg(5191);
            out.addText(L, y + 40 + 15 * r, c, label, r);
            out.addText(x + sv.width(label) + 25, y + 40 + 15 * r, kTipYellow,
                        FormatText("%4d", static_cast<int>(minimum)) + FormatText(" -%4d", static_cast<int>(maximum)), r);
            ++r;
        }
        // The sum is kept within a byte. Speeds 0 to 8 have messages of their own, 5192 to 5200,
        // and all from 9 up share 5201.
        const std::int64_t speed = (f.speedCode + v.gemSpeed) % 256;
        line(v.gemSpeed != 0 && speed < 10 ? kTipYellow : kTipWhite,
             msg(speed <= 9 ? 5192 + static_cast<std::uint32_t>(speed) : 5201));
    }
    else
    {
        if (v.defence1 != 0)
        {
            std::string text = FormatText("%s %d", msg(5202).c_str(), static_cast<int>(v.defence1));
            if (v.gemDefence1 != 0)
            {
                text += FormatText(" +%3d", static_cast<int>(v.gemDefence1));
            }
            line(kTipWhite, text);
        }
        if (v.defence2 != 0)
        {
            std::string text = FormatText("%s %d", msg(5203).c_str(), static_cast<int>(v.defence2));
            if (v.gemDefence2 != 0)
            {
                text += FormatText(" +%3d", static_cast<int>(v.gemDefence2));
            }
            line(kTipWhite, text);
        }
    }
    // 9.2 The tier.
    if (v.tier != 0 && f.specialCode != 46)
    {
        line(kTipYellow, TierText(v.tier, sv));
    }
    // 9.3 The stats with their craft bonuses.
    const auto statText = [&](std::size_t entry, std::int64_t value)
    {
        if (entry < 3)
        {
            return FormatText("%s%s +%d", msg(5208).c_str(), msg(416 + static_cast<std::uint32_t>(entry)).c_str(),
                              static_cast<int>(value));
        }
        return FormatText("%s +%3d", msg(474 + static_cast<std::uint32_t>(entry - 3)).c_str(), static_cast<int>(value));
    };
    // Rows with a value come first, with any craft bonus in orange behind them; the loop after
    // this one adds the bonuses that have no value to stand behind.
    for (std::size_t i = 0; i < 9; ++i)
    {
        if (v.values[i] == 0)
        {
            continue;
        }
        const std::string text = statText(i, v.values[i]);
        out.addText(L, y + 40 + 15 * r, kTipYellow, text, r);
        if (craftBonus[i] != 0)
        {
            out.addText(x + 15 + sv.width(text), y + 40 + 15 * r, kTipOrange,
                        FormatText(i < 3 ? "+%d" : "+%3d", craftBonus[i]), r);
        }
        ++r;
    }
    for (std::size_t i = 0; i < 9; ++i)
    {
        if (v.values[i] == 0 && craftBonus[i] != 0)
        {
            line(kTipOrange, statText(i, craftBonus[i]));
        }
    }
    // 9.4 - 9.7.
    if (v.noteFlag != 0)
    {
        line(kTipYellow, msg(5209));
    }
    if (v.extraBonus != 0)
    {
        line(kTipYellow, FormatText("%s %d", ArmourEnchantLabel(sv).c_str(), static_cast<int>(v.extraBonus)));
    }
    if (info.percentBonus > 0)
    {
        // FormatText turns the four percent signs into two, and addText turns those into one, so
        // the panel shows "+10%".
        line(kTipYellow, FormatText("%s +%d%%%%", msg(5636).c_str(), 10));
    }
    if (!noLevel)
    {
        if (f.requiredLevel != 0)
        {
            line(facts.level < f.requiredLevel ? kTipRed : kTipWhite,
                 FormatText("%s %5d", msg(5211).c_str(), static_cast<int>(f.requiredLevel)));
        }
        if (shortfall)
        {
            const std::uint32_t compared = f.requirementKind == 1 ? facts.level : facts.counter;
            // Shows what is missing, not what is required: 50 required and 42 reached prints 8.
            // The shortfall test ensures that the subtraction cannot go below zero.
            line(kTipRed, FormatText("%s %5d", msg(f.requirementKind == 1 ? 894 : 895).c_str(),
                                     static_cast<int>(q.instance.requiredAmount - compared)));
        }
    }
    // 9.8 - 9.11: the tab label, the title, the enchant line, the refusal.
    if (slot != kNoEquipSlot)
    {
        if (q.isComparison)
        {
            out.addPlain(x + 9, y - 12, kTipGreen, msg(6541));
        }
        else if (q.context != 100)
        {
            out.addPlain(x + 9, y - 12, kTipAmber, msg(6542));
        }
    }
    // Title and tab labels have fixed places above the rows and do not move the counter.
    out.addPlain(L, y + 10, TipGradeColour(f.grade), TooltipTitleText(info.name, step));
    if (slot != kWeaponSlot && step > 50)
    {
        out.addPlain(L, y + 25, TipGradeColour(f.grade), ArmourEnchantLine(step, sv));
    }
    if (refusalShown)
    {
        const std::uint32_t number = code == 1 ? 5383 : code == 2 ? 5384 : code == 3 ? 5385 : 5422;
        // Group -1 makes the refusal a line of its own in the text version, even beside runs of
        // the first row.
        out.addText(L, y + 40, kTipRed, msg(number), -1);
    }
    // 9.12 Prices.
    const auto priceLine = [&](std::uint32_t number, std::uint64_t amount, std::optional<std::uint32_t> colour)
    {
        const std::string digits = GroupedDecimal(amount);
        // Prices and the durability line sit 5 pixels lower than the rows above. Without a given
        // colour, the length of the number decides it.
        out.addText(L, y + 45 + 15 * r, colour ? *colour : PriceTextColour(digits),
                    FormatText("%s : %s", msg(number).c_str(), digits.c_str()), r);
        ++r;
    };
    if (!q.catalogueEntry && (q.context == 3 || q.context == 4))
    {
        priceLine(5218, f.price, kTipGrey);
        // Widened before multiplying, so 100,000 pieces at 100,000 each give 10,000,000,000
        // instead of wrapping at 32 bits.
        const std::uint64_t total = static_cast<std::uint64_t>(q.count) * q.unitPrice;
        if (q.context == 3)
        {
            priceLine(5219, total, std::nullopt);
        }
        else
        {
            priceLine(5220, total, facts.gold < q.unitPrice ? std::optional<std::uint32_t>(kTipRed) : std::nullopt);
        }
    }
    else if (q.catalogueEntry && f.price != 0)
    {
        std::optional<std::uint32_t> colour;
        if (facts.gold < f.price)
        {
            colour = kTipRed;
        }
        else if (q.mapNumber == 51 || q.mapNumber == 52)
        {
            colour = kTipWhite;
        }
        priceLine(5220, f.price, colour);
    }
    else if (q.remoteMode && f.altPrice != 0)
    {
        priceLine(5219, f.altPrice, std::nullopt);
    }
    else if (!q.catalogueEntry && !q.remoteMode && f.price != 0 && q.context != 11)
    {
        priceLine(5220, f.price, std::nullopt);
    }
    // 9.13 Durability.
    if (!plain && v.maxDurability != 0)
    {
        out.addText(L, y + 45 + 15 * r, kTipWhite,
                    FormatText("%s : %d/%d", msg(5221).c_str(), static_cast<int>(durability), static_cast<int>(v.maxDurability)), r);
        ++r;
    }
    // 9.14 The period.
    if (q.instance.periodEnd != 0)
    {
        line(kTipWhite, "");
        line(kTipWhite, "-----------------------");
        if (f.periodKind == 1 || f.periodKind == 2)
        {
            // Part days are dropped: from noon on the 1st to 06:00 on the 8th is 6.75 days and
            // prints 6.
            const double days = DayNumberOf(q.instance.periodEnd) - DayNumberOf(q.instance.periodStart);
            line(kTipWhite, TipReplace(msg(f.periodKind == 1 ? 890 : 889), "<v>", std::to_string(static_cast<std::int64_t>(days))));
        }
        else
        {
            // The blank keeps the period at the six rows that were estimated.
            line(kTipWhite, "");
        }
        line(kTipWhite, TipReplace(msg(891), "<b>", TipDateText(q.instance.periodStart)));
        line(kTipWhite, TipReplace(msg(892), "<b>", TipDateText(q.instance.periodEnd)));
        line(kTipWhite, "-----------------------");
    }
    // 9.15 - 9.18.
    if (facts.gmView && facts.showItemNumbers)
    {
        out.addText(L, y + 45 + 15 * r, kTipWhite, FormatText("Category: %d, Number: %d", q.type, q.typeId), r);
        ++r;
    }
    // The counter stays put during the loop because i is added to it; it moves past the
    // description once, afterwards.
    for (std::size_t i = 0; i < description.size(); ++i)
    {
        out.addPlain(L, y + 50 + 15 * (r + static_cast<std::int32_t>(i)), kTipWhite, description[i]);
    }
    r += static_cast<std::int32_t>(description.size());
    for (const std::string& extra : q.extraLines)
    {
        out.addPlain(L, y + 53 + 15 * r, kTipGold, extra);
        ++r;
    }
    if (socketRow)
    {
        for (std::int32_t i = 0; i < f.socketCount; ++i)
        {
            const std::int32_t sx = L + 20 * i, sy = y + 53 + 15 * r;
            // The count of sockets comes from the definition, while gemsShown has six places, so
            // the index is checked before it is read.
            if (i < 6 && v.gemsShown[static_cast<std::size_t>(i)])
            {
                out.addIcon(sx, sy, 30, *v.gemsShown[static_cast<std::size_t>(i)]);
            }
            else
            {
                out.addSocketFrame(sx, sy);
            }
        }
    }
    // 10. Texts after every panel, icon and frame.
    std::stable_partition(panel.elements.begin(), panel.elements.end(), [](const TooltipElement& e)
                          { return e.kind != static_cast<std::int32_t>(TooltipElementKind::TextRun); });
    // 11. The set panel.
    if (s)
    {
        // Added after the sorting above, so the set panel's frame comes behind the main panel's
        // texts but ahead of its own. A missing set lookup or an unknown set simply leaves this
        // panel out.
        if (const SetItem* set = sv.set ? sv.set(f.setId) : nullptr)
        {
            TooltipPanel setPanel;
            TooltipComposer setOut(setPanel);
            TipAddSetPanel(setOut, q, *set, x, y, sv);
            panel.elements.insert(panel.elements.end(), setPanel.elements.begin(), setPanel.elements.end());
        }
    }
    panel.visible = 1;
    panel.x = x;
    panel.y = y;
    panel.lineCount = rows;
    panel.layoutValues = {r, s ? 1 : 0};
    return panel;
}

// Gives the tooltip as numbered lines of text and the number of the line after the last. A null
// info gives no lines and 0.
std::pair<std::vector<TooltipTextLine>, std::int32_t> ItemTooltipTextLines(const TooltipRequest& request,
                                                                           const TooltipItemInfo* info,
                                                                           const TooltipFacts& facts,
                                                                           const TooltipServices& services)
{
    std::vector<TooltipTextLine> lines;
    if (info == nullptr)
    {
        return {lines, 0};
    }
    std::int32_t step = 0;
    const std::string_view code(request.instance.craftCode.data(),
                                std::find(request.instance.craftCode.begin(), request.instance.craftCode.end(), '\0') -
                                    request.instance.craftCode.begin());
    // The step is read from the code directly, so the title shows it even in views where the
    // layout ignores the craft code.
    if (request.instance.craftCodePresent && code.size() == 20 && code[18] >= '0' && code[18] <= '9' &&
        code[19] >= '0' && code[19] <= '9')
    {
        step = (code[18] - '0') * 10 + (code[19] - '0');
        step = step == 50 ? 0 : step;
    }
    const std::uint8_t grade = info->fields.grade;
    const std::uint32_t colour = grade < 10 ? TipGradeColour(grade) : grade == 10 ? 0xFF8000FF : 0xFF000000;
    lines.push_back({0, 0, colour, TooltipTitleText(info->name, step)});
    if (step > 50)
    {
        lines.push_back({1, 0, colour, ArmourEnchantLine(step, services)});
    }
    std::int32_t D = static_cast<std::int32_t>(lines.size()) + 1;
    const TooltipPanel layout = LayoutItemTooltip(request, *info, facts, services);
    std::int32_t previous = 0;
    for (const TooltipElement& e : layout.elements)
    {
        if (e.kind != static_cast<std::int32_t>(TooltipElementKind::TextRun))
        {
            continue;
        }
        // A new group starts a new line, so a weapon's label and its numbers stay together. Group
        // -1 starts one each time.
        if (e.textParameter != previous || e.textParameter == -1)
        {
            ++D;
            previous = e.textParameter;
        }
        // The offset is relative to the item panel, so texts of a set panel to its left get a
        // negative one.
        lines.push_back({D, e.x - layout.x, e.colour, e.text});
    }
    D += 2;
    const std::vector<std::string> rows = services.wrap(info->description, 200);
    for (std::size_t j = 0; j < rows.size(); ++j)
    {
        lines.push_back({D + static_cast<std::int32_t>(j), 0, kTipWhite, rows[j]});
    }
    D += static_cast<std::int32_t>(rows.size());
    return {lines, D};
}

} // namespace native
