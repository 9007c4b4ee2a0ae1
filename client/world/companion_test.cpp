/*
 * Checks the shoulder companions from the wire inwards: message payloads and status texts, the
 * template table, perch placement and flight steps, and last the scene that joins them. Small
 * builders write payload bytes, so a case can break one field and leave the rest well formed.
 * Parser cases share a warnings vector that the parser appends to, so it is cleared or known to be
 * empty before each check. Flight cases step a state once to take up the owner's kind, start a
 * report, then step until it perches again. Scene cases draw through a fixture that carries the
 * clock, reports and model forward from draw to draw.
 */
#include "client/world/companion_behaviour.h"
#include "client/world/companion_messages.h"
#include "client/world/companion_scene.h"
#include "client/world/companion_templates.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// Appends the value lowest byte first, as the readers expect: 0x01020304 becomes 4, 3, 2, 1.
void PutCompanionU32(Bytes& out, std::uint32_t value)
{
    // The shifts are 0, 8, 16 and 24, and the cast keeps just the low eight bits of each shifted
    // value, so no mask is needed.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Same byte order as the 32-bit writer: 4001 is 0x0FA1 and becomes 0xA1, 0x0F.
void PutCompanionU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Builds 15 bytes: one of 1, one of 2, then three of 4. The two times are parameters so that a
// caller can make the remaining time exceed the total.
Bytes CompanionResultPayload(std::uint32_t remaining, std::uint32_t total)
{
    Bytes out = {2};
    PutCompanionU16(out, 7);
    PutCompanionU32(out, 9);
    PutCompanionU32(out, remaining);
    PutCompanionU32(out, total);
    return out;
}

// Builds 27 bytes: the owner at 0, the kind at 4, the report id at 6, the ability at 10, the
// target at 11 and the goal's three floats from 15. Tests that patch a byte rely on these offsets.
// The y is a parameter so that a value that is not finite can be sent.
Bytes CompanionFlightPayload(std::uint8_t ability, float y)
{
    Bytes out;
    PutCompanionU32(out, 77);
    PutCompanionU16(out, 4001);
    PutCompanionU32(out, 5);
    out.push_back(ability);
    PutCompanionU32(out, 900);
    // The float's bit pattern is sent unchanged, so the reader can be compared with exact
    // equality.
    PutCompanionU32(out, std::bit_cast<std::uint32_t>(1.0f));
    PutCompanionU32(out, std::bit_cast<std::uint32_t>(y));
    PutCompanionU32(out, std::bit_cast<std::uint32_t>(3.0f));
    return out;
}

// The stated count and the ids really written are separate, so that a payload can contradict
// itself. With two ids it takes 4 + 4 + 1 + 8 = 17 bytes.
Bytes CompanionMarksPayload(std::uint32_t duration, std::uint8_t count, std::size_t idsWritten)
{
    Bytes out;
    PutCompanionU32(out, 12);
    PutCompanionU32(out, duration);
    out.push_back(count);
    for (std::size_t i = 0; i < idsWritten; ++i)
        PutCompanionU32(out, static_cast<std::uint32_t>(100 + i));
    return out;
}

// The bytes go out in wire order, which differs from the member order of CompanionAppraisal: 40
// and 2 come before 5 and 1 here but stand last in the struct. Keep that in mind when comparing
// the two lists.
Bytes CompanionAppraisalPayload(std::uint8_t slot)
{
    Bytes out;
    PutCompanionU32(out, 31);
    out.insert(out.end(), {1, slot, 3, 4});
    PutCompanionU32(out, 500);
    PutCompanionU32(out, 2000);
    PutCompanionU16(out, 40);
    PutCompanionU16(out, 2);
    out.insert(out.end(), {5, 1});
    return out;
}

// Each reader returns an empty optional for a payload it does not accept, so every rejection below
// starts from a payload that passes and changes one thing.
TEST(CompanionMessagesTest, ReadersKeepOnlyWellFormedPayloads)
{
    EXPECT_EQ(ReadCompanionResult(CompanionResultPayload(4000, 4000)), (CompanionResult{2, 7, 9, 4000, 4000}));
    // The remaining time may equal the total, as above, but may not exceed it.
    EXPECT_FALSE(ReadCompanionResult(CompanionResultPayload(5000, 4000)));

    const auto flight = ReadCompanionFlight(CompanionFlightPayload(1, 2.0f));
    ASSERT_TRUE(flight);
    EXPECT_EQ(*flight, (CompanionFlightReport{77, 4001, 5, 1, 900, 1.0f, 2.0f, 3.0f}));
    // Abilities 1 and 7 are used by flights elsewhere in these tests; 9 is refused as an ability.
    EXPECT_FALSE(ReadCompanionFlight(CompanionFlightPayload(9, 2.0f)));
    EXPECT_FALSE(ReadCompanionFlight(CompanionFlightPayload(1, std::numeric_limits<float>::infinity())));
    // The length must match exactly: 26 bytes are too few, and 28 are refused too rather than
    // having the extra byte ignored.
    Bytes shortFlight = CompanionFlightPayload(1, 2.0f);
    shortFlight.pop_back();
    EXPECT_FALSE(ReadCompanionFlight(shortFlight));
    Bytes longFlight = CompanionFlightPayload(1, 2.0f);
    longFlight.push_back(0);
    EXPECT_FALSE(ReadCompanionFlight(longFlight));
    Bytes noReport = CompanionFlightPayload(1, 2.0f);
    // Byte 6 is the low byte of the report id 5 and the other three are already zero, so this
    // makes the id 0, which is refused.
    noReport[6] = 0;
    EXPECT_FALSE(ReadCompanionFlight(noReport));

    const Bytes marks = CompanionMarksPayload(20000, 2, 2);
    EXPECT_EQ(marks.size(), 17u);
    EXPECT_EQ(ReadCompanionMarks(marks), (CompanionMarks{12, 20000, {100, 101}}));
    // One breach each: a duration too long, a duration of zero, too many ids although the count
    // agrees, one id more than the count, no ids, and a payload cut off inside its first field.
    for (const Bytes& bad : {CompanionMarksPayload(60001, 2, 2), CompanionMarksPayload(0, 2, 2),
                             CompanionMarksPayload(100, 17, 17), CompanionMarksPayload(100, 2, 3),
                             CompanionMarksPayload(100, 0, 0), Bytes{1, 2}})
    {
        EXPECT_FALSE(ReadCompanionMarks(bad));
    }

    EXPECT_EQ(ReadCompanionAppraisal(CompanionAppraisalPayload(23)),
              (CompanionAppraisal{31, 500, 2000, 1, 23, 3, 4, 5, 1, 40, 2}));
    // Slot 23 is the last one accepted, so 24 tests the first value past the end.
    EXPECT_FALSE(ReadCompanionAppraisal(CompanionAppraisalPayload(24)));
    EXPECT_EQ(ReadCompanionFetch(Bytes{7, 0, 0, 0, 3}), (CompanionFetch{7, 3}));
    // The first four bytes are the id, and zero is refused there just as it is for a flight's
    // report id.
    EXPECT_FALSE(ReadCompanionFetch(Bytes{0, 0, 0, 0, 3}));

    // The target is written just for a first byte of 1 that comes with a value. With 0 the 99 is
    // dropped, and with 1 and no value the payload stays one byte long.
    EXPECT_EQ(CompanionRequestPayload(0, 99u), Bytes{0});
    EXPECT_EQ(CompanionRequestPayload(1, std::nullopt), Bytes{1});
    EXPECT_EQ(CompanionRequestPayload(1, 0x01020304u), (Bytes{1, 4, 3, 2, 1}));
}

// The text is chosen by precedence: a pending request hides the rest time, a running rest comes
// before the last result, and the last result counts when hasResult is set.
TEST(CompanionMessagesTest, StatusTexts)
{
    CompanionStatus status;
    status.companion = 4002;
    status.serverSupport = 1;
    status.restTotal = 90000;
    // Times are in milliseconds and the cases are read at a clock of 1000, hence the "1000 +".
    // Seconds round up: 59500 left shows 1:00 and a single millisecond shows 0:01, so the text
    // does not reach 0:00 while the rest still runs.
    const struct
    {
        std::uint64_t restUntil;
        std::uint8_t pending;
        std::uint8_t hasResult;
        std::uint8_t lastResult;
        const char16_t* text;
        std::uint8_t ready;
    } cases[] = {
        {1000 + 61000, 0, 0, 0, u"Resting 1:01", 0},
        {1000 + 59500, 0, 0, 0, u"Resting 1:00", 0},
        {1000 + 1, 0, 0, 0, u"Resting 0:01", 0},
        {1000 + 5000, 1, 0, 0, u"Asking the server...", 0},
        {0, 0, 1, 2, u"Ready", 1},
        {0, 0, 1, 200, u"The server refused the request.", 1},
        {0, 0, 1, 5, u"That is too far for your companion.", 1},
        {0, 0, 0, 5, u"Ready", 1},
    };
    // The status object is shared by the cases, so every field that varies is set on each pass;
    // one left out would carry over from the case before.
    for (const auto& c : cases)
    {
        status.restUntil = c.restUntil;
        status.pending = c.pending;
        status.hasResult = c.hasResult;
        status.lastResult = c.lastResult;
        const CompanionStatusView view = CompanionStatusText(status, 1000);
        EXPECT_EQ(view.status, c.text);
        EXPECT_EQ(view.ready, c.ready);
        EXPECT_EQ(view.visible, 1);
        EXPECT_EQ(view.name, u"Night Owl");
    }
    // The view is hidden for either of two reasons. Support is put back to 1 before the kind
    // changes to 4009, so that the second check depends on the unknown kind alone.
    status.serverSupport = 0;
    EXPECT_EQ(CompanionStatusText(status, 0).visible, 0);
    status.serverSupport = 1;
    status.companion = 4009;
    EXPECT_EQ(CompanionStatusText(status, 0).visible, 0);

    EXPECT_EQ(FindCompanionKind(4006)->code, u"TS");
    EXPECT_EQ(FindCompanionAbility(7)->bringsBack, 1u);
    // Ability 0 has no entry and gives null, so callers must check before dereferencing unless the
    // id is known to exist.
    EXPECT_EQ(FindCompanionAbility(0), nullptr);
    EXPECT_EQ(CompanionAbilityMessage(*FindCompanionAbility(8), u"Phoenix Hatchling"),
              "Your Phoenix Hatchling's flame brings you back.");
    EXPECT_EQ(CompanionResultText(6), u"Your companion will not fly off on this map.");
}

// Views the string's bytes without copying them. The rows hold plain numbers, so they stay valid
// after the text is gone. Warnings are added to the caller's vector, not replaced.
std::vector<CompanionTemplate> ParseCompanionText(const std::string& text, std::vector<std::string>& warnings)
{
    return ParseCompanionTemplates(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), warnings);
}

