/*
 * Checks the notice box in three stages: the pure helpers for wrapping, size and position, then a
 * box object driven without a window, then the whole modal call. The object tests pass inputs
 * straight to handle and read back the outcome, the hover state or the drawing calls kept by a
 * recording canvas. The modal tests with a script let it supply the inputs and read from it
 * afterwards what was shown. The script and the headless switch are set outside the tests' own
 * objects, so they are cleared or restored when a test ends.
 */
#include "client/foundation/notice_box.h"

#include "platform/event.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{

using namespace native;
using platform::NoticeInput;
using platform::NoticeKey;
using platform::NoticeRect;
using Kind = platform::NoticeInput::Kind;

TEST(WrapNoticeText, LinesAndWords)
{
    // The cases fix how breaks and blanks differ. An empty line between two breaks is kept and a
    // line of only white space is dropped, yet text with nothing else in it still gives one empty
    // line. "\r\n" counts as one break, and a break at the very end adds an empty last line.
    const struct
    {
        std::u16string text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"a\n\nb", {u"a", u"", u"b"}},
        {u"     ", {u""}},
        {u"", {u""}},
        {u"one\r\ntwo\r\n", {u"one", u"two", u""}},
        {u"  spaced\t\tout \v words  ", {u"spaced out words"}},
        {u"a\n \t \nb", {u"a", u"b"}}, // a line of white space yields nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapNoticeText(c.text), c.lines);
}

TEST(WrapNoticeText, LongTextWrapsAtWordsWithinFiftyFiveCharacters)
{
    std::u16string text;
    std::u16string joined;
    // The three words with their spaces repeat every 20 characters, so ten rounds give 199
    // characters and one more word brings the text to 209. Three full lines cover at most 3 * 55 +
    // 2 = 167 of them, so at least four lines must come out.
    for (int i = 0; text.size() < 200; ++i)
    {
        const std::u16string word = i % 3 == 0 ? u"quillmere" : (i % 3 == 1 ? u"at" : u"notice");
        if (!text.empty())
            text += u' ';
        text += word;
    }
    const std::vector<std::u16string> lines = WrapNoticeText(text);
    ASSERT_GT(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_LE(lines[i].size(), 55u);
        EXPECT_NE(lines[i].front(), u' ');
        EXPECT_NE(lines[i].back(), u' ');
        // Greedy: the next line's first word would not have fitted.
        if (i + 1 < lines.size())
        {
            // find gives npos for a line of one word, and min turns that into the length of the
            // line.
            const std::size_t nextWord = std::min(lines[i + 1].find(u' '), lines[i + 1].size());
            EXPECT_GT(lines[i].size() + 1 + nextWord, 55u);
        }
        joined += (i == 0 ? u"" : u" ") + lines[i];
    }
    // Joining with single spaces must give the text back, which shows that no word was lost, split
    // or moved.
    EXPECT_EQ(joined, text);
    EXPECT_EQ(NoticeLayoutFor(lines.size()).height, NoticeLayoutFor(lines.size() - 1).height + 20);
}

TEST(WrapNoticeText, LongWordsAndNarrowWidths)
{
    // At 440 / 8 = 55 characters per line this word cannot fit; it is kept whole on a line of its
    // own, not cut.
    const std::u16string word(80, u'x');
    EXPECT_EQ(WrapNoticeText(u"a " + word + u" b"), (std::vector<std::u16string>{u"a", word, u"b"}));
    // Fewer than two characters per line, or no character width, means one per line.
    for (const auto& [width, characterWidth] : {std::pair{440, 0}, std::pair{440, -3}, std::pair{15, 8}})
        EXPECT_EQ(WrapNoticeText(u"ab c d", width, characterWidth),
                  (std::vector<std::u16string>{u"ab", u"c", u"d"}));
    // 16 / 8 gives two characters, so "c d" needs two lines. 24 / 8 gives three, so it fits on
    // one, while "ab c" with four does not.
    EXPECT_EQ(WrapNoticeText(u"ab c d", 16, 8), (std::vector<std::u16string>{u"ab", u"c", u"d"}));
    EXPECT_EQ(WrapNoticeText(u"ab c d", 24, 8), (std::vector<std::u16string>{u"ab", u"c d"}));
}

