/*
 * Checks the lookup and refill of the message map and the tables that turn map, class and
 * requirement numbers into message ids. Expected values are written out again here, so a changed
 * table entry has to be changed in both places when the test samples it.
 */
#include "client/ui/message_texts.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(ClientMessageMap, MissingIdsAnswerTheErrorTextWithTheUnsignedId)
{
    ClientMessageMap map;
    EXPECT_EQ(map.messageText(0), "GetMsg Error 0");
    EXPECT_EQ(map.messageText(806), "GetMsg Error 806");
    EXPECT_EQ(map.messageText(4294967295u), "GetMsg Error 4294967295");

    map.refill({{5, u"five"}, {7, u""}});
    EXPECT_EQ(map.messageText(5), "five");
    EXPECT_EQ(map.messageText(7), "") << "an empty text is a text, not a miss";
    // The missing id lies between two stored ones, so a lookup that took the next key without
    // comparing it would answer with the text of 7.
    EXPECT_EQ(map.messageText(6), "GetMsg Error 6");
}

TEST(ClientMessageMap, RefillReplacesTheWholeContent)
{
    ClientMessageMap map;
    map.refill({{1, u"one"}, {2, u"two"}});
    map.refill({{2, u"zwei"}, {3, u"drei"}});
    // Id 1 is gone, 2 has its new text and 3 is added, so two entries remain and not three.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.messageText(1), "GetMsg Error 1");
    EXPECT_EQ(map.messageText(2), "zwei");
    EXPECT_EQ(map.messageText(3), "drei");
}

TEST(MapNameMessageId, Table)
{
    // Map 80 is a gap inside the table, 85 its last entry and 86 the first number beyond it.
    const struct
    {
        std::uint32_t map;
        std::uint32_t id;
    } cases[] = {{0, 5068},  {4, 5071},  {11, 5096}, {18, 5074}, {28, 5105}, {36, 5113}, {37, 5428},
                 {42, 5419}, {45, 5378}, {57, 5410}, {63, 5416}, {64, 5432}, {73, 5548}, {75, 5540},
                 {79, 5544}, {80, 0},    {81, 5545}, {83, 5072}, {85, 5073}, {86, 0},    {4294967295u, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MapNameMessageId(c.map), c.id) << "map " << c.map;
}

TEST(ClassAndRequirementNames, MessageIds)
{
    const std::uint32_t first[] = {5047, 5048, 5053, 5049, 5054, 5055};
    const std::uint32_t second[] = {5050, 5051, 5056, 5057, 5058, 5052};
    for (std::uint32_t classId = 0; classId < 6; ++classId)
    {
        EXPECT_EQ(ClassNameMessageId(false, classId), first[classId]);
        EXPECT_EQ(ClassNameMessageId(true, classId), second[classId]);
    }
    // Six is the first class past the end of both sets.
    EXPECT_EQ(ClassNameMessageId(false, 6), 0u);
    EXPECT_EQ(ClassNameMessageId(true, 255), 0u);
    EXPECT_EQ(RequirementNameMessageId(0), 470u);
    EXPECT_EQ(RequirementNameMessageId(3), 473u);
}

} // namespace
} // namespace native
