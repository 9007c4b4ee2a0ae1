/*
 * Builds tooltips from small hand-made items and compares the resulting texts, colours and
 * positions with fixed values. A fixture supplies the lookups, the message texts and the text
 * measuring, so an expected string such as "M5195" names the message that was chosen and a pixel
 * offset follows from character counts. The tests change a request, lay the panel out again and
 * search its elements by exact text. They cover weapon and armour enhancement, refusals, price
 * colours, timed items, set panels and the order of the drawn elements.
 */
#include "client/features/items/item_tooltip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace native
{
namespace
{

// Message n reads "M<n>"; a text is 6 pixels a character; wrapping keeps each text on one row.
struct TooltipFixture
{
    // Keyed by type in the high byte and type id in the low byte, as the item service looks them
    // up.
    std::map<std::uint16_t, TooltipItemInfo> items;
    std::vector<SetItem> sets;
    TooltipServices services;
    TooltipFacts facts;

    TooltipFixture()
    {
        // The lambdas capture this, so a copied fixture would still look into the original's items
        // and sets. Each test therefore builds its own fixture and uses it in place.
        services.item = [this](std::uint8_t type, std::uint8_t id) -> const TooltipItemInfo*
        {
            auto found = items.find(static_cast<std::uint16_t>(type << 8 | id));
            return found == items.end() ? nullptr : &found->second;
        };
        services.set = [this](std::uint16_t id) -> const SetItem*
        {
            for (const SetItem& set : sets)
                if (set.setId == id)
                    return &set;
            return nullptr;
        };
        services.message = [](std::uint32_t n) { return "M" + std::to_string(n); };
        services.width = [](const std::string& text) { return static_cast<std::int32_t>(text.size() * 6); };
        // An empty text gives no row at all instead of one blank row, which matters to tests that
        // count rows.
        services.wrap = [](const std::string& text, std::int32_t) {
            return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
        };
        // Level 30 lies between the two required levels used below: the sword's 10 is met and the
        // helmet's 40 is not.
        facts.level = 30;
        facts.classIndex = 1;
    }

    TooltipRequest request(std::uint8_t type, std::uint8_t id) const
    {
        TooltipRequest q;
        q.type = type;
        q.typeId = id;
        q.anchorX = 600;
        q.anchorY = 100;
        q.screenWidth = 1024;
        q.screenHeight = 768;
        return q;
    }

    // Keeps only text runs, in element order, so that repeated lines can be counted; find stops at
    // the first match.
    static std::vector<std::string> texts(const TooltipPanel& panel)
    {
        std::vector<std::string> out;
        for (const TooltipElement& e : panel.elements)
            if (e.kind == static_cast<std::int32_t>(TooltipElementKind::TextRun))
                out.push_back(e.text);
        return out;
    }
    // Returns a pointer into the panel's own elements, valid only as long as that panel lives and
    // is not reassigned. The whole text must match, so a changed space makes the search fail.
    static const TooltipElement* find(const TooltipPanel& panel, const std::string& text)
    {
        for (const TooltipElement& e : panel.elements)
            if (e.text == text)
                return &e;
        return nullptr;
    }
};

TooltipItemInfo Weapon()
{
    TooltipItemInfo sword;
    sword.name = "Sword";
    sword.fields.requiredLevel = 10;
    sword.fields.classFlags = {1, 1, 1, 1, 1, 1};
    sword.fields.attack = 100;
    sword.fields.attackSpread = 20;
    sword.fields.speedCode = 3;
    sword.fields.maxDurability = 500;
    sword.fields.price = 1000;
    return sword;
}

// Copies at most 21 characters and leaves the rest zero. A 20-character code thus ends in a zero,
// while a 21-character one fills the array and has no terminator, which is how the tests produce a
// code that is too long.
std::array<char, 21> Craft(const char* text)
{
    std::array<char, 21> code{};
    std::copy_n(text, std::min<std::size_t>(std::strlen(text), 21), code.begin());
    return code;
}

TEST(ItemTooltip, WeaponAttackLinesWithAndWithoutEnhancement)
{
    TooltipFixture t;
    const TooltipItemInfo sword = Weapon();
    TooltipRequest q = t.request(45, 1);
    q.instance.present = true;
    // Current durability comes from the instance and the maximum from the item's fields, hence
    // 321/500.
    q.instance.durability = 321;
    TooltipPanel plain = LayoutItemTooltip(q, sword, t.facts, t.services);
    ASSERT_TRUE(plain.visible);
    EXPECT_NE(TooltipFixture::find(plain, "M5191  100 - 120"), nullptr);
    EXPECT_NE(TooltipFixture::find(plain, "M5195"), nullptr); // speed 3
    EXPECT_NE(TooltipFixture::find(plain, "M5221 : 321/500"), nullptr);
    EXPECT_NE(TooltipFixture::find(plain, "M5220 : 1,000"), nullptr);
    EXPECT_EQ(TooltipFixture::find(plain, "M5220 : 1,000")->colour, 0xFF80FFFFu);
    EXPECT_EQ(TooltipFixture::find(plain, "Sword")->colour, 0xFFFFFFFFu);

    // Step 20 uses enchantValues[20]: half = 100*100/2 = 5000; (5000+1500)*v*0.0001 + 30*0.05.
    t.facts.enchantValues[20] = 100;
    // The last two digits hold the step, here 20. With the value 100 the formula gives 6500 * 100
    // * 0.0001 = 65 plus 1.5, so 66.5; the panel shows 66 more at both ends, 100 - 120 becoming
    // 166 - 186.
    q.instance.craftCode = Craft("00000000000000000020");
    q.instance.craftCodePresent = true;
    TooltipPanel enhanced = LayoutItemTooltip(q, sword, t.facts, t.services);
    const TooltipElement* label = TooltipFixture::find(enhanced, "M5191");
    // ASSERT ends the test here, because the checks below dereference the pointer.
    ASSERT_NE(label, nullptr);
    const TooltipElement* numbers = TooltipFixture::find(enhanced, " 166 - 186");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->colour, 0xFFFFFF00u);
    // The label "M5191" is 5 characters of 6 pixels, and the numbers start 25 pixels after it, as
    // a separate run on the same row so that they can have their own colour.
    EXPECT_EQ(numbers->x, enhanced.x + 5 * 6 + 25);
    EXPECT_EQ(numbers->y, label->y);
    EXPECT_NE(TooltipFixture::find(enhanced, "Sword [20]"), nullptr);

    // Codes of 19 or 21 characters give no step and no bonus.
    for (const char* bad : {"0000000000000000002", "000000000000000000201"})
    {
        q.instance.craftCode = Craft(bad);
        const TooltipPanel p = LayoutItemTooltip(q, sword, t.facts, t.services);
        EXPECT_NE(TooltipFixture::find(p, "Sword"), nullptr) << bad;
        EXPECT_NE(TooltipFixture::find(p, "M5191  100 - 120"), nullptr) << bad;
    }
}

TEST(ItemTooltip, ArmourStepsRefusalsAndTexts)
{
    TooltipFixture t;
    TooltipItemInfo helmet;
    helmet.name = "Helmet";
    helmet.fields.defence1 = 12;
    helmet.fields.requiredLevel = 40;
    helmet.fields.classFlags = {1, 1, 1, 1, 1, 1};
    helmet.fields.grade = 4;
    TooltipRequest q = t.request(16, 1);
    q.instance.present = true;
    // For armour the final digits 51 read as step 1, shown as [1] in the title and as +5 in the
    // enchantment line.
    q.instance.craftCode = Craft("00000000000000000051");
    q.instance.craftCodePresent = true;
    const TooltipPanel p = LayoutItemTooltip(q, helmet, t.facts, t.services);
    EXPECT_NE(TooltipFixture::find(p, "Helmet [1]"), nullptr);
    EXPECT_EQ(TooltipFixture::find(p, "Helmet [1]")->colour, 0xFFFFFF00u);
    EXPECT_NE(TooltipFixture::find(p, "M5082 M485 +5"), nullptr);
    const TooltipElement* refusal = TooltipFixture::find(p, "M5385"); // level too low
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->textParameter, -1);
    EXPECT_EQ(TooltipFixture::find(p, "M5211    40")->colour, 0xFFFF0000u);
    EXPECT_NE(TooltipFixture::find(p, "M6542"), nullptr); // the slot tab
    // Another player's equipment never shows a refusal.
    q.context = 9;
    EXPECT_EQ(TooltipFixture::find(LayoutItemTooltip(q, helmet, t.facts, t.services), "M5385"), nullptr);

    EXPECT_EQ(TierText(1, t.services), "M5204 I");
    EXPECT_EQ(TierText(14, t.services), "M5205 IV");
    EXPECT_EQ(TierText(0, t.services), "M5270");
    for (const auto& [amount, colour] : {std::pair{999u, 0xFFFFFFFFu}, {1000u, 0xFF80FFFFu}, {1000000u, 0xFFFFFF00u}})
    {
        EXPECT_EQ(PriceTextColour(GroupedDecimal(amount)), colour) << amount;
    }
    // Fields are two digits wide and start at the given position. At 18 the digits "50" read as 0;
    // at 12 the digits "07" read as 700. A character that is not a digit makes the field 0.
    EXPECT_EQ(CraftCodeField(Craft("01020304050607080950"), true, 18), 0);
    EXPECT_EQ(CraftCodeField(Craft("01020304050607080950"), true, 12), 700);
    EXPECT_EQ(CraftCodeField(Craft("0102030405060708095x"), true, 18), 0);
}