// Covers the built-in text, the same text with other line ends, then one row per rule with the
// exact warning expected.
TEST(CompanionTemplatesTest, ParsesRowsAndRejectsBadOnes)
{
    std::vector<std::string> warnings;
    const std::string builtIn(BuiltInCompanionTemplateText());
    const auto rows = ParseCompanionText(builtIn, warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].templateId, 4157);
    EXPECT_EQ(rows[0].performTime, 1.8f);
    EXPECT_EQ(rows[0].idleClip, 6u);
    EXPECT_EQ(rows[1].perchHold, 1);
    EXPECT_EQ(rows[1].lookDegrees, 35.0f);
    EXPECT_EQ(rows[5].flightClip, 0u);
    EXPECT_EQ(rows[7].templateId, 990);
    // The rows compare member by member with exact floats, so the shared table must come from the
    // same parse as this one.
    EXPECT_EQ(DefaultCompanionTemplates()->rows(), rows);

    // Rewrites the text with a carriage return before each line feed. If the parser kept that
    // character, it would stick to the last field of a row and make it fail.
    std::string crlf;
    for (const char c : builtIn)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    crlf.pop_back();
    crlf.pop_back(); // the last line without its line end
    EXPECT_EQ(ParseCompanionText(crlf, warnings), rows);
    EXPECT_TRUE(warnings.empty());

    // Sixteen fields is the shortest row. The tail adds eight for the animation mapping to reach
    // 24, and the perch hold and look degrees make 26.
    const std::string base16 = "4003 4002 * * right 0.03 -0.05 0.0 0 0 0 0.26 1 hide 9 0.8";
    const std::string tail24 = " 6 8 1 1 1 7 0.4 1.5";
    // Counts between the three row lengths, such as 17 and 25, are refused rather than filled with
    // defaults. The other cases sit on or just past a limit: race 4, height 0.04, idle slot 9 or
    // 2.5, look 91 against an accepted 90. Words are matched exactly, so "Left" fails, and so does
    // a perch hold written "01".
    const struct
    {
        std::string line;
        const char* warning; // empty: accepted
    } cases[] = {
        {base16, ""},
        {base16 + " 6", "expected 16 fields, 24 with the animation mapping or 26 with the perch hold"},
        {base16 + tail24 + " 0", "expected 16 fields, 24 with the animation mapping or 26 with the perch hold"},
        {"4003 4002 * * right 0.03 -0.05 x 0 0 0 0.26 1 hide 9 0.8", "a number does not parse"},
        {"4003 4002 1.5 * right 0.03 -0.05 0.0 0 0 0 0.26 1 hide 9 0.8",
         "an id, filter, shoulder, mirror or mounted rule is out of range"},
        {"4003 4002 4 * right 0.03 -0.05 0.0 0 0 0 0.26 1 hide 9 0.8",
         "an id, filter, shoulder, mirror or mounted rule is out of range"},
        {"0 4002 * * right 0.03 -0.05 0.0 0 0 0 0.26 1 hide 9 0.8",
         "an id, filter, shoulder, mirror or mounted rule is out of range"},
        {"4003 4002 * * Left 0.03 -0.05 0.0 0 0 0 0.26 1 hide 9 0.8",
         "an id, filter, shoulder, mirror or mounted rule is out of range"},
        {"4003 4002 * * right 0.03 -0.05 0.0 0 0 0 0.26 0.5 hide 9 0.8",
         "an id, filter, shoulder, mirror or mounted rule is out of range"},
        {"4003 4002 * * right 0.5 -0.05 0.0 0 0 0 1 1 hide 9 0.8", ""},
        {"4003 4002 * * right 0.03 -0.05 0.0 0 0 0 0.04 1 hide 9 0.8", "height, offset, speed or hover is out of range"},
        {base16 + " 6 8 1 1 1 7 0.4 0.1", "an animation slot or timing is out of range"},
        {base16 + " 9 8 1 1 1 7 0.4 1.5", "an animation slot or timing is out of range"},
        {base16 + " 2.5 8 1 1 1 7 0.4 1.5", "an animation slot or timing is out of range"},
        {base16 + tail24 + " 01 0", "the perch hold or look degrees is out of range"},
        {base16 + tail24 + " 1 91", "the perch hold or look degrees is out of range"},
        {base16 + tail24 + " 1 90 # a comment", ""},
    };
    for (const auto& c : cases)
    {
        // The parser appends, so warnings left from the previous case would break the comparison
        // below.
        warnings.clear();
        const auto parsed = ParseCompanionText("# header\n\n" + c.line, warnings);
        if (*c.warning == '\0')
        {
            EXPECT_EQ(parsed.size(), 1u) << c.line;
            EXPECT_TRUE(warnings.empty()) << c.line;
        }
        else
        {
            EXPECT_TRUE(parsed.empty()) << c.line;
            // Comparing the whole vector also proves that a bad line gives one warning and no
            // more.
            EXPECT_EQ(warnings, std::vector<std::string>{std::string("line 3: ") + c.warning}) << c.line;
        }
    }
    // Each fails for its own reason: 1e40 is beyond the range of a float, nan is not finite, and
    // 1.5x has text left over after the number.
    EXPECT_FALSE(ParseCompanionNumber("1e40"));
    EXPECT_FALSE(ParseCompanionNumber("nan"));
    EXPECT_FALSE(ParseCompanionNumber("1.5x"));
    // -2.25 is exact in binary, so plain equality is enough.
    EXPECT_EQ(ParseCompanionNumber("-2.25"), -2.25f);
}