TEST(NoticeBoxLayout, SizeButtonAndPosition)
{
    const NoticeLayout three = NoticeLayoutFor(3);
    EXPECT_EQ(three.width, 484);
    EXPECT_EQ(three.height, 202);
    // The button is 110 by 34 and ends 22 short of the right and bottom edges: 484 - 22 = 462 and
    // 202 - 22 = 180.
    EXPECT_EQ(three.button, (NoticeRect{352, 146, 462, 180}));

    const NoticeRect work{0, 0, 1920, 1040};
    EXPECT_EQ(NoticeBoxPosition(std::nullopt, work, 484, 202), (NoticePosition{718, 419}));
    // A minimised owner has no width: the work area again.
    EXPECT_EQ(NoticeBoxPosition(NoticeRect{-32000, -32000, -32000, -31970}, work, 484, 202),
              (NoticePosition{718, 419}));
    // The owner is 1280 by 720, so x = 100 + (1280 - 484) / 2 = 498 and y = 50 + (720 - 202) / 2 =
    // 309.
    EXPECT_EQ(NoticeBoxPosition(NoticeRect{100, 50, 1380, 770}, work, 484, 202), (NoticePosition{498, 309}));
    // Divisions truncate toward zero for an owner smaller than the box.
    EXPECT_EQ(NoticeBoxPosition(NoticeRect{10, 10, 111, 111}, work, 484, 202),
              (NoticePosition{10 - 191, 10 - 50}));
}

TEST(NoticeBoxWindow, HitTestMouseAndKeys)
{
    NoticeBoxWindow window(u"Caption", {u"one line"});
    const NoticeRect button = window.layout().button;
    EXPECT_EQ(window.hitTest(200, 0), platform::NoticeHit::Caption);
    // The band covers y from 0 to 63; 64 is the first row below it.
    EXPECT_EQ(window.hitTest(10, 63), platform::NoticeHit::Caption);
    EXPECT_EQ(window.hitTest(10, 64), platform::NoticeHit::Client);
    EXPECT_EQ(window.hitTest(button.left + 1, button.top + 1), platform::NoticeHit::Client);

    // Hover changes repaint the button only when they change.
    auto outcome = window.handle(NoticeInput{Kind::MouseMove, button.left, button.top});
    EXPECT_TRUE(window.hover());
    EXPECT_EQ(outcome.invalidate, button);
    EXPECT_FALSE(window.handle(NoticeInput{Kind::MouseMove, button.left + 5, button.top + 5}).invalidate);
    // The right edge is already outside: the button's area includes left and top but not right and
    // bottom. That is why the closing click further down is at right - 1 and bottom - 1.
    outcome = window.handle(NoticeInput{Kind::MouseMove, button.right, button.top});
    EXPECT_FALSE(window.hover());
    EXPECT_EQ(outcome.invalidate, button);

    // A click on the band drags, it does not close; a click on the button closes.
    EXPECT_FALSE(window.handle(NoticeInput{Kind::LeftButtonUp, 100, 20}).destroy);
    EXPECT_FALSE(window.handle(NoticeInput{Kind::LeftButtonUp, button.left - 1, button.top}).destroy);
    EXPECT_TRUE(window.handle(NoticeInput{Kind::LeftButtonUp, button.right - 1, button.bottom - 1}).destroy);

    const struct
    {
        NoticeKey key;
        bool closes;
    } keys[] = {{NoticeKey::Enter, true},
                {NoticeKey::Escape, true},
                {NoticeKey::Space, true},
                {NoticeKey::Other, false}};
    for (const auto& k : keys)
        EXPECT_EQ(window.handle(NoticeInput{Kind::KeyDown, 0, 0, k.key}).destroy, k.closes);
    EXPECT_TRUE(window.handle(NoticeInput{Kind::Close}).destroy);
}

// Records what the window paints.
class RecordingCanvas final : public platform::NoticeCanvas
{
  public:
    // One drawing call. The order in ops is the paint order, which the test reads by index; fills
    // and frames leave the font height 0 and the text empty.
    struct Op
    {
        std::string what;
        NoticeRect rect;
        platform::NoticeColor color;
        int fontHeight = 0;
        std::u16string text = {};
    };
    std::vector<Op> ops;

    void fillRect(const NoticeRect& rect, platform::NoticeColor color) override
    {
        ops.push_back({"fill", rect, color, 0, {}});
    }
    void frameRect(const NoticeRect& rect, platform::NoticeColor color) override
    {
        ops.push_back({"frame", rect, color, 0, {}});
    }
    void drawText(const platform::NoticeFontSpec& font, platform::NoticeColor color, int x, int y,
                  std::u16string_view text) override
    {
        // Text drawn at a point has no extent here, so the point is stored as a rectangle of zero
        // size and the test reads left and top. The text is copied because the view need not
        // outlive the call.
        ops.push_back({"text", NoticeRect{x, y, x, y}, color, font.height, std::u16string(text)});
    }
    void drawTextCentered(const platform::NoticeFontSpec& font, platform::NoticeColor color,
                          const NoticeRect& rect, std::u16string_view text) override
    {
        ops.push_back({"centered", rect, color, font.height, std::u16string(text)});
    }
};

