#include "client/net/skill_packets.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

TEST(SkillPackets, ResultsReadBothWidthsAndTheTrailingByteOfShortPayloads)
{
    struct Case
    {
        std::uint16_t opcode;
        std::size_t size;
        bool wide;
        std::uint8_t trailing;
        std::uint32_t thirdValue;
    };
    // Byte i of the payload is i + 1.
    const Case cases[] = {
        {0x0511, 18, false, 0, 0x1211},  // the trailing byte would be byte 18
        {0x0511, 19, false, 19, 0x1211}, // it is
        {0x0511, 25, true, 25, 0x18171615},
        {0x0517, 25, true, 0, 0x18171615}, // only 0x0511 has one
        {0x0512, 14, false, 0, 0},          // values past the end read as zero
    };
    for (const Case& c : cases)
    {
        WorldPacket packet{c.opcode, {}};
        for (std::size_t i = 0; i < c.size; ++i)
            packet.payload.push_back(static_cast<std::uint8_t>(i + 1));
        const SkillResult r = ReadSkillResult(packet, c.wide);
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.casterId, 0x05040302u);
        EXPECT_EQ(r.skillId, 0x0B0A);
        EXPECT_EQ(r.level, 12);
        EXPECT_EQ(r.values[2], c.thirdValue) << c.opcode << " " << c.size;
        EXPECT_EQ(r.trailing, c.trailing) << c.opcode << " " << c.size;
    }
    EXPECT_THROW(ReadSkillResult({0x0513, {}}, false), std::runtime_error);
}

TEST(SkillPackets, ListsTakeTheirCountByteAndReadMissingEntriesAsZeros)
{
    const std::vector<LoginDebuffRecord> debuffs =
        ReadLoginDebuffs({0x010A, {2, 1, 0, 0, 0, 7, 0, 3, 60, 0, 0, 0, 9, 0, 0, 0, 8}});
    ASSERT_EQ(debuffs.size(), 2u);
    EXPECT_EQ(debuffs[0], (LoginDebuffRecord{1, 7, 3, 60}));
    EXPECT_EQ(debuffs[1], (LoginDebuffRecord{9, 8, 0, 0}));
    EXPECT_EQ(ReadLearnedSkills({0x0108, {3}}), std::vector<LearnedSkillRecord>(3));
    EXPECT_TRUE(ReadQuickSlotEntries({0x010B, {}}).empty());
    const SkillEffectNotice added = ReadSkillEffectAdded({0x050D, {1, 2, 3, 4, 5}});
    EXPECT_EQ(added, (SkillEffectNotice{0x04030201u, 5, 0}));
    EXPECT_EQ(ReadSkillEffectValues({0x050F, {1, 0, 0, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0}}, false).values[2], 6u);
    EXPECT_EQ(ReadSkillCastNotice({0x0516, {1, 0, 0, 0, 2}}, 0x0516).targetId, 2u);
    EXPECT_EQ(ReadSkillLearnResult({0x0209, {0, 4, 9, 0, 2}}), (SkillLearnResult{0, 4, 9, 2}));
    for (const auto reader : {+[](const WorldPacket& p) { ReadLoginDebuffs(p); },
                              +[](const WorldPacket& p) { ReadSkillEffectRemoved(p); },
                              +[](const WorldPacket& p) { ReadSkillCastNotice(p, 0x0510); }})
        EXPECT_THROW(reader({0x0999, {}}), std::runtime_error);
}

TEST(SkillPackets, RequestsAndTheSaveLimit)
{
    EXPECT_EQ(BuildSkillUseRequest(3, 0x01020304).payload, (std::vector<std::uint8_t>{3, 4, 3, 2, 1}));
    EXPECT_EQ(BuildSkillUseAltRequest(3, 1).opcode, 0x0517);
    EXPECT_EQ(BuildItemSkillRequest(1, 2, 2, 9).payload, (std::vector<std::uint8_t>{1, 2, 2, 9, 0, 0, 0}));
    EXPECT_EQ(BuildAttackRequest(0xA0B0C0D0).payload, (std::vector<std::uint8_t>{0xD0, 0xC0, 0xB0, 0xA0}));
    EXPECT_EQ(BuildSkillLearnRequest(0x0102, 5).payload, (std::vector<std::uint8_t>{2, 1, 5}));
    const std::vector<QuickSlotEntry> most(127, QuickSlotEntry{1, 2, 100, 7});
    const WorldPacket save = BuildQuickSlotSave(most);
    EXPECT_EQ(save.payload.size(), 636u);
    EXPECT_EQ(ReadQuickSlotEntries(save), most);
    try
    {
        BuildQuickSlotSave(std::vector<QuickSlotEntry>(128));
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Quick slots packet count must be below 128");
    }
    for (std::uint32_t op = 0x0500; op < 0x0520; ++op)
        EXPECT_EQ(IsSkillResultOpcode(static_cast<std::uint16_t>(op)),
                  op == 0x0511 || op == 0x0512 || op == 0x0517 || op == 0x0518);
    EXPECT_EQ(SkillLearnMessageId(0), 59u);
    EXPECT_EQ(SkillLearnMessageId(2), 319u);
    EXPECT_EQ(SkillLearnMessageId(7), 320u);
}

} // namespace
} // namespace native