// Goes through the three outcomes of loading: no file, a file with a good and a bad row, and a
// path that exists but cannot be read.
TEST(CompanionTemplatesTest, LoadsTheFileBesideTheProgram)
{
    const platform::TestTempFolder temp;
    const std::filesystem::path folder = temp.path();
    std::vector<std::string> warnings;
    // This compares shared pointers, so the loader must hand back the same built-in table and not
    // an equal copy.
    EXPECT_EQ(LoadCompanionTemplates(folder, warnings), DefaultCompanionTemplates()); // missing: silent
    EXPECT_TRUE(warnings.empty());
    {
        // The inner block closes the stream, which flushes the text to disk before the load below.
        // Binary mode keeps the line feeds as written on every platform.
        std::ofstream file(folder / "ShoulderCompanions.tsv", std::ios::binary);
        file << "# mine\n4001 12 * * left 0 0 0 0 0 0 0.3 0 keep 9 1\n4002 bad\n";
    }
    const auto table = LoadCompanionTemplates(folder, warnings);
    // A file stands in for the whole built-in table: one good row gives a table of one, not the
    // eight built-in rows with one changed.
    ASSERT_EQ(table->rows().size(), 1u);
    EXPECT_EQ(table->rows()[0].templateId, 12);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "line 3: expected 16 fields, 24 with the animation mapping or 26 with the perch hold"});
    // A folder in the file's place cannot be read: the built-in table, with a warning.
    std::filesystem::remove(folder / "ShoulderCompanions.tsv");
    // The name now exists, so the silent path for a missing file does not apply and a warning is
    // due.
    std::filesystem::create_directory(folder / "ShoulderCompanions.tsv");
    warnings.clear();
    EXPECT_EQ(LoadCompanionTemplates(folder, warnings), DefaultCompanionTemplates());
    EXPECT_EQ(warnings, std::vector<std::string>{"ShoulderCompanions.tsv could not be read; the built-in table is used"});
}

