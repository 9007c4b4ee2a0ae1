/*
 * Exercises the text entry fields of the login screen, the focus that moves between them, and the
 * loading and saving of the login choices. The entry tests send characters and virtual key codes
 * to a field, with an in-memory clipboard passed along on each key press. The choice tests run on
 * a fixture that puts both the registry and the settings file in one temporary folder, so a load
 * sees just what the test wrote. Several tests build on their own earlier steps, so statements
 * within them cannot be reordered freely.
 */
#include "client/ui/login_input.h"

#include "client/settings/original_config.h"
#include "platform/registry.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace native
{
namespace
{

constexpr std::uint32_t kVkLeft = 0x25;
constexpr std::uint32_t kVkHome = 0x24;
constexpr std::uint32_t kVkEnd = 0x23;
constexpr std::uint32_t kVkDelete = 0x2E;

// Stands in for the system clipboard. The text starts as nullopt, so a test can tell "never
// written" from "written". The two callbacks capture this object by pointer, so it has to outlive
// the access value it hands out.
struct FakeClipboard
{
    std::optional<std::u16string> text;
    ClipboardAccess access()
    {
        return {[this](std::u16string_view t)
                {
                    text = std::u16string(t);
                    return true;
                },
                [this] { return text; }};
    }
};

// Sends one UTF-16 unit at a time, as character messages would arrive, so the limit and the
// refusal of control characters apply to each unit separately. The result of each call is ignored.
void Type(TextEntry& entry, std::u16string_view text)
{
    for (const char16_t unit : text)
    {
        entry.character(unit);
    }
}

TEST(TextEntry, TypingStopsAtTheLimitAndEditsAtTheCaret)
{
    FakeClipboard clipboard;
    TextEntry entry(kCharacterNameLimit, false);
    Type(entry, u"abcdefghijklmnopq");
    // Seventeen units were typed and thirteen stay; the last four are dropped instead of pushing
    // out earlier ones.
    EXPECT_EQ(entry.text(), u"abcdefghijklm");
    entry.keyDown(kVkHome, false, false, clipboard.access());
    // Home puts the caret before "a" and Delete removes it, which leaves twelve units and room for
    // X but not for Y. X landing in front shows that typing inserts at the caret.
    entry.keyDown(kVkDelete, false, false, clipboard.access());
    Type(entry, u"XY"); // one unit of room
    EXPECT_EQ(entry.text(), u"Xbcdefghijklm");
    entry.keyDown(kVkEnd, false, false, clipboard.access());
    // Backspace arrives as a character, while Delete, Home and End arrive as key codes. Two of
    // them shorten thirteen units to eleven.
    Type(entry, u"\b\b");
    EXPECT_EQ(entry.text(), u"Xbcdefghijk");
    // Shift+Left selects; typing replaces the selection; control characters are refused.
    entry.keyDown(kVkLeft, true, false, clipboard.access());
    // The caret stood at 11, so two steps left give the selection 9 to 11, reported with the
    // smaller index first.
    entry.keyDown(kVkLeft, true, false, clipboard.access());
    EXPECT_EQ(entry.selectionStart(), 9u);
    EXPECT_EQ(entry.selectionEnd(), 11u);
    // Z takes the place of "jk", giving ten units. There is still room for three more, so the tab
    // is missing because it is refused and not because of the limit.
    Type(entry, u"Z\t");
    EXPECT_EQ(entry.text(), u"XbcdefghiZ");
    // A saved text longer than the limit is kept whole but read only to the limit.
    entry.setText(u"0123456789ABCDEF");
    EXPECT_EQ(entry.readLimited(), u"0123456789ABC");
    // With units 7 wide, position 15 falls into index 2, as 15 / 7 is 2 with a rest. A position
    // left of the text is held at 0 and does not become a negative index.
    EXPECT_EQ(entry.characterAt(15, 7), 2u);
    EXPECT_EQ(entry.characterAt(-3, 7), 0u);
}

TEST(TextEntry, ClipboardGoesThroughTheWindowSystemButNeverCarriesThePassword)
{
    FakeClipboard clipboard;
    TextEntry id(kLoginTextLimit, false);
    Type(id, u"wanderer");
    // The third argument is the Ctrl state: Ctrl+A selects the whole text, so that Ctrl+X has
    // something to cut.
    id.keyDown('A', false, true, clipboard.access());
    id.keyDown('X', false, true, clipboard.access());
    EXPECT_EQ(clipboard.text, std::optional<std::u16string>(u"wanderer"));
    EXPECT_TRUE(id.text().empty());
    clipboard.text = u"pasted\r\nsecond line";
    id.keyDown('V', false, true, clipboard.access());
    // A paste into the single-line field stops at the first line break.
    EXPECT_EQ(id.text(), u"pasted");

    TextEntry password(kLoginTextLimit, true);
    Type(password, u"hunter2");
    password.keyDown('A', false, true, clipboard.access());
    password.keyDown('C', false, true, clipboard.access());
    // Cutting has to leave the field alone as well as the clipboard: if it still deleted the
    // selection, the password would be lost without a copy. The clipboard therefore keeps the text
    // from the first half of the test.
    password.keyDown('X', false, true, clipboard.access());
    EXPECT_EQ(clipboard.text, std::optional<std::u16string>(u"pasted\r\nsecond line"));
    EXPECT_EQ(password.text(), u"hunter2");
    // Pasting into a password field is allowed. The selection made by Ctrl+A is still in place, so
    // the paste replaces "hunter2" and is not added to it.
    password.keyDown('V', false, true, clipboard.access());
    EXPECT_EQ(password.text(), u"pasted");

    password.setEnabled(false);
    EXPECT_FALSE(password.character(u'x'));
}

TEST(LoginInputs, TabAndStartFocus)
{
    LoginInputs inputs;
    // With no ID entered the focus starts on the ID field; once an ID is there, as in the last
    // step below, it starts on the password.
    inputs.focusForLogin();
    EXPECT_EQ(inputs.focus, LoginFocus::Id);
    inputs.moveFocus();
    EXPECT_EQ(inputs.focus, LoginFocus::Password);
    inputs.moveFocus();
    EXPECT_EQ(inputs.focus, LoginFocus::Id);
    inputs.focus = LoginFocus::None;
    // From no focus at all, a move lands on the ID field, the same place the cycle returns to
    // after the password.
    inputs.moveFocus();
    EXPECT_EQ(inputs.focus, LoginFocus::Id);
    inputs.id.setText(u"saved");
    inputs.focusForLogin();
    EXPECT_EQ(inputs.focus, LoginFocus::Password);
}

// Each regular file under folder with its inode: a settings write replaces its file.
std::map<std::string, ino_t> FileIdentities(const std::filesystem::path& folder)
{
    std::map<std::string, ino_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        struct stat info{};
        if (entry.is_regular_file() && stat(entry.path().c_str(), &info) == 0)
        {
            files[entry.path().string()] = info.st_ino;
        }
    }
    return files;
}

// Redirects the registry into the temporary folder before each test and lifts the redirection in
// TearDown, which runs before the fixture and its folder are destroyed.
class LoginChoiceStore : public ::testing::Test
{
  protected:
    void SetUp() override { platform::SetRegistryFolderForTesting(temp_.path() / "registry"); }
    void TearDown() override { platform::SetRegistryFolderForTesting(std::nullopt); }
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // continues.
    void registryDword(std::u16string_view name, std::uint32_t value)
    {
        ASSERT_EQ(
            platform::RegistryWriteDword(platform::RegistryHive::CurrentUser, kLoginRegistryKey, name, value),
            0u);
    }
    void setting(std::u16string_view section, std::u16string_view key, std::u16string_view value)
    {
        WriteOriginalConfigValues(config(),
                                  {{std::u16string(section), std::u16string(key), std::u16string(value)}});
    }
    std::filesystem::path config() const { return temp_ / "game.toml"; }
    platform::TestTempFolder temp_;
};

TEST_F(LoginChoiceStore, DefaultsMoveTheRegistryIdOnceAndSaveBothChoices)
{
    // Nothing is stored yet, so this load shows the defaults, and it also writes the ID entry that
    // is read back below.
    LoginChoices choices = LoadLoginChoices(config());
    EXPECT_TRUE(choices.saveId);
    EXPECT_FALSE(choices.showPassword);
    EXPECT_TRUE(choices.savedId.empty());
    EXPECT_EQ(ReadOriginalConfigValue(config(), u"LOGIN", u"ID"), std::optional<std::u16string>(u""));
    // The empty ID now held is not written again: every settings file stays the very file it was.
    const std::map<std::string, ino_t> files = FileIdentities(temp_.path());
    EXPECT_TRUE(LoadLoginChoices(config()).savedId.empty());
    EXPECT_EQ(FileIdentities(temp_.path()), files);

    ASSERT_EQ(platform::RegistryWriteString(platform::RegistryHive::CurrentUser, kLoginRegistryKey, u"UserId",
                                            u"fromRegistry"),
              0u);
    // While the settings hold an empty ID, the load takes the registry's UserId and writes it to
    // the settings as well.
    choices = LoadLoginChoices(config());
    EXPECT_EQ(choices.savedId, u"fromRegistry");
    EXPECT_EQ(ReadOriginalConfigValue(config(), u"LOGIN", u"ID"),
              std::optional<std::u16string>(u"fromRegistry"));
    // Once the settings hold an ID of their own, that one is returned and not the one taken from
    // the registry.
    setting(u"LOGIN", u"ID", u"fromSettings");
    EXPECT_EQ(LoadLoginChoices(config()).savedId, u"fromSettings");

    choices.saveId = false;
    choices.showPassword = true;
    SaveLoginChoices(config(), choices);
    choices = LoadLoginChoices(config());
    EXPECT_FALSE(choices.saveId);
    EXPECT_TRUE(choices.showPassword);
    EXPECT_TRUE(choices.savedId.empty()); // Save ID off: no ID is read
}

TEST_F(LoginChoiceStore, SaveIdSettingDecidesAloneWhenPresent)
{
    // Without a setting, the registry value decides. It stays 0 through the loop below, so the one
    // true result can come from the setting alone.
    registryDword(u"SaveId", 0);
    EXPECT_FALSE(LoadLoginChoices(config()).saveId);
    // The match is exact: lower case or a trailing space makes the setting count as false.
    for (const auto& [text, expected] : std::initializer_list<std::pair<std::u16string_view, bool>>{
             {u"TRUE", true}, {u"true", false}, {u"TRUE ", false}, {u"", false}})
    {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        setting(u"INTERFACE", u"LOGIN_ID_SAVE", text);
        EXPECT_EQ(LoadLoginChoices(config()).saveId, expected);
    }
    // Two and not one, to show that a value other than 1 also turns the option on.
    registryDword(u"ShowPassword", 2);
    EXPECT_TRUE(LoadLoginChoices(config()).showPassword);
}

TEST_F(LoginChoiceStore, UnreadableRegistryValuesFailWithTheirTexts)
{
    // Stores a string where the load expects a number, so that reading it fails with an error and
    // does not fall back to the default.
    ASSERT_EQ(platform::RegistryWriteString(platform::RegistryHive::CurrentUser, kLoginRegistryKey, u"SaveId",
                                            u"1"),
              0u);
    try
    {
        LoadLoginChoices(config());
        // Reached when the load returns without throwing, which fails the test.
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot read native login Save ID preference; Win32=1630");
    }
}

} // namespace
} // namespace native