TEST(NoticeBoxWindow, PaintsBandTextsButtonAndBorder)
{
    NoticeBoxWindow window(u"Quillmere", {u"first", u"second"});
    const NoticeRect button = window.layout().button;
    const NoticeRect client{0, 0, 484, 182};
    const platform::NoticeColor accent{224, 27, 53};
    const platform::NoticeColor hover{255, 59, 82};
    const platform::NoticeColor light{244, 238, 236};

    RecordingCanvas canvas;
    window.paint(canvas);
    // The checks below index up to 10, so a wrong count must end the test here.
    ASSERT_EQ(canvas.ops.size(), 11u);
    const auto& ops = canvas.ops;
    EXPECT_EQ(ops[0].rect, client);
    EXPECT_EQ(ops[0].color, (platform::NoticeColor{7, 4, 5}));
    EXPECT_EQ(ops[1].rect, (NoticeRect{0, 0, 484, 64}));
    EXPECT_EQ(ops[1].color, (platform::NoticeColor{18, 10, 12}));
    EXPECT_EQ(ops[2].rect, (NoticeRect{0, 0, 484, 3}));
    EXPECT_EQ(ops[2].color, accent);
    EXPECT_EQ(ops[3].text, u"QUILLMERE");
    EXPECT_EQ(ops[3].rect.left, 22);
    EXPECT_EQ(ops[3].rect.top, 12);
    EXPECT_EQ(ops[3].fontHeight, 13);
    EXPECT_EQ(ops[3].color, accent);
    EXPECT_EQ(ops[4].text, u"Quillmere");
    EXPECT_EQ(ops[4].rect.top, 34);
    EXPECT_EQ(ops[4].fontHeight, 18);
    EXPECT_EQ(ops[4].color, light);
    EXPECT_EQ(ops[6].text, u"second");
    EXPECT_EQ(ops[6].rect.top, 90);
    EXPECT_EQ(ops[6].color, (platform::NoticeColor{217, 206, 204}));
    EXPECT_EQ(ops[7].rect, button);
    EXPECT_EQ(ops[7].color, (platform::NoticeColor{40, 20, 26}));
    EXPECT_EQ(ops[8].color, accent);
    EXPECT_EQ(ops[9].text, u"OK");
    EXPECT_EQ(ops[9].color, light);
    // The border comes last so that it lies over the background and the band, which both reach the
    // edges of the client area.
    EXPECT_EQ(ops[10].what, "frame");
    EXPECT_EQ(ops[10].rect, client);

    // The hover flag stays in the window between calls, so the second paint shows it, at the same
    // indices as before.
    window.handle(NoticeInput{Kind::MouseMove, button.left + 1, button.top + 1});
    RecordingCanvas hovered;
    window.paint(hovered);
    EXPECT_EQ(hovered.ops[8].color, hover);
    EXPECT_EQ(hovered.ops[9].color, hover);
}

class FakeOwner final : public platform::NoticeOwner
{
  public:
    std::optional<NoticeRect> rect;
    bool enabled = true;
    // Keeps the calls in order, so that disabling and enabling again can be told from never
    // touching the owner; enabled alone would end as true in both cases.
    std::vector<bool> enabledChanges;
    int broughtToFront = 0;

    std::optional<NoticeRect> windowRect() const override { return rect; }
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override
    {
        enabled = value;
        enabledChanges.push_back(value);
    }
    void bringToForeground() override { ++broughtToFront; }
};

// Installs a script for one test.
class ScriptScope
{
  public:
    // Only the address is passed on, so the script must outlive the scope. Declaring the script
    // first ensures that, as locals are destroyed in reverse order. The destructor also runs when
    // an ASSERT leaves the test early.
    explicit ScriptScope(platform::NoticeScript& script) { platform::SetNoticeScriptForTesting(&script); }
    ~ScriptScope() { platform::SetNoticeScriptForTesting(nullptr); }
};