// The key of a row is its kind, race and sex. The shoulder is not part of it, so the last line
// replaces the one before although one says right and the other left.
TEST(CompanionTemplatesTest, FindsTheBestRowAndReplacesByKey)
{
    std::vector<std::string> warnings;
    const auto rows = ParseCompanionText("4003 1 * * right 0 0 0 0 0 0 0.3 1 hide 9 0.8\n"
                                         "4003 2 * 1 right 0 0 0 0 0 0 0.3 1 hide 9 0.8\n"
                                         "4003 3 2 * right 0 0 0 0 0 0 0.3 1 hide 9 0.8\n"
                                         "4002 4 * * right 0 0 0 0 0 0 0.3 1 hide 9 0.8\n"
                                         "4002 5 * * left 0 0 0 0 0 0 0.3 1 hide 9 0.8\n",
                                         warnings);
    // Five lines give four rows, because the two for 4002 share a key.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].templateId, 5); // replaced in place
    const CompanionTemplateTable table(rows);
    // For race 0 and sex 1 the row naming race 2 does not fit, and the named sex scores 1 against
    // 0 for the open row, so template 2 wins.
    EXPECT_EQ(table.find(4003, 0, 1)->templateId, 2);
    EXPECT_EQ(table.find(4003, 0, 0)->templateId, 1);
    // Here all three rows fit with scores 0, 1 and 2; the named race outweighs the named sex,
    // giving template 3.
    EXPECT_EQ(table.find(4003, 2, 1)->templateId, 3);
    EXPECT_EQ(table.find(4005, 0, 0), nullptr);
}

// A small skeleton: root 0, chest 1, right shoulder 2 (arm 3, hand 4) at +x, left shoulder 5
// (arm 6, hand 7) at -x, neck 8 (head 9) above the chest.
struct PerchSkeleton
{
    // Each entry is the parent's index and -1 marks the root. The order must match the positions
    // below, since a bind is found by the same index.
    std::vector<std::int32_t> parents = {-1, 0, 1, 2, 3, 1, 5, 6, 1, 8};
    std::vector<Matrix4> binds;
    PerchSkeleton()
    {
        const std::array<CompanionVec3, 10> at = {{{0, 1, 0},
                                                   {0, 1.4f, 0},
                                                   {0.15f, 1.5f, 0},
                                                   {0.3f, 1.45f, 0},
                                                   {0.35f, 1.0f, 0},
                                                   {-0.15f, 1.5f, 0},
                                                   {-0.3f, 1.45f, 0},
                                                   {-0.35f, 1.0f, 0},
                                                   {0, 1.6f, 0},
                                                   {0, 1.8f, 0}}};
        for (const auto& p : at)
        {
            // The binds carry a translation alone, kept in the fourth row, so expected positions
            // can be read straight from the table above.
            Matrix4 m = kIdentityMatrix4;
            m[3] = {p[0], p[1], p[2], 1.0f};
            binds.push_back(m);
        }
    }
};

