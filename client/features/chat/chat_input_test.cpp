#include "client/features/chat/chat_input.h"

#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

namespace
{

using native::ChatChannel;
using native::ChatKeyKind;

struct ChatInputFixture
{
    native::ChatInputState input;
    native::ChatChannelState channels;

    native::ChatKeyOutcome down(std::uint32_t key, native::ChatKeyModifiers modifiers = {}, bool repeat = false)
    {
        return native::ChatBoxKeyDown(input, channels, ChatKeyKind::Down, key, repeat, modifiers);
    }
    void type(std::u16string_view text)
    {
        for (char16_t unit : text)
            native::AppendChatChar(input, unit);
    }
};

TEST(ChatInput, EnterOpensTypesAndSubmitsEscapeCloses)
{
    ChatInputFixture f;
    EXPECT_FALSE(native::ChatBoxKeyDown(f.input, f.channels, ChatKeyKind::Up, 'W', false, {}).handled);
    EXPECT_FALSE(f.down('W').handled); // movement keys stay the world's while the input is closed
    native::ChatKeyOutcome outcome = f.down(0x0D);
    EXPECT_TRUE(outcome.handled);
    EXPECT_TRUE(outcome.resetWorldInput);
    EXPECT_TRUE(f.input.open);
    EXPECT_TRUE(f.down('W').handled);
    EXPECT_TRUE(native::ChatBoxKeyDown(f.input, f.channels, ChatKeyKind::Up, 'W', false, {}).handled);
    f.type(u"hi\x01\x7F!");
    EXPECT_EQ(f.input.text, "hi!");
    EXPECT_FALSE(f.down(0x0D, {}, true).submit); // a held Enter does nothing
    EXPECT_TRUE(f.down(0x0D).submit);
    f.down(0x1B);
    EXPECT_FALSE(f.input.open);
    EXPECT_TRUE(f.input.text.empty());
    EXPECT_FALSE(f.down(0x1B).handled); // Escape with nothing open is the world's
}

TEST(ChatInput, ShortcutsOpenTheirChannelsAndEscapeGoesBackToNormal)
{
    ChatInputFixture f;
    f.down(0x0D);
    f.type(u"lost");
    f.down(0x0D, {true, false, false, false});
    EXPECT_EQ(f.input.text, "@ ");
    EXPECT_EQ(f.input.menuSelection, 2);
    f.down(0x0D, {false, true, false, false});
    EXPECT_EQ(f.input.text, "# ");
    f.down(0x0D, {false, false, false, true});
    EXPECT_EQ(f.input.text, "~ ");
    native::ResetChatInput(f.input);
    f.channels.whisperTarget = "Bob";
    f.down('Z', {false, false, true, false});
    EXPECT_EQ(f.input.text, "! Bob ");
    f.down('Z', {false, false, true, false});
    EXPECT_TRUE(f.down('Z', {false, false, true, false}).handled);
    EXPECT_EQ(f.input.text, "! Bob "); // typed Z arrives as a character, not here
    native::ResetChatInput(f.input);
    f.down(0x1B);
    EXPECT_TRUE(f.input.open);
    EXPECT_EQ(f.input.text, "");
    EXPECT_EQ(f.channels.channel, ChatChannel::Normal);
}

TEST(ChatInput, ByteLimitAndBackspaceKeepWholeCharacters)
{
    const std::uint32_t saved = native::GameCodePage();
    native::SetGameCodePage(949);
    ChatInputFixture f;
    f.down(0x0D);
    f.input.text = std::string(257, 'a');
    f.type(u"\uAC00"); // two bytes: 259
    EXPECT_EQ(f.input.text.size(), 259u);
    f.type(u"b");
    EXPECT_EQ(f.input.text.size(), 259u);
    f.input.text = std::string(258, 'a');
    f.type(u"\uAC00");
    EXPECT_EQ(f.input.text.size(), 258u);
    f.type(u"b");
    EXPECT_EQ(f.input.text.size(), 259u);
    f.input.text.clear();
    f.type(u"a\uAC00");
    f.down(0x08);
    EXPECT_EQ(f.input.text, "a");
    native::SetGameCodePage(saved);
}

} // namespace

TEST(ChatInput, ItemLinksGoInAsTextAndLeaveWithTheirCodes)
{
    ChatInputFixture f;
    native::ItemLinkItem sword;
    sword.type = 1;
    sword.typeId = 23;
    sword.quality = 500;
    const native::PendingChatLink link{"[Sword]", native::ItemLinkDataOf(sword)};
    // The link opens the closed input on its channel and stays pending after the text.
    EXPECT_TRUE(native::InsertChatItemLink(f.input, f.channels, link));
    EXPECT_TRUE(f.input.open);
    f.type(u" and ");
    EXPECT_TRUE(native::InsertChatItemLink(f.input, f.channels, link));
    const std::string code = native::EncodeItemLink(sword);
    EXPECT_EQ(code, "{1.23.500.0.0.0.0.0.0.}");
    const std::string prefix = f.input.text.substr(0, f.input.text.find('['));
    EXPECT_EQ(native::InsertItemLinkCodes(f.input.text, f.input.pendingLinks),
              prefix + "[Sword]" + code + " and [Sword]" + code);
    // A link whose text was deleted is dropped; a code that would pass 127 bytes stays out.
    EXPECT_EQ(native::InsertItemLinkCodes("plain words", {link}), "plain words");
    const std::string longLine(110, 'x');
    EXPECT_EQ(native::InsertItemLinkCodes(longLine + "[Sword]", {link}), longLine + "[Sword]");
    // The round trip through the kept 48 bytes keeps every field a link carries.
    EXPECT_EQ(native::EncodeItemLink(native::ItemLinkItemFromData(link.data)), code);
    // A line near its limit takes no more links; closing the input forgets them.
    f.input.text.assign(255, 'y');
    EXPECT_FALSE(native::InsertChatItemLink(f.input, f.channels, link));
    native::ResetChatInput(f.input);
    EXPECT_TRUE(f.input.pendingLinks.empty());
}
