/*
 * Checks the link functions by their visible results: which codes are cut from a text, what an
 * item encodes to and how a drawn row is divided. Encoding and parsing are also run one after the
 * other, so a change of format on one side alone shows up. The row tests use a fixed token list
 * and need no parsing.
 */
#include "client/features/chat/item_links.h"

#include <gtest/gtest.h>

TEST(ItemLinks, ValidCodesAreCutOutAndInvalidOnesStay)
{
    // Nine numbers and a closing dot: the tenth field, the craft text, is there but empty, which
    // is valid.
    std::string text = "[Sword]{3.12.0.0.0.0.0.0.0.}";
    std::vector<native::ItemLink> links = native::ParseItemLinks(text);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(text, "[Sword]");
    EXPECT_EQ(links[0].displayText, "[Sword]");
    EXPECT_EQ(links[0].type, 3);
    EXPECT_EQ(links[0].typeId, 12);
    EXPECT_EQ(links[0].quality, 0);
    EXPECT_EQ(links[0].craft, "");

    for (const std::string bad : {
             "[A]{1.1.1.1.1.1.1.1.1}",                          // nine fields
             "[A]{1.1.1.1.1.1.1.1.1.1.1}",                      // eleven
             "[A]{1.123456.1.1.1.1.1.1.1.1}",                   // six digits
             "[A]{1.256.1.1.1.1.1.1.1.1}",                      // type id above 255
             "[A]{0.1.1.1.1.1.1.1.1.1}",                        // type 0
             "[A]{1.1.1.1.1.1.1.1.1.123456789012345678901}",    // 21 craft digits
             "[A]{1.1.1.1.1.1.1.1.1.1x}",                       // craft not digits
             "a]{1.1.1.1.1.1.1.1.1.1}",                         // no "["
             "[A]{1.1.1.1.1.1.1.1.1.1",                         // no "}"
         })
    {
        // ParseItemLinks edits its argument, so a copy is passed and then compared with the
        // untouched original.
        std::string kept = bad;
        EXPECT_TRUE(native::ParseItemLinks(kept).empty()) << bad;
        EXPECT_EQ(kept, bad);
    }

    // Two links and an invalid code between them.
    text = "[A]{1.2.3.4.5.6.7.8.9.10} or [B]{9} or [C]{255.255.65535.255.255.255.255.255.255.}";
    // The code after [B] has one field and stays, and the search must still go on to [C]. The last
    // code uses the highest value of each numeric field.
    links = native::ParseItemLinks(text);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(text, "[A] or [B]{9} or [C]");
    EXPECT_EQ(links[0].gems[5], 9);
    EXPECT_EQ(links[0].craft, "10");
    EXPECT_EQ(links[1].quality, 65535);
}

TEST(ItemLinks, EncodedItemsReadBack)
{
    native::ItemLinkItem item;
    item.type = 5;
    item.typeId = 200;
    item.quality = 300;
    item.gems = {1, 2, 3, 4, 5, 6};
    std::copy_n("12ab", 4, item.craft.begin());
    EXPECT_EQ(native::EncodeItemLink(item), "{5.200.300.1.2.3.4.5.6.}"); // a craft text with letters is left out
    item.craft = {};
    std::copy_n("20240101", 8, item.craft.begin());
    std::string text = "[Ring]" + native::EncodeItemLink(item);
    const std::vector<native::ItemLink> links = native::ParseItemLinks(text);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].craft, "20240101");
    EXPECT_EQ(links[0].gems[2], 3);
    // With no NUL to stop at, the encoder must end at the array's 20 bytes.
    item.craft.fill('7'); // all 20 bytes, no NUL
    EXPECT_EQ(native::EncodeItemLink(item), "{5.200.300.1.2.3.4.5.6.77777777777777777777}");
}

TEST(ItemLinks, RowsSplitIntoPlainAndLinkPieces)
{
    const std::vector<native::LinkToken> tokens = {{u"[Sword]", 7}, {u"[Shield]", 9}};
    // Plain pieces are given the value -1, which no token uses, so one pair shows both the text
    // and whether it was linked.
    auto pieces = [&](std::u16string_view row)
    {
        std::vector<std::pair<std::u16string, int>> out;
        for (const native::LinkSegment& s : native::SplitLinkSegments(row, tokens))
            out.emplace_back(s.text, s.isLink ? s.value : -1);
        return out;
    };
    using Pieces = std::vector<std::pair<std::u16string, int>>;
    EXPECT_EQ(pieces(u"buy my [Sw"), (Pieces{{u"buy my ", -1}, {u"[Sw", 7}}));
    EXPECT_EQ(pieces(u"ord] now"), (Pieces{{u"ord]", 7}, {u" now", -1}}));
    EXPECT_EQ(pieces(u"x [Sword] y [Shield]"), (Pieces{{u"x ", -1}, {u"[Sword]", 7}, {u" y ", -1}, {u"[Shield]", 9}}));
    // A bracketed name without a token is not split off; it stays in one plain piece with the text
    // after it.
    EXPECT_EQ(pieces(u"[Axe] and [Sword]"), (Pieces{{u"[Axe] and ", -1}, {u"[Sword]", 7}}));
    EXPECT_EQ(pieces(u"nothing] here"), (Pieces{{u"nothing] here", -1}}));
}