// Hands 4 and 7 are passed in, and the perch joint comes out two parents above each: 4 to 3 to 2,
// and 7 to 6 to 5. Perch 0 is the +x side and perch 1 the -x side.
TEST(CompanionBehaviourTest, PerchesAndPlacement)
{
    const PerchSkeleton skeleton;
    // Both vertices belong to arm 3. The second is higher but lies half a unit in front, so it
    // must not count towards the perch top.
    const std::vector<PerchVertex> vertices = {{0.3f, 1.56f, 0.02f, 3}, {0.3f, 1.9f, 0.5f, 3}};
    const auto perches = ComputeShoulderPerches(skeleton.parents, skeleton.binds, 4, 7, vertices);
    ASSERT_EQ(perches[0].ok, 1);
    ASSERT_EQ(perches[1].ok, 1);
    EXPECT_EQ(perches[0].joint, 2u);
    EXPECT_EQ(perches[1].joint, 5u);
    EXPECT_FLOAT_EQ(perches[0].top, 1.56f);          // the highest vertex near the arm
    EXPECT_FLOAT_EQ(perches[1].top, 1.45f + 0.05f); // no vertex: a little above the arm

    // The chest is a hand bone: no perches.
    EXPECT_EQ(ComputeShoulderPerches(skeleton.parents, skeleton.binds, 1, 7, vertices)[0].ok, 0);

    // A copy, because the yaw, shoulder and mirror are changed further down and the default table
    // is shared.
    CompanionTemplate right = *DefaultCompanionTemplates()->find(4001, 0, 0);
    // The two corners give a model box 2 units high with its feet centre at the origin, which
    // keeps the expected numbers simple.
    const CompanionPlacement onRight = PlaceCompanionOnPerch(right, perches, {-1, 0, -1}, {1, 2, 1});
    ASSERT_EQ(onRight.ok, 1);
    EXPECT_EQ(onRight.joint, 5u); // the right shoulder is the -x perch
    // The model's feet centre lands on the perch top (in world terms, before the inverse bind).
    const Matrix4 world = MultiplyMatrices(onRight.matrix, skeleton.binds[5]);
    EXPECT_NEAR(world[3][1], perches[1].top + right.y, 1e-5f);
    EXPECT_NEAR(world[3][0], -0.3f - right.x, 1e-5f);
    // The scale is the wanted height divided by the box height of 2.
    EXPECT_NEAR(world[1][1], right.height / 2.0f, 1e-5f);

    // Mirroring turns yaw only on the +x perch.
    right.yaw = 90.0f;
    // Shoulder 0 selects the +x perch, so the inverse bind has to be undone with joint 2 instead
    // of 5.
    right.rightShoulder = 0;
    const Matrix4 mirrored = MultiplyMatrices(PlaceCompanionOnPerch(right, perches, {-1, 0, -1}, {1, 2, 1}).matrix,
                                              skeleton.binds[2]);
    right.mirror = 0;
    const Matrix4 plain = MultiplyMatrices(PlaceCompanionOnPerch(right, perches, {-1, 0, -1}, {1, 2, 1}).matrix,
                                           skeleton.binds[2]);
    // This element holds the sine of the yaw, which changes sign when the yaw is negated. At 90
    // degrees it is at its largest, so the check cannot pass merely because both values are near
    // zero.
    EXPECT_NEAR(mirrored[0][2], -plain[0][2], 1e-5f);
    // Top and bottom coincide, so there is no box height to divide by; the placement reports
    // failure instead.
    EXPECT_EQ(PlaceCompanionOnPerch(right, perches, {0, 1, 0}, {0, 1, 0}).ok, 0); // a flat box
}

// The owner stands at x and z of 0, so a companion's distance from the owner is simply the length
// of its x and z.
CompanionOwner CompanionOwnerAt(float timeStep)
{
    CompanionOwner owner;
    owner.companion = 4002;
    owner.position = {0, 1.5f, 0};
    owner.facing = {0, 0, 1};
    owner.timeStep = timeStep;
    return owner;
}

// Follows one report from start to landing, then samples the head turn on the perch.
TEST(CompanionBehaviourTest, AFlightGoesOutPerformsAndLands)
{
    const CompanionTemplate owl = *DefaultCompanionTemplates()->find(4002, 0, 0); // alert 0.6, circles
    CompanionFlight state;
    CompanionOwner owner = CompanionOwnerAt(0.1f);
    EXPECT_EQ(StepCompanionFlight(state, owl, owner), kCompanionNoEvent);
    EXPECT_EQ(state.phase, kCompanionPerched);
    // The first step takes up the owner's kind and so starts generation 1.
    EXPECT_EQ(state.generation, 1u);

    const CompanionFlightReport report{1, 4002, 9, 2, 0, 5, 0, 5};
    ASSERT_TRUE(StartCompanionFlight(state, report, owner));
    // The same report is refused while it is being flown; the check after landing covers the other
    // half of the rule.
    EXPECT_FALSE(StartCompanionFlight(state, report, owner));
    EXPECT_EQ(state.flightMode, 1);

    // Alert: perched with the alert clip for 0.6 s, then it rises 0.8 over 0.4 s.
    StepCompanionFlight(state, owl, owner);
    EXPECT_EQ(CompanionPoseOf(state, owl).perched, 1);
    EXPECT_EQ(CompanionPoseOf(state, owl).clip, owl.alertClip);
    std::vector<std::uint8_t> events;
    // The cap of 400 steps at 0.1 s allows 40 s, so a flight that never lands fails the test
    // instead of hanging it.
    for (int frame = 0; frame < 400 && state.phase != kCompanionPerched; ++frame)
    {
        const std::uint8_t event = StepCompanionFlight(state, owl, owner);
        if (event != 0)
            events.push_back(event);
        // The first performing frame is skipped, as its phase time is still zero. After it the
        // distance is measured from the origin, where the owner stands, so the circle is around
        // the owner and not around the goal at 5, 5.
        if (state.phase == kCompanionPerforming && state.phaseTime > 0.0f)
        {
            EXPECT_NEAR(std::hypot(state.position[0], state.position[2]), 1.6f, 1e-4f); // circling
        }
    }
    EXPECT_EQ(events, (std::vector<std::uint8_t>{kCompanionTookOff, kCompanionReachedGoal, kCompanionLanded}));
    // The finished report's id is remembered, and that is what turns away a repeat of it below.
    EXPECT_EQ(state.lastReportId, 9u);
    EXPECT_FALSE(StartCompanionFlight(state, report, owner)); // once, even after landing

    // Fidget with perch hold: still for 6 s, then the head turns.
    CompanionPose pose = CompanionPoseOf(state, owl);
    EXPECT_EQ(pose.headTurn, 0.0f);
    // The pose is worked out from the state alone, so the test can set the phase time directly.
    // The turn reaches the row's 35 degrees to one side at 7 s and to the other at 13 s, and is
    // back at zero at 9 s.
    state.phaseTime = 7.0f;
    EXPECT_NEAR(CompanionPoseOf(state, owl).headTurn, -35.0f, 1e-3f);
    state.phaseTime = 13.0f;
    EXPECT_NEAR(CompanionPoseOf(state, owl).headTurn, 35.0f, 1e-3f);
    state.phaseTime = 9.0f;
    EXPECT_EQ(CompanionPoseOf(state, owl).headTurn, 0.0f);
}

