/*
 * Fills a front end by hand, captures it into a draw state and compares the result with what the
 * screens should show, without a window or a server. The first test reads the captured fields one
 * by one; the second keeps one state through a chain of changes and counts the text look-ups at
 * each step; the third goes through the character boxes and their words. The look-ups are small
 * lambdas whose answers depend on their arguments, so a wrong id or a swapped argument shows up as
 * a wrong text. In the second test the steps build on one another and must stay in order.
 */
#include "client/ui/front_end_draw_capture.h"

#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace native
{
namespace
{

// Answers every host call with a fixed value or does nothing, so a front end can be built without
// a window or a session. The clock stands at 0, which keeps host time from differing between two
// captures.
class QuietHost final : public FrontEndHost
{
  public:
    bool setWindowTitle(std::u16string_view) override { return true; }
    void focusMainWindow() override {}
    void releaseWindowCapture() override {}
    void requestQuit(const char*) override {}
    bool quitRequested() const override { return false; }
    bool windowMinimised() const override { return false; }
    bool sessionDisconnected() const override { return false; }
    void showNoticeBox(std::u16string_view, std::u16string_view, std::uint32_t) override {}
    std::filesystem::path playerSettingsFolder() override { return {}; }
    void setAuthorityLevel(std::uint8_t) override {}
    std::int64_t now() override { return 0; }
    bool splashRunning() const override { return false; }
    std::int32_t viewportWidth() const override { return 1024; }
    std::int32_t viewportHeight() const override { return 768; }
};

TEST(FrontEndDrawCapture, FieldsRowsRosterAndBox)
{
    QuietHost host;
    RunReport report;
    FrontEndConfig config;
    config.ostrelArtwork = true;
    FrontEnd f(host, report, config);
    f.inputs.password.setText(u"secret");
    f.inputs.focus = LoginFocus::Password;
    // Both ends lie inside the six letters of the password, so they should come through the
    // capture unchanged as 1 and 4.
    f.inputs.password.setSelection(1, 4);
    f.serverList = {{1, 0, 50, 100, "Ardent"}};
    f.roster.slots[2].characterId = 9;
    f.roster.slots[2].level = 31;
    // The first value is the race, the second the mode and the sixth the class: the checks below
    // expect mode 3 and class 4, and the class look-up knows only race 1 with class 4.
    f.roster.slots[2].creation = {1, 3, 0, 0, 0, 4, 1};
    f.roster.slots[2].mapId = 7;
    f.slotPendingDeletion[2] = true;
    f.characterBox = kBoxDeleteConfirm;

    FrontEndDrawInputs in;
    in.ostrelArtwork = true;
    in.caretVisible = true;
    // The text ends in the last digit of the id, which tells which message was asked for: 10080
    // gives #0 and 5064 gives #4.
    in.messageText = [](std::uint32_t id) { return u"#" + std::u16string(1, char16_t(u'0' + id % 10)); };
    in.className = [](std::uint8_t race, std::uint8_t c) { return race == 1 && c == 4 ? u"Pagan" : u"?"; };
    in.modeName = [](std::uint8_t mode) { return mode == 3 ? u"Ultimate" : u"?"; };
    in.mapName = [](std::uint16_t) { return std::u16string(); };
    // Answers the real label only when all three arguments are right; a swapped or missing one
    // gives a question mark and fails the check on modeText.
    in.rosterModeLabel = [](std::uint8_t mode, std::uint16_t level, std::uint32_t id)
    { return mode == 3 && level == 31 && id == 9 ? u"Ultimate" : u"?"; };
    const FrontEndDrawState state = CaptureFrontEndDrawState(f, in);

    EXPECT_EQ(1, state.focusedField);
    EXPECT_EQ(1u, state.selectionStart);
    EXPECT_EQ(4u, state.selectionEnd);
    EXPECT_TRUE(state.caretVisible);
    EXPECT_TRUE(state.showPasswordLabel);
    EXPECT_EQ(u"Show Password", state.showPasswordText);
    ASSERT_EQ(1u, state.serverRows.size());
    EXPECT_EQ("Ardent", state.serverRows[0].name);
    EXPECT_EQ(50, state.serverRows[0].users);
    EXPECT_EQ(u"#0", state.serverLoadWords[0]); // 10080

    const FrontEndRosterEntryView& entry = state.roster[2];
    EXPECT_TRUE(entry.occupied);
    EXPECT_FALSE(state.roster[0].occupied);
    EXPECT_EQ(31, entry.level);
    EXPECT_EQ(4, entry.classId);
    EXPECT_EQ(3, entry.mode);
    EXPECT_EQ(u"Pagan", entry.className);
    EXPECT_EQ(u"Ultimate", entry.modeName);
    EXPECT_EQ(u"Ultimate", entry.modeText);
    // An empty slot must not get a mode line, although the label look-up would answer something
    // for it.
    EXPECT_TRUE(state.roster[0].modeText.empty());
    EXPECT_TRUE(entry.pendingDeletion);
    EXPECT_EQ(u"#4", state.boxMessage); // 5064, the delete confirmation

    // The server list hides the Show Password label.
    f.serverSelectionActive = true;
    EXPECT_FALSE(CaptureFrontEndDrawState(f, in).showPasswordLabel);
}

// A state captured again in place ends as a fresh capture would, whatever changed since; the
// message texts are looked up again only for what changed or under another table's serial.
TEST(FrontEndDrawCapture, AStateCapturedInPlaceMatchesAFreshOne)
{
    QuietHost host;
    RunReport report;
    FrontEnd f(host, report, FrontEndConfig{});
    f.roster.slots[1].characterId = 4;
    f.roster.slots[1].level = 12;
    f.roster.slots[1].creation = {0, 2, 0, 0, 0, 1, 1};
    f.roster.slots[1].mapId = 3;
    f.creation.faction = 0;
    std::u16string language = u"en";
    // Counts each call of messageText. The class, mode and map look-ups below go through it too,
    // so they are counted as well.
    int lookups = 0;
    FrontEndDrawInputs in;
    in.messageText = [&](std::uint32_t id)
    {
        ++lookups;
        return language + u":" + std::u16string(1, char16_t(u'a' + id % 26));
    };
    // Each kind of name has its own id range, so a changed class, mode or map gives another text:
    // class 1 of race 0 asks for 101 and class 3 for 103, which end in x and z.
    in.className = [&](std::uint8_t race, std::uint8_t c) { return in.messageText(100 + race * 10 + c); };
    in.modeName = [&](std::uint8_t mode) { return in.messageText(200 + mode); };
    in.mapName = [&](std::uint16_t map) { return in.messageText(300 + map); };
    in.textsSerial = 1;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        int lookups; // made by the capture in place
    };
    // A full capture makes 16 look-ups. The last 6 belong to the faction, as changing it alone
    // repeats 6; the 3 before them are the class, mode and map names of one occupied slot, as a
    // second character adds 3. Emptying a slot costs nothing.
    const Step steps[] = {
        {"first", [] {}, 3 + 4 + 3 + 6},
        {"steady", [] {}, 0},
        {"another class", [&] { f.roster.slots[1].creation = {0, 2, 0, 0, 0, 3, 1}; }, 1},
        {"another mode", [&] { f.roster.slots[1].creation = {0, 3, 0, 0, 0, 3, 1}; }, 1},
        {"another map", [&] { f.roster.slots[1].mapId = 9; }, 1},
        {"another faction", [&] { f.creation.faction = 1; }, 6},
        {"a second character", [&] { f.roster.slots[3] = f.roster.slots[1]; }, 3},
        {"a character gone", [&] { f.roster.slots[1] = {}; }, 0},
        {"another language",
         [&]
         {
             language = u"de";
             // The language alone does not tell the capture that its kept texts are stale; the new
             // serial does. Only slot 3 is occupied by now, so the total is 16 again.
             in.textsSerial = 2;
         },
         3 + 4 + 3 + 6},
        {"no serial", [&] { in.textsSerial = 0; }, 3 + 4 + 3 + 6},
    };
    // Lives outside the loop, so each step starts from the state the step before it left behind.
    FrontEndDrawState kept;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        // Reset after the change and read before the comparison below, whose fresh capture calls
        // the same look-ups and would add to the count.
        lookups = 0;
        CaptureFrontEndDrawState(f, in, kept);
        EXPECT_EQ(lookups, step.lookups);
        EXPECT_TRUE(kept == CaptureFrontEndDrawState(f, in));
    }
}

