// The native sign-in fields' logic: the page's layout numbers, placement for the window's
// size and DPI, the busy and reveal states, the keys, and what hiding wipes.

#include "launcher/sign_in_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace launcher
{
namespace
{

using Message = std::map<std::string, std::string>;

Message Layout(std::int32_t boxHeight)
{
    return {{"vw", "800"}, {"vh", "600"}, {"ux", "100"}, {"uy", "100"}, {"uw", "300"},
            {"uh", std::to_string(boxHeight)}, {"px", "100"}, {"py", "200"}, {"pw", "300"}, {"ph", "40"}};
}

class SignInFieldsTest : public ::testing::Test
{
  protected:
    SignInFieldsTest()
    {
        fields_.init([this](std::string json) { posted_.push_back(std::move(json)); }, [this] { ++pageFocus_; });
        fields_.position(800, 600, 96);
    }

    SignInFields fields_;
    std::vector<std::string> posted_;
    int pageFocus_ = 0;
};

TEST_F(SignInFieldsTest, LayoutNumbers)
{
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {{"32768", true}, {"-32768", true}, {"0", true}, {"32769", false}, {"40000", false}, {"+5", false},
                 {"1.5", false}, {" 5", false}, {"", false}, {"-", false}, {"99999999999", false}};
    for (const auto& c : cases)
    {
        std::int32_t value = 0;
        EXPECT_EQ(ReadLayoutNumber({{"n", c.text}}, "n", value), c.accepted) << c.text;
    }

    fields_.layout(Layout(40));
    ASSERT_TRUE(fields_.active());
    fields_.typeText(SignInField::User, u"ada");
    for (auto [name, value] : {std::pair{"vw", "0"}, {"uw", "-1"}, {"ph", "40000"}, {"ux", "x"}})
    {
        Message bad = Layout(40);
        bad[name] = value;
        fields_.layout(bad);
        EXPECT_FALSE(fields_.active()) << name;
        EXPECT_FALSE(fields_.fieldState(SignInField::User).visible) << name;
        fields_.layout(Layout(40));
    }
    EXPECT_EQ(fields_.fieldState(SignInField::User).text, u"ada"); // an invalid layout keeps the texts
    EXPECT_TRUE(posted_.empty());
}

TEST_F(SignInFieldsTest, PlacementFollowsTheWindow)
{
    fields_.layout(Layout(40));
    const FieldState& user = fields_.fieldState(SignInField::User);
    EXPECT_EQ(fields_.fontHeight(), -15);
    EXPECT_EQ(user.height, 22);
    EXPECT_EQ(user.y, 100 + 9);
    EXPECT_EQ(user.x, 100);
    EXPECT_EQ(user.width, 300);

    fields_.position(1600, 1200, 192); // twice the size at 200 %
    EXPECT_EQ(fields_.fontHeight(), -30);
    EXPECT_EQ(user.x, 200);
    EXPECT_EQ(user.height, 44);

    fields_.position(800, 600, 96);
    fields_.layout(Layout(12));
    EXPECT_EQ(user.height, 12);
    EXPECT_EQ(user.y, 100);

    // A box scrolled out of view hides that field alone.
    fields_.layout(Layout(0));
    EXPECT_FALSE(user.visible);
    EXPECT_TRUE(fields_.fieldState(SignInField::Password).visible);
}

TEST_F(SignInFieldsTest, LimitsBusyRevealAndHide)
{
    fields_.layout(Layout(40));
    fields_.typeText(SignInField::User, std::u16string(30, u'u'));
    fields_.typeText(SignInField::Password, std::u16string(70, u'p') + u"\t\r");
    std::u16string user;
    std::u16string password;
    ASSERT_TRUE(fields_.read(user, password, true));
    EXPECT_EQ(user.size(), 18u);
    EXPECT_EQ(password, std::u16string(64, u'p'));
    EXPECT_FALSE(fields_.read(user, password, false)); // a hidden window gives nothing

    EXPECT_EQ(fields_.fieldState(SignInField::Password).passwordChar, kPasswordMask);
    fields_.reveal(true);
    fields_.reveal(true); // already readable: nothing more is said
    EXPECT_EQ(fields_.fieldState(SignInField::Password).passwordChar, 0);
    fields_.setBusy(true); // conceals, empties the password and locks both fields
    EXPECT_TRUE(fields_.fieldState(SignInField::Password).text.empty());
    EXPECT_TRUE(fields_.fieldState(SignInField::User).readOnly);
    fields_.reveal(true); // refused while read-only
    fields_.typeText(SignInField::User, u"x");
    EXPECT_EQ(fields_.fieldState(SignInField::User).text.size(), 18u);
    fields_.setBusy(false);
    EXPECT_EQ(posted_, (std::vector<std::string>{R"({"type":"auth.revealed","on":true})",
                                                 R"({"type":"auth.revealed","on":false})"}));

    fields_.hide();
    EXPECT_FALSE(fields_.active());
    EXPECT_TRUE(fields_.fieldState(SignInField::User).text.empty());
    EXPECT_FALSE(fields_.read(user, password, true));
}

// What the player types (the window's field tells the new text) reaches the page as an edit
// of that field, so that an error about the last attempt goes away; the text itself does not.
TEST_F(SignInFieldsTest, TypingTellsThePageWhichFieldChanged)
{
    fields_.layout(Layout(40));
    fields_.setText(SignInField::Password, u"s3cret");
    fields_.setText(SignInField::User, u"ada");
    EXPECT_EQ(fields_.fieldState(SignInField::Password).text, u"s3cret");
    EXPECT_EQ(posted_, (std::vector<std::string>{R"({"type":"auth.edited","field":"password"})",
                                                 R"({"type":"auth.edited","field":"user"})"}));
}

TEST_F(SignInFieldsTest, Keys)
{
    fields_.layout(Layout(40));
    fields_.gotFocus(SignInField::User, true);
    fields_.keyDown(SignInField::User, FieldKey::Enter, false, false);
    fields_.keyDown(SignInField::User, FieldKey::Enter, false, true); // a held key sends one submit
    fields_.keyDown(SignInField::User, FieldKey::Tab, false, false);  // to the password field, natively
    EXPECT_EQ(fields_.focusedField(), SignInField::Password);
    fields_.keyDown(SignInField::Password, FieldKey::Tab, false, false);
    fields_.keyDown(SignInField::User, FieldKey::Tab, true, false);
    fields_.lostFocus();
    EXPECT_EQ(pageFocus_, 2);
    EXPECT_EQ(posted_, (std::vector<std::string>{
                           R"({"type":"auth.caps","on":true})", R"({"type":"auth.field.focus","field":"user","moves":0})",
                           R"({"type":"auth.submit"})", R"({"type":"auth.tab","direction":"after"})",
                           R"({"type":"auth.tab","direction":"before"})", R"({"type":"auth.field.focus","field":""})"}));
}

// The page asks for a field after a click on its box, a round trip the player can outrun under
// load: clicked into the password field meanwhile, the late request must not pull the keyboard
// back into the user name field (whose whole text GTK would select for the next key to replace).
TEST_F(SignInFieldsTest, APageFocusRequestThePlayerOutranIsDropped)
{
    fields_.layout(Layout(40));
    fields_.gotFocus(SignInField::User, false);
    fields_.lostFocus();                           // the window lost the keyboard, and got it back
    fields_.gotFocus(SignInField::User, false);
    EXPECT_EQ(fields_.focusMoves(), 0u);           // in the same field: no move
    const std::uint64_t seen = fields_.focusMoves(); // what the page heard when it asked
    fields_.gotFocus(SignInField::Password, false); // the player's click, before the request came
    EXPECT_EQ(posted_.back(), R"({"type":"auth.field.focus","field":"password","moves":1})");
    fields_.focusFromPage(SignInField::User, seen);
    EXPECT_EQ(fields_.focusedField(), SignInField::Password);
    // A request made after the page heard of the move, or one naming no count, is taken.
    fields_.focusFromPage(SignInField::User, fields_.focusMoves());
    EXPECT_EQ(fields_.focusedField(), SignInField::User);
    fields_.gotFocus(SignInField::User, false);
    fields_.focus(SignInField::Password);
    EXPECT_EQ(fields_.focusedField(), SignInField::Password);
}

TEST_F(SignInFieldsTest, AFieldThatCannotBeMadeLeavesThemInactive)
{
    fields_.setFieldFactory([](SignInField field) { return field == SignInField::User; });
    fields_.layout(Layout(40));
    EXPECT_FALSE(fields_.active());
    std::u16string user;
    std::u16string password;
    EXPECT_FALSE(fields_.read(user, password, true));
}

// The code step: the page gives a code box (and none for the password); the code field is
// made then, placed there, read on its own, wiped when the request leaves and when hidden.
TEST_F(SignInFieldsTest, TheCodeFieldFollowsTheCodeBox)
{
    std::vector<SignInField> made;
    fields_.setFieldFactory([&](SignInField field) {
        made.push_back(field);
        return true;
    });
    fields_.layout(Layout(40));
    EXPECT_EQ(made, (std::vector<SignInField>{SignInField::User, SignInField::Password}));
    std::u16string code;
    EXPECT_FALSE(fields_.readCode(code, true)) << "no code field before a code box";

    Message step = Layout(40);
    step["ph"] = "0";
    step.insert({{"cx", "100"}, {"cy", "300"}, {"cw", "300"}, {"ch", "40"}});
    fields_.layout(step);
    ASSERT_EQ(made.back(), SignInField::Code);
    const FieldState& field = fields_.fieldState(SignInField::Code);
    EXPECT_TRUE(field.visible);
    EXPECT_EQ(field.passwordChar, 0);
    EXPECT_EQ((std::vector<std::int32_t>{field.x, field.y, field.width, field.height}),
              (std::vector<std::int32_t>{100, 309, 300, 22}));
    EXPECT_FALSE(fields_.fieldState(SignInField::Password).visible);
    fields_.focus(SignInField::Code);
    EXPECT_EQ(fields_.focusedField(), SignInField::Code);
    fields_.typeText(SignInField::Code, u"123456-abcde-1234567890"); // 20 characters at most
    ASSERT_TRUE(fields_.readCode(code, true));
    EXPECT_EQ(code, u"123456-abcde-1234567");
    EXPECT_FALSE(fields_.readCode(code, false)) << "a hidden window gives nothing";

    // A code box with a bad number hides every field, like any bad layout.
    Message bad = step;
    bad["cw"] = "-1";
    fields_.layout(bad);
    EXPECT_FALSE(fields_.active());
    fields_.layout(step);

    fields_.setBusy(true);
    EXPECT_EQ(fields_.fieldState(SignInField::Code).text, u"");
    EXPECT_TRUE(fields_.fieldState(SignInField::Code).readOnly);
    fields_.setBusy(false);
    fields_.typeText(SignInField::Code, u"654321");
    // Back at the password step the page gives no code box: the field hides, its text kept.
    fields_.layout(Layout(40));
    EXPECT_FALSE(fields_.fieldState(SignInField::Code).visible);
    EXPECT_EQ(fields_.fieldState(SignInField::Code).text, u"654321");
    fields_.hide();
    EXPECT_EQ(fields_.fieldState(SignInField::Code).text, u"");

    // Enter submits; Tab either way leaves the code box for the page.
    posted_.clear();
    fields_.keyDown(SignInField::Code, FieldKey::Enter, false, false);
    fields_.keyDown(SignInField::Code, FieldKey::Tab, false, false);
    fields_.keyDown(SignInField::Code, FieldKey::Tab, true, false);
    EXPECT_EQ(posted_, (std::vector<std::string>{R"({"type":"auth.submit"})",
                                                 R"({"type":"auth.tab","direction":"after"})",
                                                 R"({"type":"auth.tab","direction":"before"})"}));
    EXPECT_EQ(pageFocus_, 2);
}

} // namespace
} // namespace launcher