// Three ways to cut a flight short: the target is gone, the goal is too far, or the owner is
// hidden. Each new flight needs a new report id, hence 3, 4 and 5.
TEST(CompanionBehaviourTest, FlightsEndEarlyWhenTheyMust)
{
    const CompanionTemplate wyvern = *DefaultCompanionTemplates()->find(4007, 0, 0); // fetches
    CompanionOwner owner = CompanionOwnerAt(1.0f); // counts as 0.25
    owner.companion = 4007;
    CompanionFlight state;
    StepCompanionFlight(state, wyvern, owner);
    ASSERT_TRUE(StartCompanionFlight(state, {1, 4007, 3, 7, 44, 4, 0, 0}, owner));
    StepCompanionFlight(state, wyvern, owner);
    // A step of 1 s moves the phase by 0.25 s, so one long frame cannot skip through a flight.
    EXPECT_FLOAT_EQ(state.phaseTime, 0.25f);

    // The target vanishes while it flies out: it turns back, and its landing reports nothing.
    owner.targetChecked = 1;
    // The absence counts when targetChecked is set. Further down that flag is cleared while this
    // one stays 0, and the next flight is then judged by its distance alone.
    owner.targetPresent = 0;
    std::vector<std::uint8_t> events;
    for (int frame = 0; frame < 100 && state.phase != kCompanionPerched; ++frame)
        if (const std::uint8_t event = StepCompanionFlight(state, wyvern, owner); event != 0)
            events.push_back(event);
    EXPECT_EQ(events, std::vector<std::uint8_t>{kCompanionTurnedBack});

    // A goal over 80 m away ends the flight at once; it fades back in on the perch over 0.3 s.
    owner.targetChecked = 0;
    ASSERT_TRUE(StartCompanionFlight(state, {1, 4007, 4, 7, 44, 100, 0, 0}, owner));
    EXPECT_EQ(StepCompanionFlight(state, wyvern, owner), kCompanionAbandoned);
    EXPECT_EQ(state.phase, kCompanionSettling);
    // Half of the 0.3 s fade, so one step gives opacity 0.5 and the second completes it.
    owner.timeStep = 0.15f;
    StepCompanionFlight(state, wyvern, owner);
    EXPECT_NEAR(CompanionPoseOf(state, wyvern).opacity, 0.5f, 1e-4f);
    EXPECT_EQ(StepCompanionFlight(state, wyvern, owner), kCompanionSettled);

    // Hidden while flying: abandoned; a kind change starts a new generation.
    ASSERT_TRUE(StartCompanionFlight(state, {1, 4007, 5, 7, 44, 4, 0, 0}, owner));
    owner.hidden = 1;
    EXPECT_EQ(StepCompanionFlight(state, wyvern, owner), kCompanionAbandoned);
    EXPECT_EQ(CompanionPoseOf(state, wyvern).visible, 0);
    owner.hidden = 0;
    owner.companion = 4001;
    // Saved just before the step, so the check asks for one increase whatever the count was by
    // then.
    const std::uint32_t generation = state.generation;
    StepCompanionFlight(state, wyvern, owner);
    EXPECT_EQ(state.generation, generation + 1);

    // The facing has length 2, yet the result shows a scale of 0.5, so the direction is normalised
    // first. The minus sign means the model's own front points along -z.
    const Matrix4 m = CompanionWorldMatrix({1, 2, 3}, {0, 0, 2}, 0.5f);
    EXPECT_NEAR(m[2][2], -0.5f, 1e-6f);
    EXPECT_NEAR(m[1][1], 0.5f, 1e-6f);
    EXPECT_EQ(m[3][0], 1.0f);
}