// Each box of the character screen shows words: the table's message for its kind (its "\\n"
// turned into a line break), the rename question with the new name, the box's own text; a
// table without the message leaves the box's own text, never a blank box.
TEST(FrontEndDrawCapture, EveryCharacterBoxShowsItsWords)
{
    QuietHost host;
    RunReport report;
    FrontEnd f(host, report, FrontEndConfig{});
    // The doubled backslash puts a backslash and the letter n into the text, two characters that
    // the box message must turn into one line break.
    const std::map<std::uint32_t, std::u16string> table = {
        {5064, u"Delete?\\nFor good."}, {10093, u"Restore?"}, {10090, u"New name:"}};
    const auto lookup = [&table](std::uint32_t id)
    {
        const auto found = table.find(id);
        return found == table.end() ? std::u16string() : found->second;
    };
    struct Case
    {
        std::int32_t kind;
        std::u16string expected;
    };
    f.renameConfirmText = u"Rename to Brand?";
    // Set for all the cases, so the first three also show that a message from the table goes
    // before the box's own text, and the last that a closed box shows nothing.
    f.boxText = u"own words";
    const Case cases[] = {{kBoxDeleteConfirm, u"Delete?\nFor good."},
                          {kBoxRestoreConfirm, u"Restore?"},
                          {kBoxRenameInput, u"New name:"},
                          {kBoxRenameConfirm, u"Rename to Brand?"},
                          {kBoxClientMessage, u"own words"},
                          {kBoxDeletionDone, u"own words"}, // 10092 missing from this table
                          {kBoxNone, u""}};
    for (const Case& c : cases)
    {
        f.characterBox = c.kind;
        EXPECT_EQ(FrontEndBoxMessage(f, lookup), c.expected) << c.kind;
    }
    // Goes through the whole capture once, to show that the draw state carries the same words as
    // the direct call.
    FrontEndDrawInputs in;
    in.messageText = lookup;
    f.characterBox = kBoxRenameConfirm;
    EXPECT_EQ(CaptureFrontEndDrawState(f, in).boxMessage, u"Rename to Brand?");
}

} // namespace
} // namespace native