TEST(ItemTooltip, PeriodRowsPlacementAndSetPanel)
{
    TooltipFixture t;
    TooltipItemInfo ring;
    ring.name = "Ring";
    ring.fields.classFlags = {1, 1, 1, 1, 1, 1};
    ring.fields.periodKind = 1;
    ring.fields.setId = 7;
    // 0x25 is 37, so this is the key of type 37, id 1.
    t.items[0x2501] = ring;
    SetItem set;
    set.setId = 7;
    set.name = "Band";
    // Two members are listed but only the first is worn, so the heading must read 1 / 2.
    set.members[0] = {37, 1};
    set.members[1] = {37, 2};
    set.bonuses[0] = "More luck";
    t.sets.push_back(set);
    // Packs a date from the top down: years since 2000, then 4 bits of month, 5 of day and 5 of
    // hour, leaving the low 12 bits zero.
    const auto packed = [](unsigned y, unsigned mo, unsigned d, unsigned h)
    { return static_cast<std::uint32_t>((y - 2000) << 26 | mo << 22 | d << 17 | h << 12); };
    TooltipRequest q = t.request(37, 1);
    q.instance.present = true;
    q.instance.periodStart = packed(2026, 12, 1, 0);
    q.instance.periodEnd = packed(2026, 12, 2, 12); // 36 hours: one day
    q.equipped = {{37, 1}};
    TooltipPanel p = LayoutItemTooltip(q, ring, t.facts, t.services);
    EXPECT_NE(TooltipFixture::find(p, "M890"), nullptr); // no "<v>" in the test's texts
    EXPECT_EQ(p.x, 600 - 400) << "an item with a set stands 400 left of the pointer";
    EXPECT_EQ(p.layoutValues[1], 1);
    EXPECT_NE(TooltipFixture::find(p, "Band (1 / 2)"), nullptr);
    // The set panel starts 200 left of the item panel, so with p.x at 200 it begins at 0 and its
    // text at 10.
    EXPECT_EQ(TooltipFixture::find(p, "Band (1 / 2)")->x, p.x - 200 + 10);
    EXPECT_EQ(TooltipFixture::find(p, "- Ring")->colour, 0xFF6699FFu);
    EXPECT_EQ(TooltipFixture::find(p, "More luck")->colour, 0xFFFFFF00u);
    const std::vector<std::string> all = TooltipFixture::texts(p);
    EXPECT_EQ(std::count(all.begin(), all.end(), "-----------------------"), 2);

    // Near the left edge the panels move right of the pointer.
    q.anchorX = 100;
    p = LayoutItemTooltip(q, ring, t.facts, t.services);
    EXPECT_EQ(p.x, 100 + 208);
    // A remembered row count decides the height.
    q.useRememberedRows = true;
    q.rememberedRows = 20;
    p = LayoutItemTooltip(q, ring, t.facts, t.services);
    EXPECT_EQ(p.lineCount, 20);

    // Noon on the 2nd minus midnight on the 1st is one and a half days, so hours count as
    // fractions of a day.
    EXPECT_DOUBLE_EQ(DayNumberOf(packed(2026, 12, 2, 12)) - DayNumberOf(packed(2026, 12, 1, 0)), 1.5);
    EXPECT_EQ(DayNumberOf(0), 0.0);
}

TEST(ItemTooltip, TextsFollowShapesAndInformationLinesCountRows)
{
    TooltipFixture t;
    TooltipItemInfo sword = Weapon();
    sword.description = "A blade.";
    TooltipRequest q = t.request(45, 1);
    q.context = 11;
    const TooltipPanel p = LayoutItemTooltip(q, sword, t.facts, t.services);
    bool seenText = false;
    for (const TooltipElement& e : p.elements)
    {
        const bool text = e.kind == static_cast<std::int32_t>(TooltipElementKind::TextRun);
        // Once a text has been seen no shape may follow, or it would be drawn over the text.
        EXPECT_FALSE(seenText && !text) << "a shape after a text";
        seenText = seenText || text;
    }
    const auto [lines, rows] = ItemTooltipTextLines(q, &sword, t.facts, t.services);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "Sword");
    EXPECT_EQ(lines.back().text, "A blade.");
    // Rows count from zero, so the last line stands on row rows - 1.
    EXPECT_EQ(lines.back().row, rows - 1);
    EXPECT_TRUE(ItemTooltipTextLines(q, nullptr, t.facts, t.services).first.empty());
}

} // namespace
} // namespace native