// The scene around one owner of the small skeleton: the owl (4002) on its perches, a model with
// idle, flight, fidget and perform clips.
struct CompanionSceneFixture
{
    // Must stay declared before the perches, whose initialiser reads it. The model lookup captures
    // this fixture by pointer, so a copied or moved fixture would look into the old one.
    PerchSkeleton skeleton;
    std::array<ShoulderPerch, 2> perches =
        ComputeShoulderPerches(skeleton.parents, skeleton.binds, 4, 7, std::span<const PerchVertex>{});
    CompanionModelInfo model;
    CompanionOwnerModel owner;
    CompanionOwnerSettings settings;
    CompanionFrame frame;
    std::vector<CompanionFlightReport> flights;
    std::vector<CompanionMarks> marks;
    CompanionScene scene;
    CompanionScene::ModelLookup models = [this](std::uint16_t id) { return id == 4003 ? &model : nullptr; };

    CompanionSceneFixture()
    {
        // The box is 1 unit high. Clips are keyed by the template's slot and hold a clip id and a
        // last frame, so idle slot 6 plays clip 60 up to frame 30. The frame's template pointer
        // does not own the table; it stays valid because the default table is kept for the
        // process.
        model.rest = {{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        model.tight = model.rest;
        model.tightFrameTime = 4.0f;
        model.clips = {{6, {60, 30.0f}}, {1, {10, 20.0f}}, {8, {80, 10.0f}}, {2, {20, 15.0f}}};
        owner.perchesOk = true;
        owner.perches = perches;
        owner.bones = skeleton.binds;
        owner.serial = 1;
        settings.companion = 4002;
        frame.ownId = 101;
        frame.mapId = 7;
        frame.templates = DefaultCompanionTemplates().get();
    }
    std::optional<CompanionDraw> draw(float dt = 1.0f / 30.0f)
    {
        // Handed over again on each draw, so that reports a test adds or clears take effect. A
        // test must clear them itself, or the next draw delivers them once more.
        frame.flights = flights;
        frame.marks = marks;
        const auto result = scene.drawOwner(101, settings, owner, frame, models, dt);
        // The clock moves after the draw, so the first draw happens at time 0.
        frame.time += dt;
        return result;
    }
};

// Drawing marks an owner as in use, and a sweep retires those not drawn since the sweep before it.
// The frame order is therefore draw first, then sweep.
TEST(CompanionSceneTest, DrawsPerchedAndSweepsOwnersNotDrawn)
{
    CompanionSceneFixture f;
    const auto drawn = f.draw();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->templateId, 4003);
    EXPECT_EQ(drawn->clipId, 60); // idle
    EXPECT_EQ(drawn->clipTime, 4.0f); // the owl holds its tight frame on the perch
    EXPECT_EQ(drawn->opacity, 1.0f);
    // The owl sits on the left shoulder, the +x perch: over the arm, at the perch top plus its y.
    EXPECT_NEAR(drawn->transform[3][0], 0.3f - 0.03f, 1e-4f);
    // No vertices were given, so the perch top falls back to 0.05 above the arm: 1.50, less the
    // owl's 0.07, is 1.43.
    EXPECT_NEAR(drawn->transform[3][1], 1.45f + 0.05f - 0.07f, 1e-4f);

    std::vector<std::uint32_t> retired;
    // The owner was drawn just before, so this sweep spares it and clears the mark for the next
    // one.
    f.scene.sweep([&](std::uint32_t owner) { retired.push_back(owner); });
    EXPECT_TRUE(retired.empty());
    f.scene.sweep([&](std::uint32_t owner) { retired.push_back(owner); }); // not drawn this frame
    EXPECT_EQ(retired, std::vector<std::uint32_t>{101});
    EXPECT_TRUE(f.scene.states().empty());

    // A concealed owner keeps its state, hidden.
    f.settings.concealed = 1;
    // The state was swept away above, so this draw creates it again; the one after returns nothing
    // yet still keeps it.
    f.draw();
    EXPECT_FALSE(f.draw());
    f.scene.sweep({});
    EXPECT_EQ(f.scene.states().size(), 1u);

    // Without a template the companion is never drawn and its state goes at the sweep.
    f.settings.concealed = 0;
    f.settings.companion = 4009;
    EXPECT_FALSE(f.draw());
    f.scene.sweep({});
    EXPECT_TRUE(f.scene.states().empty());
}

TEST(CompanionSceneTest, OpacityClipsAndNewModels)
{
    CompanionSceneFixture f;
    f.settings.companion = 4003; // the fox: no perch hold; template 4002 has no model here
    f.models = [&f](std::uint16_t id) { return id == 4002 ? &f.model : nullptr; };
    // The kind acts as an upper limit out of 255 on the opacity, so a setting of 1.0 comes out as
    // 128/255.
    f.model.kind = 128;
    f.settings.opacity = 1.0f;
    auto drawn = f.draw();
    ASSERT_TRUE(drawn);
    EXPECT_FLOAT_EQ(drawn->opacity, QuantizeAlpha(128.0f / 255.0f)); // the kind limits it
    f.model.kind = 255;
    EXPECT_FLOAT_EQ(f.draw()->opacity, 1.0f);
    f.settings.opacity = 0.5f;
    // 0.5 of 255 is 127.5 and is cut down to 127, not rounded up.
    EXPECT_FLOAT_EQ(f.draw()->opacity, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(QuantizeAlpha(0.5f), 127.0f / 255.0f);

    // Looping idle advances and wraps at its last frame; a clip of last frame 0 stays at 0.
    f.settings.opacity = 1.0f;
    const float before = f.draw()->clipTime;
    // Half a second at the idle rate of 30 frames a second adds 15 frames, wrapped at the last
    // frame, 30.
    EXPECT_FLOAT_EQ(f.draw(0.5f)->clipTime, std::fmod(before + 15.0f, 30.0f));
    // Wrapping by a length of zero has no result, so such a clip must be held at 0.
    f.model.clips[6].lastFrame = 0.0f;
    EXPECT_EQ(f.draw()->clipTime, 0.0f);

    // A new model for the template: the next draw copies it, with clip time 0.
    f.model.clips[6].lastFrame = 30.0f;
    f.draw(0.5f);
    f.scene.modelReplaced(4002);
    EXPECT_EQ(f.scene.states().at(101).copiedTemplateId, 0);
    // A step of zero adds no time, so the 0 must come from the restart and not from wrapping.
    EXPECT_FLOAT_EQ(f.draw(0.0f)->clipTime, 0.0f);
    EXPECT_EQ(f.scene.states().at(101).copiedTemplateId, 4002);
}

// Runs reports through the scene from arrival to expiry: the limit of eight markers, the events of
// one flight, then the sprites over time.
TEST(CompanionSceneTest, FlightsEventsAndMarkers)
{
    CompanionSceneFixture f;
    // Creates the owner's state before any report arrives.
    f.draw();
    // Nine mark reports: the oldest marker goes.
    for (std::uint32_t report = 1; report <= 9; ++report)
        f.marks.push_back({report, 10000, {7000}});
    f.draw();
    ASSERT_EQ(f.scene.markers().size(), 8u);
    EXPECT_EQ(f.scene.markers().front().reportId, 2);
    // Otherwise the same nine reports would be delivered again with the flight.
    f.marks.clear();

    // The owl's flight for report 5: it takes off, reaches its goal (which shows marker 5 at
    // once), circles and lands.
    f.flights = {{101, 4002, 5, 2, 0, 0, 0, 0}};
    f.draw();
    f.flights.clear();
    std::vector<std::uint8_t> codes;
    // 600 draws at 1/30 s cover 20 s, enough for the whole flight.
    for (int i = 0; i < 600; ++i)
    {
        f.draw();
        // Taking the events empties the list; if it did not, the codes would pile up repeats and
        // fail the comparison below.
        for (const CompanionEventRecord& event : f.scene.takeEvents())
        {
            EXPECT_EQ(event.reportId, 5u);
            codes.push_back(event.code);
        }
    }
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{kCompanionTookOff, kCompanionReachedGoal, kCompanionLanded}));
    const auto marker5 = std::find_if(f.scene.markers().begin(), f.scene.markers().end(),
                                      [](const CompanionMarker& m) { return m.reportId == 5; });
    // The markers last 10 s and 20 s have been drawn, yet this one is still listed: expired
    // markers go when sprites are asked for, not when companions are drawn.
    ASSERT_NE(marker5, f.scene.markers().end());
    EXPECT_EQ(marker5->active, 1);