TEST(ShowNoticeBox, InjectedInputClosesTheBoxAtTheRightMoment)
{
    // The message used below has 41 characters and fits on one line of 55, so the layout for one
    // line gives the button's place.
    const NoticeRect button = NoticeLayoutFor(1).button;
    const struct
    {
        const char* name;
        std::vector<NoticeInput> inputs;
        // Inputs read up to and including the one that closes the box. The first case closes at
        // its fifth input and must leave the final Enter unread.
        std::size_t consumedWhenClosed;
    } cases[] = {
        {"button click after a band click and another key",
         {{Kind::MouseMove, 30, 30},
          {Kind::LeftButtonUp, 30, 30},
          {Kind::KeyDown, 0, 0, NoticeKey::Other},
          {Kind::MouseMove, button.left + 2, button.top + 2},
          {Kind::LeftButtonUp, button.left + 2, button.top + 2},
          {Kind::KeyDown, 0, 0, NoticeKey::Enter}},
         5},
        {"escape", {{Kind::KeyDown, 0, 0, NoticeKey::Escape}, {Kind::Close}}, 1},
        {"space", {{Kind::LeftButtonUp, 0, 0}, {Kind::KeyDown, 0, 0, NoticeKey::Space}}, 2},
        {"close", {{Kind::Close}}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::NoticeScript script;
        script.workArea = NoticeRect{0, 0, 1000, 800};
        script.inputs = c.inputs;
        ScriptScope scope(script);
        platform::Event shown(platform::Event::Reset::Manual);
        // Any style, also yes/no, shows the one button and answers OK.
        EXPECT_EQ(ShowNoticeBox(nullptr, u"Please start Quillmere from the launcher.", u"Quillmere", kMbYesNo,
                                &shown),
                  kIdOk);
        EXPECT_TRUE(script.destroyed);
        EXPECT_EQ(script.consumed, c.consumedWhenClosed);
        EXPECT_TRUE(shown.isSet());
        ASSERT_TRUE(script.shownSpec);
        EXPECT_EQ(script.shownSpec->title, u"Quillmere");
        EXPECT_EQ(script.shownSpec->width, 484);
        EXPECT_EQ(script.shownSpec->height, 162);
        // Without an owner the work area counts: (1000 - 484) / 2 = 258 and (800 - 162) / 2 = 319.
        EXPECT_EQ(script.shownSpec->x, 258);
        EXPECT_EQ(script.shownSpec->y, 319);
    }
}

TEST(ShowNoticeBox, OwnerIsDisabledMeanwhileAndBroughtBack)
{
    platform::NoticeScript script;
    script.inputs = {{Kind::KeyDown, 0, 0, NoticeKey::Enter}};
    ScriptScope scope(script);
    FakeOwner owner;
    owner.rect = NoticeRect{100, 100, 1100, 900};
    // Null text, caption and event are all accepted. Null text still takes one line, hence the
    // height of 162 below.
    EXPECT_EQ(ShowNoticeBox(&owner, nullptr, nullptr, kMbOk, nullptr), kIdOk);
    EXPECT_EQ(owner.enabledChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(owner.broughtToFront, 1);
    ASSERT_TRUE(script.shownSpec);
    EXPECT_EQ(script.shownSpec->title, u"");
    EXPECT_EQ(script.shownSpec->x, 100 + (1000 - 484) / 2);
    EXPECT_EQ(script.shownSpec->y, 100 + (800 - 162) / 2);

    // An owner that was already disabled stays so.
    FakeOwner disabled;
    // Enabling the owner unconditionally at the end would undo what its caller had set before, so
    // setEnabled must not be called at all.
    disabled.enabled = false;
    EXPECT_EQ(ShowNoticeBox(&disabled, u"x", u"y", kMbOk, nullptr), kIdOk);
    EXPECT_TRUE(disabled.enabledChanges.empty());
}

TEST(ShowNoticeBox, HeadlessRunsNeverBlock)
{
    // The switch outlasts the test, so its earlier value is kept and set again. The checks in
    // between are EXPECTs, which carry on after a failure, so the restore is still reached.
    const bool wasHeadless = platform::IsHeadless();
    platform::SetHeadless(true);
    platform::Event shown(platform::Event::Reset::Manual);
    EXPECT_EQ(
        ShowNoticeBox(nullptr, u"Quillmere is already running on this PC.", u"Quillmere", kMbOk, &shown),
        kIdOk);
    // The event is set although no box appears, so that a thread waiting for it is not left
    // hanging.
    EXPECT_TRUE(shown.isSet());
    platform::SetHeadless(wasHeadless);
}

} // namespace