    // The sprites: a monster 10 units ahead of an identity camera; markers fade in their last 2 s.
    Matrix4 projection = kIdentityMatrix4;
    // The fourth column takes the depth as w, so the divide shrinks things with distance.
    projection[2][3] = 1.0f; // w = view depth
    projection[3][3] = 0.0f;
    const CompanionScene::MonsterLookup monsters = [](std::uint32_t id) -> std::optional<CompanionMarkedMonster>
    {
        if (id != 7000)
            return std::nullopt;
        // The point is 1.9 below the eye but its sprite lands at mid-screen, 300 of 600, so the
        // marker floats 1.9 above the monster's position.
        return CompanionMarkedMonster{{0.0f, -1.9f, 10.0f}, 0.0f};
    };
    // The eight markers came in during the same draw and share this start, so one offset fits them
    // all.
    const double start = f.scene.markers().front().start;
    auto sprites = f.scene.markerSprites(start + 1.0, monsters, kIdentityMatrix4, projection, 800, 600);
    ASSERT_EQ(sprites.size(), 1u); // only report 5, which its companion reached
    EXPECT_FLOAT_EQ(sprites[0].x, 400.0f);
    EXPECT_FLOAT_EQ(sprites[0].y, 300.0f);
    EXPECT_FLOAT_EQ(sprites[0].size, 26.0f); // 320 / 10 clamped
    EXPECT_EQ(sprites[0].reportId, 5);
    EXPECT_EQ(sprites[0].monsterId, 7000u);
    // A point too near the eye (or behind it) is not projected.
    EXPECT_FALSE(ProjectCompanionPoint({0.0f, 0.0f, 0.5f}, kIdentityMatrix4, projection, 800, 600));
    sprites = f.scene.markerSprites(start + 6.0, monsters, kIdentityMatrix4, projection, 800, 600);
    EXPECT_EQ(sprites.size(), 8u); // after 6 s every marker shows
    sprites = f.scene.markerSprites(start + 9.5, monsters, kIdentityMatrix4, projection, 800, 600);
    ASSERT_FALSE(sprites.empty());
    // At 9.5 s half a second is left of the 2 s fade, hence 0.25.
    EXPECT_NEAR(sprites[0].alpha, 0.25f, 0.05f);
    // Well past the end nothing is returned, and the same call also removes the expired markers
    // from the scene.
    EXPECT_TRUE(f.scene.markerSprites(start + 30.0, monsters, kIdentityMatrix4, projection, 800, 600).empty());
    EXPECT_TRUE(f.scene.markers().empty());
}

} // namespace
} // namespace native
